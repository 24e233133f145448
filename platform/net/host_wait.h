// Waiting on host sockets by the system's clock (platform/clock), for the emulated network
// services that stand on BSD sockets: the TCP/IP kernel, the pipe redirector and DECnet links.
//
// On a running clock a wait is a real poll(). On a frozen clock nothing may sleep: a wait looks
// at its sockets for a few real milliseconds at a time and moves the clock on by one 55-ms tick
// each time nothing came, so a time-out counted on the clock ends after a short real time while
// a peer that answers at once is still heard.
//
// DOS programs that wait in a loop give their time away with the idle call, interrupt 2Fh
// AX = 1680h (release the time slice; AL answers 0): one IdleSlice().
#pragma once

#include <cstdint>

namespace ql::net {

inline constexpr std::uint64_t kClockTickMs = 55;

// True when `fd` became ready for `events` (POLLIN, POLLOUT) within `timeoutMs` of the clock.
bool WaitForHostSocket(int fd, short events, std::uint64_t timeoutMs);

// The sockets an idle slice watches (the services add theirs while they are open).
void WatchHostSocket(int fd);
void UnwatchHostSocket(int fd);
// Up to one tick, ended early when a watched socket has input. On a frozen clock the tick is
// counted whole when nothing came and as 1 ms when something did, so a loop that keeps
// finding input it does not take still sees its time-out come.
void IdleSlice();

void InstallIdleService();
void RemoveIdleService();

}  // namespace ql::net
