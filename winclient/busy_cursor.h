// The client's busy cursor: a counter that nests across the whole program. The hourglass is
// shown while the counter is above 0 and the cursor that was shown before comes back at 0.
// Also the launch-state forms of the Windows client, which keep no state.
#pragma once

namespace ql::winclient {

inline constexpr int kBusyEnd = 0;
inline constexpr int kBusyBegin = 1;
inline constexpr int kBusyReset = 3;

// mode 1 begin, 0 end (never below 0), 3 reset to 0.
void SetBusyCursor(int mode);
// The counter, for tests.
int BusyCount();

// The Windows client keeps no cursor shape: 0.
int GetCursorShape();
void PrepareForLaunch();
void RecoverFromLaunch();

}  // namespace ql::winclient
