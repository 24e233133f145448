// Waiting for a peer against the injectable clock. Peers are real processes, so even on a
// frozen clock a wait must give them real time to answer; but a time-out counted on a frozen
// clock must not cost a test its whole length in real time.
#pragma once

namespace ql::net {

// The longest real wait of one call while the clock is frozen.
inline constexpr int kFrozenRealWaitMs = 200;

// Waits up to `ms` for `fd` to become readable (or to report an error or its end). With the
// clock running the wait is real; frozen, it is real for at most kFrozenRealWaitMs, and when
// nothing came the clock is moved on by the whole `ms`. True when the descriptor is ready.
bool WaitReadable(int fd, int ms);
// The same for `fd` taking output (a connection being made, a full send buffer).
bool WaitWritable(int fd, int ms);

}  // namespace ql::net
