// The operating-system types a document's storage location can be on: each sets the path
// separator, the longest name component, whether names keep their case, and the longest
// command line. A profile names its type by its environment text (PROFILES field 39), which
// equals the display name of one type; a blank environment is type 0, DOS (8.3 names).
#pragma once

#include <cstdint>
#include <string_view>

namespace ql::storage {

struct OsTypeEntry {
  std::uint16_t nameId;          // string id of the type's display name
  std::uint16_t longestName;     // longest file-name component
  bool caseSensitive;            // false: names are upper-cased
  char separator;                // 0: the type has none
  std::uint8_t index;
  std::uint16_t longestCommand;
};

inline constexpr int kDosOsType = 0;
inline constexpr int kOsTypeCount = 8;

// Entry of type 0..7, or null.
const OsTypeEntry* OsType(int index);

// The first type whose display name equals name without regard to case; -1 when none does.
int LookupOsType(std::string_view name);

// The type of a profile's environment text: 0 (DOS) when blank or naming no known type.
int OsTypeOfEnvironment(std::string_view environment);

}  // namespace ql::storage
