// Commands and their availability. Everything the user does is a command 0..255 (menu id
// 1000 + command, menu text string 1745 + command, description string 1045 + command). The
// availability table holds one byte per command, recomputed when the program state or the
// current row changes:
//   0 known but not available now (grey)   1 available   2 available as a list movement
//   3 not offered in this state (grey; the clipboard test never changes it)
// The first pass follows the state and the rights (static tables 46 and 47), the second the
// current row's document (table 49).
#pragma once

#include <cstdint>

namespace ql::winclient {

inline constexpr int kNotNow = 0;
inline constexpr int kAvailable = 1;
inline constexpr int kListMovement = 2;
inline constexpr int kNotOffered = 3;

inline constexpr int kMenuIdBase = 1000;
inline constexpr int kMenuTextBase = 1745;
inline constexpr int kCommandHelpTextBase = 1045;

// The byte of a command (3 outside 0..255); a host may set the bytes it owns (174, 175).
int CommandAvailability(int command);
void SetCommandAvailability(int command, int value);

void ComputeStateCommands(int state);
void ComputeCommandAvailability();
bool IsCommandAllowed(int command);
// Records whether commands are enabled and brings the table, the frame's Close item, the
// frame controls and the next/previous bar up to date.
void RefreshCommandState(bool enable);
bool CommandsEnabled();

// Forgets the table (a fresh process). For tests.
void ResetCommandTable();

}  // namespace ql::winclient
