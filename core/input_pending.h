// The Windows form of the IsInputPending hook: the user-abort poll of the indexing message
// pump and of the waits.
#pragma once

namespace ql::core::win {

// True when a key-down or a left-button-down message is waiting (looked at, not removed).
bool IsInputPending();

}  // namespace ql::core::win
