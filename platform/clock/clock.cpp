/*
 * Serves wall time and a millisecond tick from one shared state that is either running on the
 * host's clocks or frozen. While frozen, both values are stored numbers that move together through
 * Advance, and the sleeps call it too.
 */
#include "platform/clock/clock.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace ql::clock {
namespace {

struct ClockState {
  bool frozen = false;
  std::int64_t frozenWallMs = 0;   // wall time while frozen, in ms
  std::uint64_t frozenTickMs = 0;  // tick while frozen

  ClockState() {
    if (const char* env = std::getenv("QL_CLOCK"); env && *env) {
      char* end = nullptr;
      long long secs = std::strtoll(env, &end, 10);
      // The whole text must be a number: "12x" stops the parse at the x and leaves the clock
      // running.
      if (end && *end == '\0') {
        frozen = true;
        frozenWallMs = secs * 1000;
        frozenTickMs = 0;
      }
    }
  }
};

ClockState& State() {
  // Built on first use, so the environment variable is read once, at the first clock call.
  static ClockState state;
  return state;
}

std::uint64_t HostTickMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

std::int64_t WallSeconds() {
  ClockState& s = State();
  if (s.frozen) return s.frozenWallMs / 1000;
  return static_cast<std::int64_t>(std::time(nullptr));
}

std::tm LocalTime() {
  std::time_t t = static_cast<std::time_t>(WallSeconds());
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

std::uint64_t TickMs() {
  ClockState& s = State();
  if (s.frozen) return s.frozenTickMs;
  return HostTickMs();
}

void SleepMs(std::uint32_t ms) {
  if (State().frozen) {
    Advance(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SleepRealMs(std::uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  Advance(ms);
}

void Freeze(std::int64_t wallSeconds) {
  ClockState& s = State();
  // Must run before the frozen flag is set. Freezing again keeps the tick already reached, while a
  // first freeze takes the host's, so neither makes the tick jump back.
  s.frozenTickMs = s.frozen ? s.frozenTickMs : HostTickMs();
  s.frozen = true;
  s.frozenWallMs = wallSeconds * 1000;
}

void Advance(std::uint64_t ms) {
  ClockState& s = State();
  if (!s.frozen) return;
  s.frozenTickMs += ms;
  s.frozenWallMs += static_cast<std::int64_t>(ms);
}

void Thaw() { State().frozen = false; }

bool IsFrozen() { return State().frozen; }

}  // namespace ql::clock
