// The numbered tables of the client's commands and of its profile screen, answered by
// GetStaticTable. Every entry is an int16_t:
//   23  profile-screen items: pairs {display entry, item id} for entries 0..40, the item
//       being the PROFILES field number (-1: the entry shows no item); ended by item id -2
//   46  commands whose availability follows from the state and the rights alone
//   49  commands that follow from the current row's document
//       46 and 49 are rows {program state, command..., -1}; a row with state 32767 ends them
//   47  commands governed by the user right of the same number, ended by -1
#pragma once

#include <cstdint>

namespace ql::core {

inline constexpr std::int16_t kCommandRowEnd = -1;
inline constexpr std::int16_t kCommandTableEnd = 32767;
inline constexpr std::int16_t kNoProfileItem = -1;
inline constexpr std::int16_t kProfileItemsEnd = -2;

const std::int16_t* ProfileItemTable();       // 23
const std::int16_t* StateCommandTable();      // 46
const std::int16_t* RightCommandTable();      // 47
const std::int16_t* DocumentCommandTable();   // 49

// The commands of a state's row in table 46 or 49 (null and 0 when the state has none).
const std::int16_t* CommandRowOf(const std::int16_t* table, int state, int* count);

}  // namespace ql::core
