/*
 * Carries out client calls as round trips: a zeroed block is packed from the request state, handed
 * to SendRequest and unpacked from the same memory. Exchange does these three steps for most
 * calls; those that need the raw answer, its length or a count do them on their own. The request
 * state is shared by all of them: it selects the transport, and its cursor links one record call
 * to the next, so the order of calls matters. Record buffers are converted to stored form just
 * before sending and to display form after the answer.
 */
#include "core/client_requests.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "core/byte_order.h"
#include "core/collation.h"
#include "core/data_dictionary.h"
#include "core/error_state.h"
#include "core/executor_engine.h"
#include "core/fil_transport.h"
#include "core/flavour.h"
#include "core/fulltext_seam.h"
#include "core/hooks.h"
#include "core/program_id.h"
#include "core/record_forms.h"
#include "core/request_block.h"
#include "core/request_state.h"

namespace ql::core {
namespace {

namespace off = request_offset;

using Block = std::vector<std::uint8_t>;

// Zero-filled, so whatever packing does not set goes out as 0.
Block NewBlock(std::size_t size = kRequestBlockSize) { return Block(size, 0); }

// The 25-byte parameter field holding a file name; false when the name does not fit.
bool FileNameParam(std::string_view name, std::array<std::uint8_t, kRequestParamSize>& param) {
  // Clearing the whole field first leaves zeros behind a short name.
  param.fill(0);
  // An empty name is refused with the same error number as one that is too long, and nothing is
  // sent.
  if (name.empty() || name.size() > kMaxRequestFileName) {
    SetErrorNumber(kErrNameTooLong);
    return false;
  }
  std::memcpy(param.data(), name.data(), name.size());
  return true;
}

// Packs, sends and unpacks; answers the status. `out` receives the data part (at most its size).
int Exchange(unsigned opcode, unsigned table, unsigned index, const std::uint8_t* key,
             const std::uint8_t* data, std::int32_t length, Block& block,
             std::span<std::uint8_t> out = {}, std::int32_t outLength = -1,
             std::uint8_t* keyOut = nullptr) {
  // The answer replaces the request in `block`, which belongs to the caller. WriteWordListBlock
  // relies on this when it takes a message text from the block after a failed exchange.
  RequestState& state = CurrentRequestState();
  PackRequest(state, opcode, 0, table, index, key, data, length, block);
  SendRequest(block);
  std::int16_t status = 0;
  UnpackRequest(state, nullptr, &status, nullptr, nullptr, keyOut, out, outLength, block);
  return status;
}

// Cuts a larger buffer down to the table's record length, so that bytes behind the record are
// neither sent nor offered as room for the answer.
std::span<std::uint8_t> RecordSpan(int table, std::span<std::uint8_t> record) {
  const std::size_t length = RecordLength(table);
  return record.first(std::min(length, record.size()));
}

// The order of the tests matters: RecordLength is asked only about a valid table number.
bool FitsRecord(int table, std::span<const std::uint8_t> record) {
  return IsTableNumber(table) && record.size() >= RecordLength(table);
}

}  // namespace

void SendRequest(std::span<std::uint8_t> block) {
  RequestState& state = CurrentRequestState();
  // A negative type picks the same transport as its positive counterpart.
  switch (std::abs(state.transportType)) {
    case kTransportFil:
      // A local connection counts as open only with a data directory. Without one the request
      // leaves the switch and fails as if there were no connection.
      if (!state.dataDirectory.empty()) {
        SendFilRequest(block);
        return;
      }
      break;
    case kTransportSpx: hooks::SendSpxRequest(block); return;
    case kTransportTcp: hooks::SendTcpRequest(block); return;
    case kTransportDecnet: hooks::SendDecnetRequest(block); return;
    case kTransportHost: hooks::SendHostRequest(block); return;
    case kTransportPipe: hooks::SendPipeRequest(block); return;
    default: break;
  }
  // No connection: the request fails, and nothing it carried counts as an answer.
  SetBlockStatus(block, -1);
  // The length includes the header, so the bare header size stands for an empty data part. The
  // size test keeps the write inside a block too short to hold a header.
  if (block.size() >= kRequestHeaderSize)
    PutLe32(block.data() + off::kLength, static_cast<std::uint32_t>(kRequestHeaderSize));
  SetErrorNumber(kErrNoConnection);
}

// Moves through a table by index with the opcodes from OpFirst to OpPrev. A wrong opcode, table or
// buffer size answers -1 before anything is sent, so the error number is not set here. The buffer
// is converted to display form only on status 0.
int StepRecord(int opcode, int table, int index, std::span<std::uint8_t> record) {
  if (opcode < OpFirst || opcode > OpPrev || !FitsRecord(table, record)) return -1;
  Block block = NewBlock();
  const int status = Exchange(opcode, table, index, nullptr, nullptr, 0, block,
                              RecordSpan(table, record));
  if (status == 0) LocaliseRecord(table, record);
  return status;
}

// Works in two directions: OpAdd and OpUpdate send the caller's record, while the other opcodes in
// the range send no data and receive a record into the same buffer.
int SendRecordOp(int opcode, int table, std::span<std::uint8_t> record) {
  if (opcode < OpAdd || opcode > OpNextPhysical || !FitsRecord(table, record)) return -1;
  Block block = NewBlock();
  const std::span<std::uint8_t> own = RecordSpan(table, record);
  if (opcode == OpAdd || opcode == OpUpdate) {
    // The caller's own buffer is converted in place for sending and turned back whatever the
    // status, so a failed add or update still leaves it in display form. No room for an answer is
    // passed, so the record itself is not replaced.
    DelocaliseRecord(table, own);
    const int status = Exchange(opcode, table, 0, nullptr, own.data(),
                                static_cast<std::int32_t>(own.size()), block);
    LocaliseRecord(table, own);
    return status;
  }
  const int status = Exchange(opcode, table, 0, nullptr, nullptr, 0, block, own);
  if (status == 0) LocaliseRecord(table, own);
  return status;
}

// Sends a key and receives the record found for it. The key is passed on without a length, so the
// caller must supply one that suits the given table and index.
int FindRecord(int table, int index, const std::uint8_t* key, std::span<std::uint8_t> record) {
  if (!FitsRecord(table, record) || key == nullptr) return -1;
  Block block = NewBlock();
  const int status = Exchange(OpFind, table, index, key, nullptr, 0, block,
                              RecordSpan(table, record));
  if (status == 0) LocaliseRecord(table, record);
  return status;
}

// Takes a key as FindRecord does but asks for no record. Its result, apart from the status, is the
// cursor position taken over from the answer.
int SeekRecord(int table, int index, const std::uint8_t* key) {
  if (!IsTableNumber(table) || key == nullptr) return -1;
  Block block = NewBlock();
  return Exchange(OpSeek, table, index, key, nullptr, 0, block);
}

// The caller names only a table, so which record is deleted depends on the cursor that earlier
// calls left behind.
int DeleteRecord(int table) {
  if (!IsTableNumber(table)) return -1;
  Block block = NewBlock();
  std::array<std::uint8_t, 8> second{};
  std::array<std::uint8_t, kRequestParamSize> key2{};
  // The answer carries index 1 in its header; index 2 comes in the parameter field and data.
  RequestState& state = CurrentRequestState();
  PackRequest(state, OpDelete, 0, table, 0, nullptr, nullptr, 0, block);
  SendRequest(block);
  std::int16_t status = 0;
  const long got =
      UnpackRequest(state, nullptr, &status, nullptr, nullptr, key2.data(), second, 8, block);
  // The 8 bytes hold the node (4), the entry (2) and the change counter (2) for index 2. Any other
  // length leaves its slot untouched. Slot and saved key describe one position and must change
  // together.
  if (got == 8) {
    CursorSlot& slot = state.cursor.Slot(table, 2);
    slot.node = GetLe32(second.data());
    slot.entry = GetLe16(second.data() + 4);
    slot.changeCounter = GetLe16(second.data() + 6);
    std::memcpy(state.cursor.SavedKey(table, 2), key2.data(), kRequestParamSize);
  }
  return status;
}

// Sends both images of a record in one data part. The two buffers must be separate, because each
// is converted in place and a shared one would be converted twice.
int UpdateRecordChecked(int table, std::span<std::uint8_t> before,
                        std::span<std::uint8_t> after) {
  if (!FitsRecord(table, before) || !FitsRecord(table, after)) return -1;
  const std::size_t length = RecordLength(table);
  DelocaliseRecord(table, before);
  DelocaliseRecord(table, after);
  // The image before the change comes first, the one after it second: a record of 100 bytes gives
  // 200 bytes of data.
  Block images(2 * length);
  std::memcpy(images.data(), before.data(), length);
  std::memcpy(images.data() + length, after.data(), length);
  Block block = NewBlock();
  const int status = Exchange(OpCheckedUpdate, table, 0, nullptr, images.data(),
                              static_cast<std::int32_t>(images.size()), block);
  // Both buffers return to display form even if the update failed, so the caller can go on using
  // them.
  LocaliseRecord(table, before);
  LocaliseRecord(table, after);
  return status;
}

std::uint32_t RequestDocumentNumber() {
  Block block = NewBlock();
  std::array<std::uint8_t, 4> bytes{};
  if (Exchange(OpNextDocNumber, 0, 0, nullptr, nullptr, 0, block, bytes, 4) != 0) return 0;
  return GetLe32(bytes.data());
}

// The counters come back in the parameter field, `open` at byte 0 and `peak` at byte 4, the layout
// that SetSessionCounters sends. No status is returned, so a caller that must notice a failure has
// to preset both variables.
void ReadSessionCounters(std::uint32_t& open, std::uint32_t& peak) {
  Block block = NewBlock();
  std::array<std::uint8_t, kRequestParamSize> param{};
  if (Exchange(OpReadSessions, 0, 0, nullptr, nullptr, 0, block, {}, 0, param.data()) != 0)
    return;
  open = GetLe32(param.data());
  peak = GetLe32(param.data() + 4);
}

// `term` must point to at least 21 readable bytes.
std::vector<std::uint8_t> SearchWord(const std::uint8_t* term) {
  const std::size_t limit = CurrentFlavour().setLimit;
  // The block is sized by the flavour's set limit and not by the standard block size, because the
  // answer is a whole document set.
  Block block(kRequestHeaderSize + limit, 0);
  RequestState& state = CurrentRequestState();
  PackRequest(state, OpWordSearch, 0, 0, 0, nullptr, term, 21, block);
  SendRequest(block);
  std::int16_t status = 0;
  UnpackRequest(state, nullptr, &status, nullptr, nullptr, nullptr, {}, 0, block);
  // The size of the set is known only from the answer, so it is copied straight from the block
  // instead of being unpacked into a buffer prepared beforehand.
  const long length = BlockDataLength(block);
  if (status != 0 || length <= 0) return {};
  return std::vector<std::uint8_t>(block.begin() + kRequestHeaderSize,
                                   block.begin() + kRequestHeaderSize + length);
}

namespace {

// The callback is optional; without one the report is skipped.
void ReportIndexingFailure() {
  const FullTextServices& fts = CurrentFullTextServices();
  if (fts.reportIndexingError) fts.reportIndexingError();
}

// The message text an answer carries in its data part, into LastErrorText.
void TakeAnswerText(std::span<const std::uint8_t> block) {
  // An answer without data leaves the earlier error text in place. The text need not be
  // terminated, so strnlen stops at the end of the data part.
  const long textLength = BlockDataLength(block);
  if (textLength <= 0) return;
  const char* text = reinterpret_cast<const char*>(block.data() + kRequestHeaderSize);
  SetLastErrorText(std::string(text, strnlen(text, static_cast<std::size_t>(textLength))));
}

}  // namespace

int PostWordSet(std::span<std::uint8_t, 26> node, std::span<const std::uint8_t> set) {
  const FullTextServices& fts = CurrentFullTextServices();
  // In the rebuild program the set goes to the collector, if one is installed, and no request is
  // sent. The answer is then 0, although this method has stored no record number in the node.
  if (ProgramId() == kProgramRebuild && fts.collectBulkPosting) {
    fts.collectBulkPosting(node, set);
    return 0;
  }
  // The data part is the 26-byte node followed by the set: a set of 100 bytes makes 126.
  const std::size_t length = 26 + set.size();
  // A set larger than the standard block still travels whole.
  Block block = NewBlock(std::max(kRequestBlockSize, kRequestHeaderSize + length));
  Block data(length);
  std::memcpy(data.data(), node.data(), 26);
  if (!set.empty()) std::memcpy(data.data() + 26, set.data(), set.size());
  RequestState& state = CurrentRequestState();
  PackRequest(state, OpWordPost, 0, 0, 0, nullptr, data.data(),
              static_cast<std::int32_t>(length), block);
  SendRequest(block);
  std::int16_t status = 0;
  std::array<std::uint8_t, 4> number{};
  UnpackRequest(state, nullptr, &status, nullptr, nullptr, nullptr, number, 4, block);
  if (status == 0) {
    // Only the first 4 bytes of the node change; the remove flag and the word stay. The number
    // must be stored before the tracking call, which is given the same node.
    std::memcpy(node.data(), number.data(), 4);
    if (ProgramId() == kProgramBatchIndexer && fts.trackIndexedDocument)
      fts.trackIndexedDocument(node);
  } else {
    TakeAnswerText(block);
    ReportIndexingFailure();
  }
  return status;
}

// The version travels in the index field. The id is cut to 10 bytes, so the 11-byte field ends in
// at least one zero.
int CheckDatabase(unsigned version, std::string_view databaseId) {
  std::array<std::uint8_t, 11> id{};
  std::memcpy(id.data(), databaseId.data(), std::min<std::size_t>(databaseId.size(), 10));
  Block block = NewBlock();
  return Exchange(OpOpenCheck, 0, version, nullptr, id.data(), 11, block);
}

// The status is dropped, so the caller is not told of a failure by this method.
void SetSessionCounters(std::uint32_t open, std::uint32_t peak) {
  std::array<std::uint8_t, kRequestParamSize> param{};
  PutLe32(param.data(), open);
  PutLe32(param.data() + 4, peak);
  Block block = NewBlock();
  Exchange(OpSetSessions, 0, 0, param.data(), nullptr, 0, block);
}

long ReadDataFile(std::string_view name, std::span<std::uint8_t> buffer) {
  std::array<std::uint8_t, kRequestParamSize> param{};
  if (!FileNameParam(name, param)) return -1;
  // The size travels in the 16-bit index field.
  const std::size_t size = std::min<std::size_t>(buffer.size(), 0xFFFF);
  Block block = NewBlock(kRequestHeaderSize + size);
  RequestState& state = CurrentRequestState();
  PackRequest(state, OpReadFile, 0, 0, static_cast<unsigned>(size), param.data(), nullptr, 0,
              block);
  SendRequest(block);
  std::int16_t status = 0;
  std::uint16_t count = 0;
  // The buffer must be cleared before unpacking, which writes the file's bytes into it. Clearing
  // covers the whole buffer, including any part beyond the 65535 bytes that one request can ask
  // for.
  std::fill(buffer.begin(), buffer.end(), 0);
  const long got = UnpackRequest(state, nullptr, &status, nullptr, &count, nullptr,
                                 buffer.first(size), static_cast<std::int32_t>(size), block);
  if (status != 0) return status;
  // The smaller figure counts: if the answer states 500 bytes but only 300 were unpacked, the
  // result is 300.
  return std::min<long>(got, count);
}

// The number has 16 bits, 0 to 65535, so -1 cannot be mistaken for one.
int RequestFileSequence() {
  Block block = NewBlock();
  std::array<std::uint8_t, 2> bytes{};
  if (Exchange(OpNextSequence, 0, 0, nullptr, nullptr, 0, block, bytes, 2) != 0) return -1;
  return GetLe16(bytes.data());
}

// The wide return type keeps the full unsigned 32-bit range apart from -1.
long long CountRecords(int table) {
  Block block = NewBlock();
  std::array<std::uint8_t, 4> bytes{};
  if (Exchange(OpRecordCount, static_cast<unsigned>(table), 0, nullptr, nullptr, 0, block, bytes,
               4) != 0)
    return -1;
  return GetLe32(bytes.data());
}

long WriteDataFile(std::string_view name, std::span<const std::uint8_t> data, int mode) {
  std::array<std::uint8_t, kRequestParamSize> param{};
  if (!FileNameParam(name, param)) return -1;
  std::size_t done = 0;
  // The loop body runs once even for empty data, so a write of 0 bytes still sends its request
  // with the caller's mode. With more data it repeats: 70000 bytes go out as 32767, 32767 and
  // 4466.
  do {
    const std::size_t chunk = std::min(kMaxWriteChunk, data.size() - done);
    Block block = NewBlock(kRequestHeaderSize + chunk);
    // After the first piece the rest is appended, whatever the mode asked for the file.
    const int pieceMode = done == 0 ? mode : 2;
    // The table field carries the mode here and the index field the size of the piece.
    const int status = Exchange(OpWriteFile, static_cast<unsigned>(pieceMode),
                                static_cast<unsigned>(chunk), param.data(), data.data() + done,
                                static_cast<std::int32_t>(chunk), block);
    // For this opcode success is the byte count, not 0. If a later piece fails, the pieces before
    // it have already been sent, so -1 does not mean that the file is unchanged.
    if (status != static_cast<int>(chunk)) return -1;
    done += chunk;
  } while (done < data.size());
  return static_cast<long>(done);
}

int DeleteDataFile(std::string_view name) {
  std::array<std::uint8_t, kRequestParamSize> param{};
  if (!FileNameParam(name, param)) return -1;
  Block block = NewBlock();
  return Exchange(OpDeleteFile, 0, 0, param.data(), nullptr, 0, block);
}

int RecreateTable(int table) {
  Block block = NewBlock();
  // The table number travels in the index field here, not in the table field as in CountRecords.
  return Exchange(OpRecreateTable, 0, static_cast<unsigned>(table), nullptr, nullptr, 0, block);
}

int AppendWordListBlock(std::span<const std::uint8_t> data, std::uint32_t& position,
                        std::uint16_t length) {
  // The block appended is `length` bytes: the caller's data and 10 zero bytes of room.
  if (length < 10) return -1;
  Block payload(length, 0);
  // With a length of 100 at most 90 bytes of data are taken. Longer data is cut, and shorter data
  // is followed by more zeros. The test above keeps the subtraction from wrapping round.
  std::memcpy(payload.data(), data.data(), std::min<std::size_t>(data.size(), length - 10u));
  Block block = NewBlock(kRequestHeaderSize + length);
  std::array<std::uint8_t, 4> bytes{};
  const int status = Exchange(OpAppendBlock, 0, length, nullptr, payload.data(), length, block,
                              bytes, 4);
  // The caller's position changes only on success.
  if (status == 0) position = GetLe32(bytes.data());
  return status;
}

int AppendWordListBlockWhole(std::span<const std::uint8_t> data, std::uint32_t& position) {
  // The length has to fit the 16-bit index field, so larger data is refused here and not cut.
  if (data.empty() || data.size() > 0xFFFF) return -1;
  const auto length = static_cast<unsigned>(data.size());
  Block block = NewBlock(kRequestHeaderSize + length);
  std::array<std::uint8_t, 4> bytes{};
  const int status = Exchange(OpAppendBlock, 0, length, nullptr, data.data(),
                              static_cast<std::int32_t>(length), block, bytes, 4);
  if (status == 0) position = GetLe32(bytes.data());
  return status;
}

std::vector<std::uint8_t> ReadWordListBlock(std::uint32_t position, std::uint16_t length) {
  // A short read still gets 200 bytes of data room, since on failure the same part of the block
  // can hold a message text.
  Block block = NewBlock(kRequestHeaderSize + std::max<std::size_t>(length, 200));
  std::array<std::uint8_t, 4> bytes{};
  PutLe32(bytes.data(), position);
  Block out(length);
  RequestState& state = CurrentRequestState();
  PackRequest(state, OpReadBlock, 0, 0, length, nullptr, bytes.data(), 4, block);
  SendRequest(block);
  std::int16_t status = 0;
  const long got =
      UnpackRequest(state, nullptr, &status, nullptr, nullptr, nullptr, out, length, block);
  // A block that comes back short counts as a failure too. The message text is taken only with a
  // non-zero status, because otherwise the data part holds word list bytes and not a message.
  if (status != 0 || got != length) {
    if (status != 0) TakeAnswerText(block);
    ReportIndexingFailure();
    return {};
  }
  return out;
}

// The position travels in the parameter field and the length in the index field, so data beyond
// 65535 bytes is not sent.
void WriteWordListBlock(std::span<const std::uint8_t> data, std::uint32_t position) {
  std::array<std::uint8_t, kRequestParamSize> param{};
  PutLe32(param.data(), position);
  const std::size_t length = std::min<std::size_t>(data.size(), 0xFFFF);
  Block block = NewBlock(kRequestHeaderSize + length);
  // Nothing is answered, but a block that was not written is reported as a read is: the
  // word lists would otherwise drift from the postings unseen.
  if (Exchange(OpWriteBlock, 0, static_cast<unsigned>(length), param.data(), data.data(),
               static_cast<std::int32_t>(length), block) != 0) {
    TakeAnswerText(block);
    ReportIndexingFailure();
  }
}

int RegisterSession() {
  Block block = NewBlock();
  return Exchange(OpSessionEnter, 0, 0, nullptr, nullptr, 0, block);
}

// Unlike ReadDataFile, this sends the wanted length as 32 bits in the data part, together with the
// offset, so it is not held to 65535 bytes.
long ReadDataFileAt(std::string_view name, std::span<std::uint8_t> buffer, std::uint32_t offset) {
  std::array<std::uint8_t, kRequestParamSize> param{};
  if (!FileNameParam(name, param)) return -1;
  const std::size_t length = buffer.size();
  // The answer puts 8 bytes in front of the file's data, the first 4 of them the count, hence the
  // extra room.
  Block block = NewBlock(kRequestHeaderSize + 8 + length);
  std::array<std::uint8_t, 8> ask{};
  PutLe32(ask.data(), static_cast<std::uint32_t>(length));
  PutLe32(ask.data() + 4, offset);
  RequestState& state = CurrentRequestState();
  PackRequest(state, OpReadFileAt, 0, 0, 0, param.data(), ask.data(), 8, block);
  SendRequest(block);
  std::int16_t status = 0;
  UnpackRequest(state, nullptr, &status, nullptr, nullptr, nullptr, {}, 0, block);
  // Clearing after the unpack loses nothing here: the unpack was given no buffer, and the data is
  // copied from the block further down.
  std::fill(buffer.begin(), buffer.end(), 0);
  if (status != 0) return status;
  const long dataLength = BlockDataLength(block);
  // Fewer than 8 bytes would make the subtraction below negative, which as a size would be huge.
  if (dataLength < 8) return -1;
  const std::uint32_t count = GetLe32(block.data() + kRequestHeaderSize);
  // Three limits apply: with a stated count of 500, a buffer of 100 and a data part of 58 bytes,
  // 50 bytes are copied.
  const std::size_t copy =
      std::min<std::size_t>({count, length, static_cast<std::size_t>(dataLength - 8)});
  std::memcpy(buffer.data(), block.data() + kRequestHeaderSize + 8, copy);
  return static_cast<long>(copy);
}

// The old name goes into the parameter field and the new one into the data part. Both obey the
// same length limit and set the same error number.
int RenameDataFile(std::string_view oldName, std::string_view newName) {
  std::array<std::uint8_t, kRequestParamSize> param{};
  if (!FileNameParam(oldName, param)) return -1;
  if (newName.empty() || newName.size() > kMaxRequestFileName) {
    SetErrorNumber(kErrNameTooLong);
    return -1;
  }
  std::string data(newName);
  // The terminator is counted in the length, so it travels with the name.
  data.push_back('\0');
  Block block = NewBlock();
  return Exchange(OpRenameFile, 0, 0, param.data(),
                  reinterpret_cast<const std::uint8_t*>(data.data()),
                  static_cast<std::int32_t>(data.size()), block);
}

// Acts only when the transport type is exactly kTransportFil; with another type the call does
// nothing.
void OpenTableIfLocal(int table, int index) {
  if (CurrentRequestState().transportType == kTransportFil)
    CurrentExecutorEngine().OpenTableFiles(table, index);
}

void CloseTableIfLocal(int table) {
  if (CurrentRequestState().transportType == kTransportFil)
    CurrentExecutorEngine().CloseTable(table);
}

int ReadControlRecord(std::span<std::uint8_t> buffer) {
  // SendRecordOp passes no record number, so the cursor must be set before the reread.
  CurrentRequestState().cursor.currentRecord[kControl] = 1;
  // A failed read does not stop the collation from being loaded; the status is returned at the
  // end.
  const int status = SendRecordOp(OpReread, kControl, buffer);
  // The dataset's collation: sort.lst of its directory, read through the connection.
  const int type = std::abs(CurrentRequestState().transportType);
  if (type != kTransportNone && type != kTransportHost) {
    std::array<std::uint8_t, 10> text{};
    // At most the first 10 bytes of the file are used.
    const long count = ReadDataFile("sort.lst", text);
    if (count >= 0) {
      LoadCollationFromSortList(
          std::string_view(reinterpret_cast<const char*>(text.data()),
                            static_cast<std::size_t>(count)));
    } else {
      // A missing text is passed as nullopt, which keeps a failed read apart from an empty file,
      // whose count of 0 gives an empty text.
      LoadCollationFromSortList(std::nullopt);
    }
  } else {
    LoadCollation();
  }
  return status;
}

}  // namespace ql::core
