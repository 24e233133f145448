// Counters of control.dat.
//
// control.dat is the data file of CONTROL (table 11): its 10-byte header, record 1 at bytes
// 10..404, bytes 405..499 unused, then (little-endian):
//   500  u32  next document number           locked as bytes 500..503
//   504  u16  file-name sequence, 0 to 999     locked as bytes 504..505
//   506  i32  open sessions; negative: the dataset is taken by the rebuild tool (506..509)
//   510  i32  peak of the open sessions        locked as bytes 510..513
// A counter beyond the end of the file reads as 0; writing it extends the file. Each counter
// has its own lock, and no two are ever held together.

#include "core/control_counters.h"

#include <cstring>

#include "core/byte_order.h"
#include "core/dictionary_data.h"
#include "core/engine_codes.h"
#include "core/engine_io.h"
#include "core/error_state.h"
#include "core/region_lock.h"
#include "core/table_files.h"
#include "platform/dosfs/dosfs.h"

namespace ql::core {
namespace {

constexpr std::uint32_t kDocumentNumberAt = 500;
constexpr std::uint32_t kSequenceAt = 504;
constexpr std::uint32_t kOpenSessionsAt = 506;
constexpr std::uint32_t kPeakSessionsAt = 510;
constexpr std::int32_t kSessionCap = 9999;

// One counter under its lock. The lock is taken by the constructor and given back by the
// destructor, whatever the path.
class LockedCounter {
 public:
  LockedCounter(std::uint32_t offset, std::uint32_t width)
      : offset_(offset), width_(width), handle_(ControlHandle()), lock_(handle_, offset_, width_) {}
  LockedCounter(const LockedCounter&) = delete;
  LockedCounter& operator=(const LockedCounter&) = delete;

  bool Read(std::uint32_t& value) {
    std::uint8_t bytes[4] = {};
    const long got = ReadAtRetrying(handle_, offset_, bytes, width_);
    if (got < 0) {
      SetErrorNumber(got == kSeekFailed ? kErrSeek : dosfs::LastError());
      return false;
    }
    // Bytes the file does not have yet read as zeros.
    value = width_ == 2 ? GetLe16(bytes) : GetLe32(bytes);
    return true;
  }
  bool Write(std::uint32_t value) {
    std::uint8_t bytes[4] = {};
    if (width_ == 2) {
      PutLe16(bytes, static_cast<std::uint16_t>(value));
    } else {
      PutLe32(bytes, value);
    }
    const long put = WriteAtRetrying(handle_, offset_, bytes, width_);
    if (put != long(width_)) {
      SetErrorNumber(put < 0 && put != kSeekFailed ? dosfs::LastError() : kErrShortIo);
      return false;
    }
    return true;
  }

 private:
  static int ControlHandle() {
    OpenTableFiles(kControl, 0);
    return DataFileHandle(kControl);
  }

  std::uint32_t offset_;
  std::uint32_t width_;
  int handle_;
  ScopedRegionLock lock_;
};

}  // namespace

int TakeDocumentNumber(std::uint32_t& number) {
  LockedCounter counter(kDocumentNumberAt, 4);
  std::uint32_t v = 0;
  if (!counter.Read(v) || !counter.Write(v + 1)) return -1;
  number = v;
  return 0;
}

int TakeFileSequence(std::uint16_t& sequence) {
  LockedCounter counter(kSequenceAt, 2);
  std::uint32_t v = 0;
  if (!counter.Read(v) || !counter.Write((v + 1) % 1000)) return -1;
  sequence = static_cast<std::uint16_t>(v);
  return 0;
}

int CountSessionIn() {
  std::int32_t count = 0;
  {
    LockedCounter counter(kOpenSessionsAt, 4);
    std::uint32_t v = 0;
    if (!counter.Read(v)) return -1;
    count = static_cast<std::int32_t>(v);
    if (count < 0) return -1;
    count = count + 1 > kSessionCap ? kSessionCap : count + 1;
    if (!counter.Write(static_cast<std::uint32_t>(count))) return -1;
  }
  LockedCounter peakCounter(kPeakSessionsAt, 4);
  std::uint32_t peak = 0;
  if (!peakCounter.Read(peak)) return -1;
  if (count > static_cast<std::int32_t>(peak) &&
      !peakCounter.Write(static_cast<std::uint32_t>(count))) {
    return -1;
  }
  return 0;
}

int CountSessionOut() {
  LockedCounter counter(kOpenSessionsAt, 4);
  std::uint32_t v = 0;
  if (!counter.Read(v)) return -1;
  if (v != 0 && !counter.Write(static_cast<std::uint32_t>(static_cast<std::int32_t>(v) - 1))) {
    return -1;
  }
  return 0;
}

int LoadSessionCounters(std::int32_t& open, std::int32_t& peak) {
  std::uint32_t v = 0;
  {
    LockedCounter counter(kOpenSessionsAt, 4);
    if (!counter.Read(v)) return -1;
  }
  open = static_cast<std::int32_t>(v);
  LockedCounter peakCounter(kPeakSessionsAt, 4);
  if (!peakCounter.Read(v)) return -1;
  peak = static_cast<std::int32_t>(v);
  return 0;
}

int StoreSessionCounters(std::int32_t open, std::int32_t peak) {
  if (open != -1) {
    LockedCounter counter(kOpenSessionsAt, 4);
    if (!counter.Write(static_cast<std::uint32_t>(open))) return -1;
  }
  if (peak != -1) {
    LockedCounter counter(kPeakSessionsAt, 4);
    if (!counter.Write(static_cast<std::uint32_t>(peak))) return -1;
  }
  return 0;
}

}  // namespace ql::core
