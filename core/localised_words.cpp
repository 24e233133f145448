/*
 * Asks a replaceable source function for a string when one is set, and the loaded string files
 * otherwise. The letter functions go through the same lookup, so they follow the source too.
 */
#include "core/localised_words.h"

#include <utility>

#include "core/char_case.h"
#include "core/string_files.h"

namespace ql::core {
namespace {

std::string LoadedString(int id) { return StringText(id); }

// A function-local static is constructed on first use, whatever the start-up order of other
// globals.
std::function<std::string(int)>& Source() {
  static std::function<std::string(int)> source;
  return source;
}

}  // namespace

std::string LocalisedString(int id) { return Source() ? Source()(id) : LoadedString(id); }

char LocalisedLetter(int id) {
  std::string s = LocalisedString(id);
  return s.empty() ? '\0' : s[0];
}

char YesLetter() {
  char c = UpperChar(LocalisedLetter(string_id::kYes));
  return c != '\0' ? c : 'Y';
}

char NoLetter() {
  char c = UpperChar(LocalisedLetter(string_id::kNo));
  return c != '\0' ? c : 'N';
}

void SetLocalisedStringSource(std::function<std::string(int)> source) {
  Source() = std::move(source);
}

}  // namespace ql::core
