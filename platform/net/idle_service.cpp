/*
 * Lets waiting DOS programs sleep on a shared list of host sockets: services add and remove
 * descriptors, and the interrupt 2Fh handler runs one IdleSlice, which polls them all for input.
 */
#include "platform/net/idle_service.h"

#include <poll.h>

#include <algorithm>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/net/real_mode.h"

namespace ql::net {
namespace {

// How long a slice on a frozen clock looks at the sockets for real before it counts a tick.
constexpr int kFrozenLookMs = 5;

std::vector<int>& Watched() {
  static auto* watched = new std::vector<int>;
  return *watched;
}

int& IdleHandler() {
  static int handler = 0;
  return handler;
}

bool PollReady(std::vector<pollfd>& fds, int waitMs) {
  if (fds.empty()) {
    // With nothing to watch, poll serves as a plain sleep.
    if (waitMs > 0) poll(nullptr, 0, waitMs);
    return false;
  }
  return poll(fds.data(), fds.size(), waitMs) > 0;
}

}  // namespace

void WatchHostSocket(int fd) { Watched().push_back(fd); }

// Removes every entry of the descriptor, even if it was added twice.
void UnwatchHostSocket(int fd) { std::erase(Watched(), fd); }

void IdleSlice() {
  std::vector<pollfd> fds;
  for (int fd : Watched()) fds.push_back({fd, POLLIN, 0});
  const bool frozen = clock::IsFrozen();
  const bool ready = PollReady(fds, frozen ? kFrozenLookMs : static_cast<int>(kClockTickMs));
  // Only a frozen clock is moved by hand; a running one has moved on during the poll.
  if (frozen) clock::Advance(ready ? 1 : kClockTickMs);
}

void InstallIdleService() {
  RemoveIdleService();
  IdleHandler() = InstallInterruptHandler(0x2F, [](Registers& r) {
    if (r.ax != 0x1680) return false;
    IdleSlice();
    SetLow(r.ax, 0);
    return true;
  });
}

void RemoveIdleService() {
  if (IdleHandler() != 0) RemoveInterruptHandler(IdleHandler());
  IdleHandler() = 0;
}

}  // namespace ql::net
