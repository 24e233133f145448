// The waits and message pumps of the Windows client: they keep the message queue moving
// while the library works, so other programs are not blocked.
#pragma once

namespace ql::winclient {

// Removes, translates and dispatches every waiting message, then returns.
void PumpMessages();
// Waits until n milliseconds of the tick count have passed, peeking (without removing) at
// the queue meanwhile. 0 or less returns at once.
void WaitMilliseconds(long milliseconds);
// True when a key-down or left-button-down message is waiting (looked at, not removed).
bool IsKeyOrClickPending();

}  // namespace ql::winclient
