/*
 * Serves one request block in place: the block is unpacked into a Request, the opcode picks the
 * engine call, file service or full-text service that does the work, and the answer is packed into
 * the same block. Length checks come before unpacking, and the exclusive-mode check before an
 * opcode runs. Record, file and full-text opcodes go to helpers that answer for themselves; the
 * rest are handled in DispatchRequest. Because request and answer share memory, values still
 * needed are copied out before the data part is overwritten. The cursor and the exclusive flag
 * live in RequestState and outlast the request.
 */
#include "core/dispatcher.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/data_dictionary.h"
#include "core/error_state.h"
#include "core/executor_engine.h"
#include "core/file_services.h"
#include "core/fulltext_seam.h"
#include "core/record_forms.h"
#include "core/request_block.h"

namespace ql::core {
namespace {

namespace off = request_offset;

// What one request brings: the unpacked header fields, the parameter field and the work
// buffer with the data part (as much as the opcode's rule takes).
struct Request {
  RequestState& state;
  std::span<std::uint8_t> block;
  std::uint16_t opcode = 0;
  std::int16_t status = 0;
  std::uint16_t table = 0;
  std::uint16_t index = 0;
  std::array<std::uint8_t, kRequestParamSize> key{};
  std::vector<std::uint8_t> work = std::vector<std::uint8_t>(kRequestBlockSize, 0);
  long workLength = 0;   // bytes of the data part copied into `work`
  long dataLength = 0;   // the data part's length as the block says

