// An English string source for the record forms, keys and dates: the localised words equal
// the stored ones.
#pragma once

#include <map>
#include <string>

#include "core/localised_words.h"

namespace ql::core::testing {

// The map is built on the first call and shared from then on. Some ids have the same text: 3692,
// which dates show for an impossible month, and 3697 are both "Read".
inline const std::map<int, std::string>& EnglishWords() {
  static const std::map<int, std::string> words = {
      {3630, "Yes"}, {3631, "No"}, {3647, "PUBLIC"}, {3648, "SEMIPRIV"}, {3649, "PRIVATE"},
      {3650, "ALL"}, {3652, "Entries"}, {3654, "DOS"}, {3655, "UNIX"}, {3656, "EXT"},
      {3657, "OS/2"}, {3659, "Internal"}, {3660, "External"}, {3661, "Archived"},
      {3662, "Checked out"}, {3666, "Text"}, {3667, "Date"}, {3668, "Number"},
      {3669, "All"}, {3670, "None"}, {3671, "Custom"}, {3678, "Archive"}, {3679, "Delete"},
      {3680, "Jan"}, {3681, "Feb"}, {3682, "Mar"}, {3683, "Apr"}, {3684, "May"}, {3685, "Jun"},
      {3686, "Jul"}, {3687, "Aug"}, {3688, "Sep"}, {3689, "Oct"}, {3690, "Nov"},
      {3691, "Dec"}, {3692, "Read"},
      {3693, "Launch"}, {3694, "Shell"}, {3697, "Read"}, {3698, "View"}, {3702, "EXTERNAL"},
      {3709, "MAC"}, {3710, "AOS"}, {3711, "VMS"}, {3712, "OTHR"}, {3873, "None"},
      {3874, "Basic"}, {3991, "Day"}, {3992, "Month"}, {3993, "Year"}};
  return words;
}

// Puts a string source in place for the life of the object.
class ScopedWords {
 public:
  // Overrides replace the English text of an id or add a new one, in a copy that leaves the shared
  // map unchanged.
  explicit ScopedWords(std::map<int, std::string> overrides = {}) {
    std::map<int, std::string> words = EnglishWords();
    for (auto& [id, text] : overrides) words[id] = text;
    // The source holds its own copy of the map, because the local one is gone when the constructor
    // returns.
    SetLocalisedStringSource([words](int id) {
      auto it = words.find(id);
      // An unknown id gives an empty text.
      return it == words.end() ? std::string() : it->second;
    });
  }
  // Installs an empty source and does not bring back an earlier one, so after a nested object ends
  // the outer one's words are gone too.
  ~ScopedWords() { SetLocalisedStringSource({}); }
  ScopedWords(const ScopedWords&) = delete;
  ScopedWords& operator=(const ScopedWords&) = delete;
};

}  // namespace ql::core::testing
