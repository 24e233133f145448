// Data files (.dat).
//
// Format (little-endian). The first 10 bytes are the header:
//   0  u32  free-list head: the most recently freed record, 0 = none
//   4  u32  next record number: one more than the highest record ever allocated (1 when new)
//   8  u16  record length L, written at creation from the dictionary
// Record n (n >= 1) occupies bytes 10 + (n - 1) x L .. 10 + n x L - 1. A freed record holds
// FF FF FF FF, then the u32 number of the record that was the free-list head before it, then
// zeros. Records at or beyond the next record number do not exist. Nothing else is stored.
//
// The header is read and written only under the lock of its bytes 0..9 (allocation and
// freeing); record transfers are repeated while a region is locked elsewhere (5) or 16.

#include "core/record_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "core/engine_codes.h"
#include "core/engine_io.h"
#include "core/engine_report.h"
#include "core/error_state.h"
#include "core/fatal_error.h"
#include "core/region_lock.h"
#include "platform/dosfs/dosfs.h"

namespace ql::core {
namespace {

constexpr int kFileNotOpen = -7;
// Reads of a record that another program is writing at the end of the file, before a short
// read counts as a damaged file.
constexpr int kShortReadRounds = 8;

// Byte offset of record n; false when it lies beyond what a DOS file can address.
bool RecordOffset(std::uint32_t n, std::size_t length, std::uint32_t& offset) {
  const std::uint64_t at = kDataHeaderSize + (std::uint64_t(n) - 1) * length;
  if (n == 0 || at + length > 0xFFFFFFFFull) return false;
  offset = static_cast<std::uint32_t>(at);
  return true;
}

}  // namespace

DataFileHeader LockDataHeader(int handle) {
  if (handle < 0) {
    std::fputs("ERROR IN FILE ACCESS: File is not open\n", stderr);
    FatalError(kFileNotOpen);
  }
  LockRegion(handle, 0, kDataHeaderSize);
  std::uint8_t bytes[kDataHeaderSize] = {};
  const long got = ReadAtRetrying(handle, 0, bytes, kDataHeaderSize);
  if (got != long(kDataHeaderSize)) {
    UnlockRegion(handle, 0, kDataHeaderSize);
    ReportEngineFailure(got < 0 ? dosfs::LastError() : kErrShortIo);
  }
  DataFileHeader header;
  header.freeHead = GetLe32(bytes);
  header.nextRecord = GetLe32(bytes + 4);
  header.recordLength = GetLe16(bytes + 8);
  // Every record holds at least the freed mark and the link.
  if (header.recordLength < 8) {
    UnlockRegion(handle, 0, kDataHeaderSize);
    ReportEngineFailure(kErrShortIo);
  }
  return header;
}

namespace {

bool PutDataHeader(int handle, const DataFileHeader& header) {
  std::uint8_t bytes[kDataHeaderSize];
  PutLe32(bytes, header.freeHead);
  PutLe32(bytes + 4, header.nextRecord);
  PutLe16(bytes + 8, header.recordLength);
  return WriteAtRetrying(handle, 0, bytes, kDataHeaderSize) == long(kDataHeaderSize);
}

}  // namespace

void UnlockDataHeader(int handle, const DataFileHeader& header) {
  const bool written = PutDataHeader(handle, header);
  UnlockRegion(handle, 0, kDataHeaderSize);
  if (!written) ReportEngineFailure(kErrShortIo);
}

void WriteDataHeader(int handle, const DataFileHeader& header) {
  if (PutDataHeader(handle, header)) return;
  UnlockRegion(handle, 0, kDataHeaderSize);
  ReportEngineFailure(kErrShortIo);
}

void ReleaseDataHeader(int handle) { UnlockRegion(handle, 0, kDataHeaderSize); }

int ReadRecordSlot(int handle, std::uint32_t n, std::span<std::uint8_t> buffer) {
  std::uint32_t offset = 0;
  if (!RecordOffset(n, buffer.size(), offset)) ReportEngineFailure(kErrSeek);
  for (int attempt = 0;; ++attempt) {
    const long got = ReadAtRetrying(handle, offset, buffer.data(),
                                    static_cast<std::uint32_t>(buffer.size()));
    if (got == kSeekFailed) ReportEngineFailure(kErrSeek);
    if (got < 0) ReportEngineFailure(dosfs::LastError());
    if (static_cast<std::size_t>(got) == buffer.size()) break;
    // A transfer stops short only at the end of the file. When the file reaches beyond
    // that point now, another program has just written there (a record being added): the
    // record is read again instead of the short read ending the run.
    const long long length = dosfs::FileLength(handle);
    if (length < 0 || offset + static_cast<std::uint64_t>(got) >= std::uint64_t(length)) {
      SetErrorNumber(kErrEnd);
      return -1;
    }
    if (attempt + 1 >= kShortReadRounds) ReportEngineFailure(kErrShortIo);
  }
  if (buffer[0] == kFreedMark && buffer[1] == kFreedMark && buffer[2] == kFreedMark &&
      buffer[3] == kFreedMark) {
    SetErrorNumber(kErrNotFound);
    return -1;
  }
  return 0;
}

int TryWriteRecordSlot(int handle, std::uint32_t n, std::span<const std::uint8_t> buffer) {
  std::uint32_t offset = 0;
  if (!RecordOffset(n, buffer.size(), offset)) return kErrSeek;
  const long put = WriteAtRetrying(handle, offset, buffer.data(),
                                   static_cast<std::uint32_t>(buffer.size()));
  if (put == kSeekFailed) return kErrSeek;
  if (put < 0) return dosfs::LastError();
  if (static_cast<std::size_t>(put) != buffer.size()) return kErrShortIo;
  return 0;
}

void WriteRecordSlot(int handle, std::uint32_t n, std::span<const std::uint8_t> buffer) {
  if (const int failure = TryWriteRecordSlot(handle, n, buffer); failure != 0) {
    ReportEngineFailure(failure);
  }
}

std::uint32_t TakeRecordSlot(int handle, DataFileHeader& header) {
  if (header.freeHead != 0 && header.freeHead < header.nextRecord) {
    const std::uint32_t n = header.freeHead;
    std::vector<std::uint8_t> freed(header.recordLength);
    ReadRecordSlot(handle, n, freed);  // answers -101: the slot is freed
    header.freeHead = GetLe32(freed.data() + 4);
    return n;
  }
  header.freeHead = 0;
  return header.nextRecord++;
}

std::uint32_t AllocateRecordSlot(int handle, DataFileHeader& header,
                                 std::span<const std::uint8_t> record) {
  // The header's length rules an add; a record shorter than it is padded with zeros.
  std::vector<std::uint8_t> bytes(header.recordLength, 0);
  std::memcpy(bytes.data(), record.data(), std::min<std::size_t>(record.size(), bytes.size()));
  const std::uint32_t n = TakeRecordSlot(handle, header);
  WriteRecordSlot(handle, n, bytes);
  return n;
}

int FreeRecordSlot(int handle, DataFileHeader& header, std::uint32_t n) {
  if (n == 0 || n > header.nextRecord) {
    SetErrorNumber(kErrEnd);
    return -1;
  }
  std::vector<std::uint8_t> freed(header.recordLength, 0);
  std::memset(freed.data(), kFreedMark, 4);
  PutLe32(freed.data() + 4, header.freeHead);
  WriteRecordSlot(handle, n, freed);
  header.freeHead = n;
  return 0;
}

}  // namespace ql::core
