// Request block layout (all numbers little-endian, offsets from the start of the block):
//
//    0  u32       total length: 84 + length of the data part
//    4  u16       reserved, always 0
//    6  u16       opcode (RequestOpcode)
//    8  i16       status: 0 from the client, the executing side's result in the answer
//   10  u16       table 0..23 (opcode 27: write mode, echoed)
//   12  u16       index 1..3, 0 for none (opcode 20: format version; 22, 27, 30, 31, 32: byte
//                 count; 29: the table to re-create; answer of 22: bytes read)
//   14  u32       cursor node of (table, index); two-position answer: index 1
//   18  u16       cursor entry in that node
//   20  u32       current record number of the table (opcodes 1 to 12, both directions)
//   24  u16       change counter of the cursor node
//   26  u32       two-position answer: cursor node of index 2
//   30  u16       two-position answer: cursor entry of index 2
//   32  u16       two-position answer: change counter of index 2
//   34  25 bytes  saved key of the cursor; two-position answer: of index 1
//   59  25 bytes  parameter: search key (9, 10); file name of at most 24 characters and a
//                 zero (22, 27, 28, 35, 36); u32 open count at 59 and u32 peak at 63 (14, 21);
//                 u32 block position (32); saved key of index 2 (two-position answers, 11)
//   84  n bytes   data part
//
// A two-position answer is the answer of an opcode 5, 11 or 12 sent with index 0: it carries
// the cursors of indexes 1 and 2 so that the client's state follows both. Its parameter field
// holds the saved key of index 2 and is never overwritten by the request's key.
#include "core/request_block.h"

#include <algorithm>
#include <cstring>

#include "core/byte_order.h"
#include "core/data_dictionary.h"

namespace ql::core {
namespace {

namespace off = request_offset;

bool IsCursorTable(unsigned table) { return table < static_cast<unsigned>(kTableCount); }
bool IsCursorIndex(unsigned index) { return index >= 1 && index <= kCursorIndexes; }

void WriteCursor(ClientCursorState& cursor, unsigned table, unsigned index, std::uint8_t* block,
                 std::size_t nodeAt, std::size_t entryAt, std::size_t counterAt,
                 std::size_t keyAt) {
  const CursorSlot& slot = cursor.Slot(static_cast<int>(table), static_cast<int>(index));
  PutLe32(block + nodeAt, slot.node);
  PutLe16(block + entryAt, slot.entry);
  PutLe16(block + counterAt, slot.changeCounter);
  std::memcpy(block + keyAt, cursor.SavedKey(static_cast<int>(table), static_cast<int>(index)),
              kCursorKeyBytes);
}

void ReadCursor(ClientCursorState& cursor, unsigned table, unsigned index,
                const std::uint8_t* block, std::size_t nodeAt, std::size_t entryAt,
                std::size_t counterAt, std::size_t keyAt) {
  CursorSlot& slot = cursor.Slot(static_cast<int>(table), static_cast<int>(index));
  slot.node = GetLe32(block + nodeAt);
  slot.entry = GetLe16(block + entryAt);
  slot.changeCounter = GetLe16(block + counterAt);
  std::memcpy(cursor.SavedKey(static_cast<int>(table), static_cast<int>(index)), block + keyAt,
              kCursorKeyBytes);
}

bool IsTwoPosition(const RequestState& state, unsigned opcode, unsigned index, bool packing) {
  // Packing: the executing side writes the answer. Unpacking: the client reads it.
  return index == 0 && HasTwoPositionAnswer(opcode) &&
         (packing ? state.executingSide : !state.executingSide);
}

}  // namespace

std::uint32_t BlockLength(std::span<const std::uint8_t> block) {
  return block.size() >= kRequestHeaderSize ? GetLe32(block.data() + off::kLength) : 0;
}
std::uint16_t BlockOpcode(std::span<const std::uint8_t> block) {
  return block.size() >= kRequestHeaderSize ? GetLe16(block.data() + off::kOpcode) : 0;
}
std::int16_t BlockStatus(std::span<const std::uint8_t> block) {
  return block.size() >= kRequestHeaderSize
             ? static_cast<std::int16_t>(GetLe16(block.data() + off::kStatus))
             : 0;
}
std::uint16_t BlockTable(std::span<const std::uint8_t> block) {
  return block.size() >= kRequestHeaderSize ? GetLe16(block.data() + off::kTable) : 0;
}
std::uint16_t BlockIndex(std::span<const std::uint8_t> block) {
  return block.size() >= kRequestHeaderSize ? GetLe16(block.data() + off::kIndex) : 0;
}
void SetBlockStatus(std::span<std::uint8_t> block, int status) {
  if (block.size() >= kRequestHeaderSize)
    PutLe16(block.data() + off::kStatus, static_cast<std::uint16_t>(status));
}
void SetBlockIndex(std::span<std::uint8_t> block, unsigned index) {
  if (block.size() >= kRequestHeaderSize)
    PutLe16(block.data() + off::kIndex, static_cast<std::uint16_t>(index));
}
long BlockDataLength(std::span<const std::uint8_t> block) {
  if (block.size() < kRequestHeaderSize) return -1;
  const std::uint32_t total = BlockLength(block);
  if (total < kRequestHeaderSize || total > block.size()) return -1;
  return static_cast<long>(total - kRequestHeaderSize);
}

int PackRequest(RequestState& state, unsigned opcode, int status, unsigned table, unsigned index,
                const std::uint8_t* key, const std::uint8_t* data, std::int32_t length,
                std::span<std::uint8_t> block) {
  if (block.size() < kRequestHeaderSize) return -1;
  std::uint8_t* b = block.data();
  const bool inPlace = length < 0;
  std::uint64_t count = inPlace ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(length))
                                : static_cast<std::uint64_t>(length);
  int result = 0;
  if (count > block.size() - kRequestHeaderSize) {
    count = 0;
    result = -1;
  }
  std::memset(b, 0, kRequestHeaderSize);
  if (!inPlace && count > 0) std::memset(b + kRequestHeaderSize, 0, count);

