// Data files of fixed-length records: the header under its lock, record transfers, and the
// allocation and freeing of record slots through the free list. The format is described at
// the top of record_file.cpp.
#pragma once

#include <cstdint>
#include <span>

namespace ql::core {

inline constexpr std::uint32_t kDataHeaderSize = 10;
inline constexpr std::uint8_t kFreedMark = 0xFF;

struct DataFileHeader {
  std::uint32_t freeHead = 0;    // most recently freed record, 0 = none
  std::uint32_t nextRecord = 1;  // one more than the highest record ever allocated
  std::uint16_t recordLength = 0;
};

// Locks bytes 0..9 and reads the header; a failure ends the run.
DataFileHeader LockDataHeader(int handle);
// Writes the header back and unlocks; a short write ends the run.
void UnlockDataHeader(int handle, const DataFileHeader& header);
// Writes the header back and keeps the lock; a short write ends the run.
void WriteDataHeader(int handle, const DataFileHeader& header);
// Unlocks without writing.
void ReleaseDataHeader(int handle);

// Record n (1..) of length L. 0, or -1 with -101 (a freed record; the buffer holds it) or
// -103 (the end of the file). Other failures end the run.
int ReadRecordSlot(int handle, std::uint32_t n, std::span<std::uint8_t> buffer);
// A failure ends the run.
void WriteRecordSlot(int handle, std::uint32_t n, std::span<const std::uint8_t> buffer);
// The same, answering the failure instead: 0, the run-time error of the transfer, -107 for a
// short write or -113 for a position beyond the file system's reach.
int TryWriteRecordSlot(int handle, std::uint32_t n, std::span<const std::uint8_t> buffer);

// With the header locked and read: takes the most recently freed slot or the next one at the
// end and answers its number. Only the header (in memory) changes; the slot keeps what it
// holds until the record is written.
std::uint32_t TakeRecordSlot(int handle, DataFileHeader& header);
// TakeRecordSlot, then the record (padded to the header's length) written into the slot.
std::uint32_t AllocateRecordSlot(int handle, DataFileHeader& header,
                                 std::span<const std::uint8_t> record);
// With the header locked and read: marks record n freed and makes it the free-list head;
// -1 with -103 when n lies beyond the next record number.
int FreeRecordSlot(int handle, DataFileHeader& header, std::uint32_t n);

}  // namespace ql::core
