/*
 * Locks byte ranges of open files through dosfs and keeps a list of those held in the engine
 * state. LockRegion repeats series of attempts, lists the region once it is granted, and leaves
 * through FatalError on a failure that waiting cannot cure. Both ways of unlocking take the entry
 * off again, and ScopedRegionLock picks between them by whether an exception is unwinding its
 * scope.
 */
#include "core/region_lock.h"

#include <cstdio>
#include <exception>
#include <random>
#include <string>
#include <utility>

#include "core/engine_state.h"
#include "core/error_state.h"
#include "core/fatal_error.h"
#include "core/flavour.h"
#include "core/message_boxes.h"
#include "core/string_files.h"
#include "platform/clock/clock.h"
#include "platform/dosfs/dosfs.h"

namespace ql::core {
namespace {

LockWait& WaitFunction() {
  static LockWait wait;
  return wait;
}

std::uint32_t DrawWaitMs() {
  // Seeded once, at the first draw. Setting the low bit keeps the seed from being zero, so ticks
  // 1000 and 1001 both seed 1001.
  static std::minstd_rand random(static_cast<std::uint32_t>(ql::clock::TickMs()) | 1u);
  return static_cast<std::uint32_t>(random() % 100);
}

// One series; true when the lock was granted. `error` is the run-time error of the last
// failed attempt.
bool TryLockSeries(int handle, std::uint32_t offset, std::uint32_t length, int& error) {
  for (int attempt = 0; attempt < kLockAttemptsPerSeries; ++attempt) {
    if (dosfs::LockRegion(handle, offset, length)) return true;
    error = dosfs::LastError();
    if (error != dosfs::kErrAccessDenied) return false;
    // The last attempt is followed by a wait too, so a busy series draws 51 waits, at most 51 * 99
    // = 5049 ms in all.
    WaitBeforeRetry();
  }
  return false;
}

constexpr int kLockBusyString = 636;
constexpr std::size_t kLastErrorTextLimit = 200;

}  // namespace

void SetLockWait(LockWait wait) { WaitFunction() = std::move(wait); }

void WaitBeforeRetry() {
  const std::uint32_t ms = DrawWaitMs();
  if (WaitFunction()) {
    WaitFunction()(ms);
  } else {
    ql::clock::SleepRealMs(ms);
  }
}

int LockRegion(int handle, std::uint32_t offset, std::uint32_t length) {
  if (handle < 0) FatalError(kAbortedLocking);
  for (;;) {
    int error = 0;
    if (TryLockSeries(handle, offset, length, error)) {
      CurrentEngineState().heldRegions.push_back({handle, offset, length});
      return 0;
    }
    if (error != dosfs::kErrAccessDenied) {
      char text[160];
      std::snprintf(text, sizeof text, "Lock err handle: %d offset: %ld len: %ld\nerror: %d doserror %d",
                    handle, static_cast<long>(offset), static_cast<long>(length), error, error);
      FatalError(kFatalWithText, text);
    }
    std::string busy = StringText(kLockBusyString);
    if (busy.size() > kLastErrorTextLimit) busy.resize(kLastErrorTextLimit);
    SetLastErrorText(busy);
    if (CurrentFlavour().lockPolicy == LockPolicy::KeepTrying) continue;
    // Retry falls through to the next turn of the loop, which starts a fresh series.
    if (AskRetryCancel(busy) != kRetryButton) FatalError(kAbortedLocking);
  }
}

namespace {

// Drops the region from the list of held ones; false when it was not listed.
bool ForgetHeldRegion(int handle, std::uint32_t offset, std::uint32_t length) {
  auto& held = CurrentEngineState().heldRegions;
  for (auto it = held.begin(); it != held.end(); ++it) {
    if (it->handle == handle && it->offset == offset && it->length == length) {
      held.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace

int UnlockRegion(int handle, std::uint32_t offset, std::uint32_t length) {
  // A failed unlock leaves here, before the entry is dropped, so the list still names the region.
  if (handle < 0 || !dosfs::UnlockRegion(handle, offset, length)) FatalError(kAbortedLocking);
  ForgetHeldRegion(handle, offset, length);
  return 0;
}

void ReleaseRegionQuietly(int handle, std::uint32_t offset, std::uint32_t length) noexcept {
  // Closing a file drops its regions from the list: only a listed one is still locked.
  if (ForgetHeldRegion(handle, offset, length)) dosfs::UnlockRegion(handle, offset, length);
}

ScopedRegionLock::ScopedRegionLock(int handle, std::uint32_t offset, std::uint32_t length)
    : handle_(handle), offset_(offset), length_(length), unwinding_(std::uncaught_exceptions()) {
  LockRegion(handle_, offset_, length_);
}

ScopedRegionLock::~ScopedRegionLock() {
  // The count is compared with the one at construction, not with zero: a lock taken while one
  // exception is already in flight starts at 1, and if it is still 1 when the scope ends normally,
  // the region goes through UnlockRegion.
  if (std::uncaught_exceptions() > unwinding_) {
    ReleaseRegionQuietly(handle_, offset_, length_);
  } else {
    UnlockRegion(handle_, offset_, length_);
  }
}

}  // namespace ql::core
