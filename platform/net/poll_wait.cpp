/*
 * Waits on one descriptor with poll, and lets a time-out count on the injectable clock when that
 * clock is frozen.
 */
#include "platform/net/poll_wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/clock/clock.h"

namespace ql::net {

namespace {

bool WaitFor(int fd, short events, int ms) {
  ms = std::max(ms, 0);
  const bool frozen = clock::IsFrozen();
  // poll reports errors and hang-ups without being asked, so these end the wait as ready too.
  pollfd watch{fd, events, 0};
  int ready;
  do {
    ready = ::poll(&watch, 1, frozen ? std::min(ms, kFrozenRealWaitMs) : ms);
  } while (ready < 0 && errno == EINTR);
  if (ready > 0) return true;
  if (frozen && ms > 0) clock::Advance(static_cast<std::uint64_t>(ms));
  return false;
}

}  // namespace

bool WaitReadable(int fd, int ms) { return WaitFor(fd, POLLIN, ms); }

bool WaitWritable(int fd, int ms) { return WaitFor(fd, POLLOUT, ms); }

}  // namespace ql::net
