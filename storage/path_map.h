// The workstation's path map: it rewrites the directory prefixes that one workstation sees
// differently from the others (a server share for a mapped drive, another case, another
// separator), so stored paths stay the same for every workstation.
//
// Map file: "<workstation id>.map" (the id of context item 44, lower-cased) in the dataset
// directory, at most 1024 bytes, else the fallback map (SetPathMapName; "default.map" when
// unset). Bytes outside 32..126 are dropped; CR or LF end a line; empty lines vanish. A line
// starting with '#' is a comment; otherwise, after leading blanks, it is split at commas:
//   prefix , replacement [, case [, substitution]]
// Blanks before a comma are cut, blanks after one skipped; a line without a comma is no
// entry. Case is the first letter, upper-cased: 'L' lower, 'U' upper, 'N' none (default).
// The substitution is two characters: every first one of a mapped path becomes the second.
// An entry with an empty prefix and an empty replacement is the default entry: it matches
// every path and its case rule is the one ApplyPathCase applies to file names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ql::storage {

struct PathMapEntry {
  std::string prefix;
  std::string replacement;
  char caseRule = 'N';
  std::optional<std::pair<char, char>> substitution;

  bool IsDefault() const { return prefix.empty() && replacement.empty(); }
};

// The longest path a mapping may produce.
inline constexpr std::size_t kMaxMappedPath = 66;
inline constexpr std::size_t kMaxPathMapFile = 1024;

struct PathMapState {
  bool loaded = false;
  std::vector<PathMapEntry> entries;
  std::string fallbackName;  // empty: "default.map"
};

// Parses a map file's text.
std::vector<PathMapEntry> ParsePathMap(std::string_view text);

// The entries, read on first use and kept until FreePathMap or SetPathMapName.
const std::vector<PathMapEntry>& LoadPathMap();
void FreePathMap();
void SetPathMapName(std::string_view name);

// The first entry that matches rewrites the path (replacement + the rest after the prefix),
// then its case rule and substitution apply. A result over 66 characters (not checked for
// the default entry) is refused: message 627 in LastErrorText and an error box, -1. Without
// a match the path is returned unchanged. 0 on success.
int MapDocumentPath(std::string_view path, std::string& out);

// The case rule of the first default entry, if any, applied to a copy of the path. Always 0.
int ApplyPathCase(std::string_view path, std::string& out);

// Applies a case rule letter ('L', 'U'; anything else leaves the text).
void ApplyCaseRule(std::string& text, char rule);

}  // namespace ql::storage