  bool twoPosition = false;
  if (IsRecordOpcode(opcode) && IsCursorTable(table)) {
    ClientCursorState& cursor = state.cursor;
    PutLe32(b + off::kCurrentRecord, cursor.currentRecord[table]);
    if (IsCursorIndex(index)) {
      WriteCursor(cursor, table, index, b, off::kNode, off::kEntry, off::kChangeCounter,
                  off::kSavedKey);
    } else if (IsTwoPosition(state, opcode, index, true)) {
      WriteCursor(cursor, table, 1, b, off::kNode, off::kEntry, off::kChangeCounter,
                  off::kSavedKey);
      WriteCursor(cursor, table, 2, b, off::kNode2, off::kEntry2, off::kChangeCounter2,
                  off::kParam);
      twoPosition = true;
    }
  }
  // The saved key of index 2 stays: the request's search key means nothing in that answer.
  if (key != nullptr && !twoPosition) std::memcpy(b + off::kParam, key, kRequestParamSize);

  PutLe16(b + off::kOpcode, static_cast<std::uint16_t>(opcode));
  PutLe16(b + off::kStatus, static_cast<std::uint16_t>(status));
  PutLe16(b + off::kTable, static_cast<std::uint16_t>(table));
  PutLe16(b + off::kIndex, static_cast<std::uint16_t>(index));

  const bool carries =
      state.executingSide ? CarriesDataToClient(opcode) : CarriesDataToExecutor(opcode);
  if (!carries || (data == nullptr && !inPlace)) count = 0;
  if (count > 0 && !inPlace) std::memmove(b + kRequestHeaderSize, data, count);
  PutLe32(b + off::kLength, static_cast<std::uint32_t>(kRequestHeaderSize + count));
  return result;
}

int PackRequest(unsigned opcode, int status, unsigned table, unsigned index,
                const std::uint8_t* key, const std::uint8_t* data, std::int32_t length,
                std::span<std::uint8_t> block) {
  return PackRequest(CurrentRequestState(), opcode, status, table, index, key, data, length,
                     block);
}

long UnpackRequest(RequestState& state, std::uint16_t* opcode, std::int16_t* status,
                   std::uint16_t* table, std::uint16_t* index, std::uint8_t* key,
                   std::span<std::uint8_t> data, std::int32_t length,
                   std::span<const std::uint8_t> block) {
  if (status != nullptr) *status = 0;
  const long dataLength = BlockDataLength(block);
  if (dataLength < 0) {
    // An answer whose length field does not fit its block cannot count as a success.
    if (status != nullptr) *status = -1;
    return -1;
  }
  const std::uint8_t* b = block.data();
  const unsigned op = GetLe16(b + off::kOpcode);
  const auto st = static_cast<std::int16_t>(GetLe16(b + off::kStatus));
  const unsigned tb = GetLe16(b + off::kTable);
  const unsigned ix = GetLe16(b + off::kIndex);
  if (opcode != nullptr) *opcode = static_cast<std::uint16_t>(op);
  if (status != nullptr) *status = st;
  if (table != nullptr) *table = static_cast<std::uint16_t>(tb);
  if (index != nullptr) *index = static_cast<std::uint16_t>(ix);

  if (IsRecordOpcode(op) && IsCursorTable(tb)) {
    ClientCursorState& cursor = state.cursor;
    cursor.currentRecord[tb] = GetLe32(b + off::kCurrentRecord);
    if (IsCursorIndex(ix)) {
      ReadCursor(cursor, tb, ix, b, off::kNode, off::kEntry, off::kChangeCounter,
                 off::kSavedKey);
    } else if (IsTwoPosition(state, op, ix, false)) {
      ReadCursor(cursor, tb, 1, b, off::kNode, off::kEntry, off::kChangeCounter,
                 off::kSavedKey);
      ReadCursor(cursor, tb, 2, b, off::kNode2, off::kEntry2, off::kChangeCounter2,
                 off::kParam);
    }
  }
  if (key != nullptr) std::memcpy(key, b + off::kParam, kRequestParamSize);

  const bool carries =
      state.executingSide ? CarriesDataToExecutor(op) : CarriesDataToClient(op);
  if (!carries || data.empty() || (status != nullptr && st != 0)) return 0;
  long count = length;
  if (length == -1) {
    if (op == OpOpenCheck) {
      count = 12;
    } else if (op == OpWordSearch && state.executingSide) {
      count = 21;
    } else {
      count = RecordLength(static_cast<int>(tb));
      if (op == OpCheckedUpdate) count *= 2;
    }
  }
  if (count < 0) count = 0;
  count = std::min({count, dataLength, static_cast<long>(data.size())});
  if (count > 0) std::memcpy(data.data(), b + kRequestHeaderSize, static_cast<std::size_t>(count));
  return count;
}

long UnpackRequest(std::uint16_t* opcode, std::int16_t* status, std::uint16_t* table,
                   std::uint16_t* index, std::uint8_t* key, std::span<std::uint8_t> data,
                   std::int32_t length, std::span<const std::uint8_t> block) {
  return UnpackRequest(CurrentRequestState(), opcode, status, table, index, key, data, length,
                       block);
}

}  // namespace ql::core
