// The one clock of the system. Dates, timers, waits and time-outs all read it, so that a
// test can freeze time and move it on instead of sleeping.
//
// Running: wall time is the host's, the tick is the host's monotonic clock in ms.
// Frozen (QL_CLOCK=<unix seconds> at start, or Freeze()): both stand still and move only by
// Advance(); Sleep() then advances the frozen clock instead of waiting.
#pragma once

#include <cstdint>
#include <ctime>

namespace ql::clock {

// Seconds since 1970-01-01 UTC.
std::int64_t WallSeconds();

// Local broken-down time of WallSeconds().
std::tm LocalTime();

// Milliseconds since an arbitrary start; never goes back.
std::uint64_t TickMs();

// Waits ms milliseconds (or, when frozen, advances the clock by ms).
void SleepMs(std::uint32_t ms);

// Waits ms milliseconds of real time even while the clock is frozen, and then moves a frozen
// clock on by ms: a wait for another process, which only lets go in real time.
void SleepRealMs(std::uint32_t ms);

// Test control.
void Freeze(std::int64_t wallSeconds);
void Advance(std::uint64_t ms);
void Thaw();
bool IsFrozen();

}  // namespace ql::clock
