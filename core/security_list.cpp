/*
 * Steps through a security list one entry per call: the caller passes the returned start plus the
 * entry's length to reach the next.
 */
#include "core/security_list.h"

#include <algorithm>

#include "core/data_dictionary.h"

namespace ql::core {
namespace {

constexpr std::size_t kMaxNameLength = 9;

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

}  // namespace

const char* ParseListToken(const char* text, int* kind, std::size_t* length,
                           const ListEntryFinder& find) {
  if (text == nullptr) return nullptr;
  if (*text == '-') {
    ++text;
    if (*text != '\0') ++text;  // never past the terminator of a list that ends in "-"
  }
  while (IsSeparator(*text)) ++text;
  if (*text == '\0') return nullptr;

  std::size_t n = 0;
  while (text[n] != '\0' && !IsSeparator(text[n])) ++n;
  // "ABC-R" measures 5 and is cut to 3; a call at text + 3 then skips "-R".
  if (n > 2 && text[n - 2] == '-') n -= 2;
  if (length != nullptr) *length = n;

  if (kind != nullptr) {
    // Only the lookup name is cut to 9 characters; *length keeps the full count.
    std::string_view name(text, std::min(n, kMaxNameLength));
    if (find && find(kSecurity, name)) {
      *kind = kListEntryGroup;
    } else if (find && find(kUsers, name)) {
      *kind = kListEntryUser;
    } else {
      *kind = kListEntryUnknown;
    }
  }
  return text;
}

}  // namespace ql::core
