// The idle call of DOS programs that wait in a loop, interrupt 2Fh AX = 1680h (release the time
// slice; AL answers 0): one IdleSlice. On a running clock a slice waits up to one 55-ms tick
// for input on the host sockets that the network services watch (their connections and
// pipes), so a loop that waits for a peer wakes as soon as it has answered. On a frozen clock
// nothing may sleep: a slice looks at those sockets for a few real milliseconds and counts a
// whole tick when nothing came (1 ms when something did), so a loop's time-out counted on the
// clock still comes after a short real time.
#pragma once

#include <cstdint>

namespace ql::net {

inline constexpr std::uint64_t kClockTickMs = 55;

// The sockets an idle slice watches (the services add theirs while they are open).
void WatchHostSocket(int fd);
void UnwatchHostSocket(int fd);
void IdleSlice();

void InstallIdleService();
void RemoveIdleService();

}  // namespace ql::net