  std::span<std::uint8_t> Data() { return block.subspan(kRequestHeaderSize); }
};

void AnswerGeneral(Request& r, int result) {
  PackRequest(r.state, r.opcode, result, r.table, r.index, r.key.data(), r.work.data(),
              RecordLength(r.table), r.block);
}

void AnswerStatusOnly(Request& r, int result) {
  PackRequest(r.state, r.opcode, result, r.table, r.index, r.key.data(), nullptr, 0, r.block);
}

void AnswerWithData(Request& r, int result, const void* data, std::size_t length) {
  PackRequest(r.state, r.opcode, result, r.table, r.index, r.key.data(),
              static_cast<const std::uint8_t*>(data), static_cast<std::int32_t>(length), r.block);
}

// The text of LastErrorText with its terminating zero, as 19, 30, 31 and 32 carry it back.
void AnswerWithMessage(Request& r, int result) {
  const std::string& text = LastErrorText();
  const std::size_t room = r.block.size() - kRequestHeaderSize;
  // One byte is for the terminating zero. With room for 10 bytes a text of 20 characters gives
  // length 10, and the copy below takes 9 characters and leaves the last byte zero.
  const std::size_t length = std::min(text.size() + 1, room);
  std::vector<std::uint8_t> bytes(length, 0);
  std::memcpy(bytes.data(), text.data(), std::min(text.size(), length > 0 ? length - 1 : 0));
  PackRequest(r.state, r.opcode, result, r.table, r.index, r.key.data(), nullptr, 0, r.block);
  // The request's own opcode may not carry data back (32); its message travels all the same.
  if (length > 0) std::memcpy(r.block.data() + kRequestHeaderSize, bytes.data(), length);
  // Written after the packing, which was told of no data: a text of 5 characters makes it
  // kRequestHeaderSize + 6.
  PutLe32(r.block.data() + off::kLength, static_cast<std::uint32_t>(kRequestHeaderSize + length));
}

// The file name of the parameter field: at most 24 characters and a zero.
bool ParamFileName(const Request& r, std::string& name) {
  const auto end = std::find(r.key.begin(), r.key.end(), std::uint8_t{0});
  // A field filled to the end without a zero is refused, not cut, so a long name cannot turn into
  // the name of another file.
  if (end == r.key.end()) return false;
  name.assign(r.key.begin(), end);
  return !name.empty();
}

bool IsTable(unsigned table) { return table < static_cast<unsigned>(kTableCount); }
bool IsKeyOf(unsigned table, unsigned index) {
  return IsTable(table) && index >= 1 && static_cast<int>(index) <= KeyCount(table);
}

// Checks table and index, runs the engine call on the cursor in the state and packs the record
// buffer in work. OpDelete packs its own answer and returns early; the other cases break out of
// the switch to the shared AnswerGeneral, with -1 if no engine call was made.
void RunRecordOpcode(Request& r, ExecutorEngine& engine) {
  const std::uint16_t reclen = RecordLength(r.table);
  ClientCursorState& cursor = r.state.cursor;
  std::span<std::uint8_t> record(r.work.data(), reclen);
  // The comparison relies on the four key steps having the lowest opcodes of those that come here.
  // The remaining opcodes pass no index to the engine.
  const bool needsIndex = r.opcode <= OpPrev || r.opcode == OpFind || r.opcode == OpSeek;
  if (!IsTable(r.table) || (needsIndex && !IsKeyOf(r.table, r.index))) {
    AnswerStatusOnly(r, -1);
    return;
  }
  int result = -1;
  switch (r.opcode) {
    case OpFirst:
    case OpLast:
    case OpNext:
    case OpPrev:
      result = engine.StepKey(cursor, r.table, r.index, r.opcode, record);
      break;
    case OpAdd:
    case OpUpdate:
      // Without this a short data part would be stored with zeros in place of its missing bytes.
      if (r.workLength < reclen) break;
      result = engine.ExecRecordOp(cursor, r.opcode, r.table, record);
      break;
    case OpReread:
    case OpNextPhysical:
      result = engine.ExecRecordOp(cursor, r.opcode, r.table, record);
      break;
    case OpFind:
      result = engine.FindKeyExact(cursor, r.table, r.index, r.key.data(), record);
      break;
    case OpSeek:
      result = engine.SeekKey(cursor, r.table, r.index, r.key.data());
      break;
    case OpDelete: {
      result = engine.DeleteCurrentRecord(cursor, r.table);
      // The cursor of index 1 goes in the header, that of index 2 in the parameter field and
      // the data part, so that the client's state follows both indexes.
      const CursorSlot& second = cursor.Slot(r.table, 2);
      std::array<std::uint8_t, 8> data{};
      PutLe32(data.data(), second.node);
      PutLe16(data.data() + 4, second.entry);
      PutLe16(data.data() + 6, second.changeCounter);
      std::array<std::uint8_t, kRequestParamSize> key2{};
      std::memcpy(key2.data(), cursor.SavedKey(r.table, 2), kRequestParamSize);
      PackRequest(r.state, OpDelete, result, r.table, 1, key2.data(), data.data(), 8, r.block);
      // AnswerGeneral would pack over the cursor data just written.
      return;
    }
    case OpCheckedUpdate: {
      // The data part holds two records back to back, the old one first. For WORKSTATION that
      // takes 2 x 264 = 528 bytes, the new record starting at 264.
      if (r.workLength < 2L * reclen) break;
      std::span<const std::uint8_t> before(r.work.data(), reclen);
      std::span<const std::uint8_t> after(r.work.data() + reclen, reclen);
      result = engine.CheckUpdate(cursor, r.table, before, after);
      // The in-memory CONTROL record follows only an update that was made.
      if (result == 0 && r.table == kControl) {
        std::memcpy(r.state.controlRecord.data(), after.data(), kControlRecordLength);
        LocaliseRecord(kControl, r.state.controlRecord);
      }
      break;
    }
    default:
      break;
  }
  AnswerGeneral(r, result);
}

// The name comes from the parameter field for all five opcodes, and each refuses the request
// without it. File contents move directly between the service and the block's data part, without
// passing through work.
void RunFileOpcode(Request& r) {
  const std::string& directory = r.state.dataDirectory;
  std::string name;
  const bool named = ParamFileName(r, name);
  switch (r.opcode) {
    case OpReadFile: {
      // The index field carries the number of bytes wanted and, in the answer, the number read.
      const std::size_t size = r.index;
      if (!named || size > r.block.size() - kRequestHeaderSize) {
        PackRequest(r.state, r.opcode, -1, r.table, 0, r.key.data(), nullptr, 0, r.block);
        return;
      }
      const long count = ServeReadFile(directory, name, r.Data().first(size));
      if (count < 0) {
        PackRequest(r.state, r.opcode, -1, r.table, 0, r.key.data(), nullptr, 0, r.block);
        return;
      }
      // The bytes already lie in the data part, so the pointer is null and the length negated: 300
      // bytes read go in as -300.
      PackRequest(r.state, r.opcode, 0, r.table, static_cast<unsigned>(count), r.key.data(),
                  nullptr, -static_cast<std::int32_t>(count), r.block);
      return;
    }
    case OpWriteFile: {
      long result = -1;
      if (named && r.index <= r.dataLength)
        result = ServeWriteFile(directory, name, r.Data().first(r.index), r.table);
      AnswerStatusOnly(r, static_cast<int>(result));
      return;
    }
    case OpDeleteFile:
      AnswerStatusOnly(r, named ? ServeDeleteFile(directory, name) : -1);
      return;
    case OpReadFileAt: {
      // The data part begins with a length and an offset of 4 bytes each; file bytes go behind
      // them, from byte 8. A failed read leaves the length in head at 0.
      std::array<std::uint8_t, 8> head{};
      if (!named || r.dataLength < 8) {
        AnswerWithData(r, -1, head.data(), 8);
        return;
      }
      const std::uint32_t length = GetLe32(r.Data().data());
      const std::uint32_t offset = GetLe32(r.Data().data() + 4);
      PutLe32(head.data() + 4, offset);
      const std::size_t room = r.block.size() - kRequestHeaderSize - 8;
      if (length > room) {
        AnswerWithData(r, -1, head.data(), 8);
        return;
      }
      const long count =
          ServeReadFileAt(directory, name, r.Data().subspan(8, length), offset);
      if (count < 0) {
        AnswerWithData(r, -1, head.data(), 8);
        return;
      }
      // Puts the echoed offset back at bytes 4 to 7, then the count goes over the zero length. For
      // 40 bytes read the answer's length is 8 + 40 = 48, negated because the data are in place.
      std::memcpy(r.Data().data(), head.data(), 8);
      PutLe32(r.Data().data(), static_cast<std::uint32_t>(count));
      PackRequest(r.state, r.opcode, 0, r.table, r.index, r.key.data(), nullptr,
                  -static_cast<std::int32_t>(8 + count), r.block);
      return;
    }
    case OpRenameFile: {
      int result = -1;
      // The search for the zero stops at the length the client sent, so bytes left behind it in
      // the block cannot become part of the new name.
      const auto data = r.Data().first(static_cast<std::size_t>(r.dataLength));
      const auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
      if (named && end != data.end()) {
        const std::string newName(data.begin(), end);
        result = ServeRenameFile(directory, name, newName);
      }
      AnswerStatusOnly(r, result);
      return;
    }
    default:
      AnswerStatusOnly(r, -1);
      return;
  }
}

// The services are function pointers that may be null, so each is tested before it is called. They
// work on the block's data part directly; an answer already in place there is packed with a null
// pointer and a negated length.
void RunFullTextOpcode(Request& r) {
  const FullTextServices& fts = CurrentFullTextServices();
  switch (r.opcode) {
    case OpWordSearch: {
      // The term is copied out because the postings are written over the data part it came in. It
      // has the 21 bytes of field 207, with zeros behind a shorter term.
      std::array<std::uint8_t, 21> term{};
      std::memcpy(term.data(), r.work.data(), std::min<long>(r.workLength, 21));
      const long length = fts.findWordPostings
                              ? fts.findWordPostings(term.data(), r.Data())
                              : -1;
      if (length < 0 || static_cast<std::size_t>(length) > r.Data().size()) {
        AnswerStatusOnly(r, 1);
        return;
      }
      PackRequest(r.state, r.opcode, 0, r.table, r.index, r.key.data(), nullptr,
                  -static_cast<std::int32_t>(length), r.block);
      return;
    }
    case OpWordPost: {
      if (r.dataLength < 26 || fts.updateWordPosting == nullptr) {
        AnswerWithMessage(r, -1);
        return;
      }
      const int result =
          fts.updateWordPosting(r.Data().first(static_cast<std::size_t>(r.dataLength)));
      if (result == 0) {
        // The first four bytes of the data part, as they stand after the call, are the answer;
        // they are copied out because packing writes to the same block.
        std::array<std::uint8_t, 4> number{};
        std::memcpy(number.data(), r.Data().data(), 4);
        AnswerWithData(r, 0, number.data(), 4);
      } else {
        AnswerWithMessage(r, result);
      }
      return;
    }
    case OpAppendBlock: {
      std::uint32_t position = 0;
      const int result = (r.index <= r.dataLength && fts.appendPwlBlock)
                             ? fts.appendPwlBlock(r.Data().first(r.index), position)
                             : -1;
      if (result == 0) {
        std::array<std::uint8_t, 4> bytes{};
        PutLe32(bytes.data(), position);
        AnswerWithData(r, 0, bytes.data(), 4);
      } else {
        AnswerWithMessage(r, result);
      }
      return;
    }
    case OpReadBlock: {
      if (r.dataLength < 4 || r.index > r.Data().size() || fts.readPwlBlock == nullptr) {
        AnswerWithMessage(r, 1);
        return;
      }
      // Read before the call, which puts the block over these four bytes.
      const std::uint32_t position = GetLe32(r.Data().data());
      if (fts.readPwlBlock(position, r.Data().first(r.index)) != 0) {
        AnswerWithMessage(r, 1);
        return;
      }
      PackRequest(r.state, r.opcode, 0, r.table, r.index, r.key.data(), nullptr,
                  -static_cast<std::int32_t>(r.index), r.block);
      return;
    }
    case OpWriteBlock: {
      // The write is judged by the error text, so an old text has to be cleared first or it would
      // make a good write answer 1.
      SetLastErrorText("");
      if (r.index > r.dataLength) {
        AnswerStatusOnly(r, -1);
        return;
      }
      // The position comes in the parameter field because the data part starts with the block
      // itself.
      if (fts.writePwlBlock) fts.writePwlBlock(GetLe32(r.key.data()), r.Data().first(r.index));
      if (!LastErrorText().empty())
        AnswerWithMessage(r, 1);
      else
        AnswerStatusOnly(r, 0);
      return;
    }
    default:
      AnswerStatusOnly(r, -1);
      return;
  }
}

void CloseFullTextFiles() {
  const FullTextServices& fts = CurrentFullTextServices();
  if (fts.closeFullTextFiles) fts.closeFullTextFiles();
}

}  // namespace

// Handles one request from the first length check to the packed answer. A block too short for a
// header goes back untouched, having no place for a status.
void DispatchRequest(RequestState& state, std::span<std::uint8_t> block) {
  ExecutorEngine& engine = CurrentExecutorEngine();
  engine.ClearLastEngineError();
  if (block.size() < kRequestHeaderSize) return;
  Request r{state, block};
  r.dataLength = BlockDataLength(block);
  if (r.dataLength < 0) {
    // A length field that does not fit the block: nothing in it can be trusted.
    SetBlockStatus(block, -1);
    PutLe32(block.data() + off::kLength, static_cast<std::uint32_t>(kRequestHeaderSize));
    return;
  }
  r.workLength = UnpackRequest(state, &r.opcode, &r.status, &r.table, &r.index, r.key.data(),
                               r.work, -1, block);

  // No answer is packed here; the block just gets a status. OpExclusiveOff has to pass, or the
  // mode could not be ended by a request.
  if (state.exclusiveMode && r.opcode != OpOpenCheck && r.opcode != OpExclusiveOn &&
      r.opcode != OpExclusiveOff) {
    SetBlockStatus(block, kErrServerPaused);
    return;
  }

  switch (r.opcode) {
    case OpFirst: case OpLast: case OpNext: case OpPrev: case OpAdd: case OpUpdate:
    case OpReread: case OpNextPhysical: case OpFind: case OpSeek: case OpDelete:
    case OpCheckedUpdate:
      RunRecordOpcode(r, engine);
      return;
    case OpNextDocNumber: {
      std::uint32_t number = 0;
      const int result = engine.TakeDocumentNumber(number);
      std::array<std::uint8_t, 4> bytes{};
      PutLe32(bytes.data(), number);
      AnswerWithData(r, result, bytes.data(), 4);
      return;
    }
    case OpReadSessions: {
      std::uint32_t open = 0, peak = 0;
      const int result = engine.LoadSessionCounters(open, peak);
      // Two counters share the parameter field, open at byte 0 and peak at byte 4; OpSetSessions
      // reads its two values from the same places.
      PutLe32(r.key.data(), open);
      PutLe32(r.key.data() + 4, peak);
      AnswerStatusOnly(r, result);
      return;
    }
    case OpWordSearch: case OpWordPost: case OpAppendBlock: case OpReadBlock:
    case OpWriteBlock:
      RunFullTextOpcode(r);
      return;
    case OpOpenCheck: {
      char id[12] = {};
      // At most 11 of the 12 zeroed bytes are filled, which keeps the id terminated.
      std::memcpy(id, r.work.data(), std::min<long>(r.workLength, 11));
      AnswerStatusOnly(r, engine.OpenCheck(state.cursor, r.index, id));
      return;
    }
    case OpSetSessions:
      AnswerStatusOnly(r, engine.StoreSessionCounters(GetLe32(r.key.data()),
                                                      GetLe32(r.key.data() + 4)) == 0
                              ? 0
                              : -1);
      return;
    case OpReadFile: case OpWriteFile: case OpDeleteFile: case OpReadFileAt:
    case OpRenameFile:
      RunFileOpcode(r);
      return;
    case OpExclusiveOn:
      // A repeated request answers 0 without closing the files again.
      if (!state.exclusiveMode) {
        state.exclusiveMode = true;
        engine.CloseAllTables();
        CloseFullTextFiles();
      }
      AnswerStatusOnly(r, 0);
      return;
    case OpExclusiveOff:
      state.exclusiveMode = false;
      AnswerStatusOnly(r, 0);
      return;
    case OpNextSequence: {
      std::uint16_t sequence = 0;
      const int result = engine.TakeFileSequence(sequence);
      std::array<std::uint8_t, 2> bytes{};
      PutLe16(bytes.data(), sequence);
      AnswerWithData(r, result, bytes.data(), 2);
      return;
    }
    case OpRecordCount: {
      std::uint32_t next = 0;
      const int result = IsTable(r.table) ? engine.ReadRecordCount(r.table, next) : -1;
      std::array<std::uint8_t, 4> bytes{};
      PutLe32(bytes.data(), next);
      AnswerWithData(r, result, bytes.data(), 4);
      return;
    }
    case OpRecreateTable: {
      int result = -1;
      // The table to rebuild is named by the index field, not the table field.
      if (IsTable(r.index)) {
        // Closed first, so that the table is not still open on its old files when the new ones are
        // created.
        engine.CloseTable(r.index);
        result = engine.CreateTableFiles(r.index);
      }
      AnswerStatusOnly(r, result);
      return;
    }
    case OpSessionEnter:
      AnswerStatusOnly(r, engine.CountSessionIn() == 0 ? 0 : -1);
      return;
    case OpSessionLeave:
      // No answer: the block goes back as it was sent.
      engine.CountSessionOut();
      return;
    case OpNone:
      SetBlockStatus(block, 0);
      return;
    default:
      // Unknown (37 included): a failure, and a failure carries no data back.
      AnswerStatusOnly(r, -1);
      return;
  }
}

void DispatchRequest(std::span<std::uint8_t> block) {
  DispatchRequest(CurrentRequestState(), block);
}

}  // namespace ql::core
