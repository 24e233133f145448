// Region locks: the only means by which processes and workstations sharing a dataset
// exclude each other (a data-file header, an index header, a counter, a record during a
// checked update, a word's posting).
//
// A lock is tried in series: at most 51 attempts (the first and 50 repetitions), each
// failed attempt followed by a random wait of 0 to 99 ms. The wait is real time even while
// the clock is frozen (a UI script freezes it), since the other process lets go only in real
// time; a frozen clock moves on by the wait, so time-outs see it pass. When a
// series ends with the region still held elsewhere, the Windows flavour asks Retry/Cancel
// (Retry: another series; Cancel: FatalError -6) and the DOS flavour starts the next series
// at once, so it waits until the lock is granted. Any other failure is FatalError -22.
#pragma once

#include <cstdint>
#include <functional>

namespace ql::core {

inline constexpr int kLockAttemptsPerSeries = 51;

// Answers 0 once the region is locked; does not return otherwise.
int LockRegion(int handle, std::uint32_t offset, std::uint32_t length);
// Answers 0; a failure ends the run with FatalError -6.
int UnlockRegion(int handle, std::uint32_t offset, std::uint32_t length);
// Unlocks a region of LockRegion while it is still held (its file not closed meanwhile)
// and never ends the run: the clean-up of a holder that a fatal error unwinds.
void ReleaseRegionQuietly(int handle, std::uint32_t offset, std::uint32_t length) noexcept;

// One wait of a series, as after a failed attempt: for the reads and writes that meet a
// region locked elsewhere and are tried again.
void WaitBeforeRetry();

// A region locked for the life of a scope. The destructor unlocks it as UnlockRegion does,
// except while a fatal error unwinds through the scope: the connection's close has closed the
// file by then, and a second fatal error must not start during the unwinding.
class ScopedRegionLock {
 public:
  ScopedRegionLock(int handle, std::uint32_t offset, std::uint32_t length);
  ~ScopedRegionLock();
  ScopedRegionLock(const ScopedRegionLock&) = delete;
  ScopedRegionLock& operator=(const ScopedRegionLock&) = delete;

 private:
  int handle_;
  std::uint32_t offset_;
  std::uint32_t length_;
  int unwinding_;  // exceptions in flight when the lock was taken
};

// The wait after a failed attempt: receives the milliseconds drawn (0..99). The default
// is clock::SleepRealMs; tests replace it to count attempts or to free the region.
using LockWait = std::function<void(std::uint32_t ms)>;
void SetLockWait(LockWait wait);  // an empty function restores the default

}  // namespace ql::core
