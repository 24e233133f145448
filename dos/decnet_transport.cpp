// The DECnet transport "DEC": a logical link to an object (default "ql") on a node, through
// the DECnet library (platform/net/decnet_link.h).
//
// Outside record mode a request goes as the block's total-length bytes, the reply comes back
// in the stream framing of "IN" (the total length, low byte first, then the rest). The open
// check (opcode 20) always goes as one 251-byte record with the length field 251; the first
// reply on a link may be the server's announcement of record mode instead:
//   "\r\n%D", 508 bytes, then 4 bytes beginning with "VMS", 512 bytes
// after which the client answers "VMSR" as a 251-byte record and reads the reply. In record
// mode every write is a record of fixed size: a block shorter than 252 bytes is one record of
// 251 with the length field 251; a longer one goes as records of 503 bytes, as many as its
// length needs, with the length field 504 for each record sent (its length rounded up to a
// multiple of 504, except where that would name a record fewer than are sent). The last
// record is filled up with zeros. Replies are read in the stream framing in either mode.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "core/format_text.h"
#include "core/request_block.h"
#include "dos/hook_forms.h"
#include "dos/net_error_text.h"
#include "dos/transport_common.h"
#include "platform/net/decnet_link.h"

namespace ql::dos::forms {
namespace {

using namespace transport_text;

constexpr std::size_t kShortRecord = 251;
constexpr std::size_t kLongRecord = 503;
constexpr std::size_t kLongRecordUnit = 504;
constexpr std::size_t kReceivePiece = 2048;
constexpr std::size_t kNodeSpecLimit = 31;
constexpr std::size_t kAnnouncementRest = 508;
constexpr std::size_t kRecordModeRest = 512;

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string ErrorDetail(int id) {
  const int number = net::DecnetErrorNumber();
  return core::FormatText("%s\n%d %s", TransportMessage(id).c_str(), number, NetErrorText(number).c_str());
}

// Writes `bytes` as records of `recordSize`, the last filled up with zeros; each write must
// take a whole record.
void WriteRecords(int link, std::span<const std::uint8_t> bytes, std::size_t recordSize) {
  std::vector<std::uint8_t> record(recordSize);
  for (std::size_t at = 0; at < bytes.size() || at == 0; at += recordSize) {
    const std::size_t n = std::min(recordSize, bytes.size() - std::min(at, bytes.size()));
    std::fill(record.begin(), record.end(), 0);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, record.begin());
    if (net::DecnetWrite(link, record) != static_cast<int>(recordSize)) FailTransaction(ErrorDetail(kSendFailed));
  }
}

void WriteWhole(int link, std::span<const std::uint8_t> bytes) {
  if (net::DecnetWrite(link, bytes) != static_cast<int>(bytes.size())) FailTransaction(ErrorDetail(kSendFailed));
}

// Reads until `into` is full or a read fails: the bytes read.
std::size_t ReadFully(int link, std::span<std::uint8_t> into) {
  std::size_t got = 0;
  while (got < into.size()) {
    const int n = net::DecnetRead(link, into.subspan(got));
    if (n < 1) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

void DropBytes(int link, std::size_t count, std::span<std::uint8_t> scratch) {
  while (count > 0) {
    const std::size_t n = ReadFully(link, scratch.first(std::min(count, scratch.size())));
    if (n == 0) return;
    count -= n;
  }
}

void SendBlock(TransportState& state, std::span<std::uint8_t> block, std::size_t length) {
  if (core::BlockOpcode(block) == core::OpOpenCheck) {
    state.recordMode = false;
    state.probePending = true;
    core::PutLe32(block.data(), kShortRecord);
    WriteRecords(state.decnetLink, block.first(std::min(length, kShortRecord)), kShortRecord);
  } else if (!state.recordMode) {
    WriteWhole(state.decnetLink, block.first(length));
  } else if (length < kShortRecord + 1) {
    core::PutLe32(block.data(), kShortRecord);
    WriteRecords(state.decnetLink, block.first(length), kShortRecord);
  } else {
    // The length field names every record sent: the length rounded up to a multiple of 504
    // would name one record fewer for a block a little longer than a multiple of 503.
    const std::size_t records = (length + kLongRecord - 1) / kLongRecord;
    core::PutLe32(block.data(), static_cast<std::uint32_t>(records * kLongRecordUnit));
    std::vector<std::uint8_t> all(records * kLongRecord, 0);
    std::copy_n(block.begin(), length, all.begin());
    WriteRecords(state.decnetLink, all, kLongRecord);
  }
}

}  // namespace

int IsDecnetTransportAvailable() { return net::IsDecnetLayerLoaded("SES") ? 1 : 0; }

int OpenDecnetTransport(const char* server, const char* path) {
  TransportState& state = CurrentTransports();
  const std::string object = Lower(path != nullptr && *path != '\0' ? path : "ql");
  const std::string node = Lower(server != nullptr ? server : "");
  const std::string nodeSpec = (node + "//").substr(0, kNodeSpecLimit);
  const int link = net::DecnetConnect(nodeSpec, object, 1);
  if (link < 0) {
    state.decnetLink = 0;
    const int number = net::DecnetErrorNumber();
    return RefuseTransportOpen(core::FormatText("%s %s:%s\n%d %s", TransportMessage(kCannotConnect).c_str(),
                                                node.c_str(), object.c_str(), number, NetErrorText(number).c_str()));
  }
  state.decnetLink = link;
  state.recordMode = false;
  state.probePending = true;
  ForgetFailedConnection();
  return 0;
}

void SendDecnetRequest(std::span<std::uint8_t> block) {
  if (RefuseOnFailedConnection(block)) return;
  TransportState& state = CurrentTransports();
  TransportBuffer piece(kReceivePiece);
  const auto length = RequestLength(block);
  if (!length) FailTransaction(core::FormatText("%s\n%d %s", TransportMessage(kSendFailed).c_str(), 0, ""));
  SendBlock(state, block, *length);

  std::array<std::uint8_t, 4> head{};
  std::size_t got = ReadFully(state.decnetLink, head);
  if (state.probePending && got == head.size()) {
    if (std::memcmp(head.data(), "\r\n%D", 4) == 0) {
      DropBytes(state.decnetLink, kAnnouncementRest, piece.Bytes());
      got = ReadFully(state.decnetLink, head);
      if (got == head.size() && std::memcmp(head.data(), "VMS", 3) == 0) {
        state.recordMode = true;
        DropBytes(state.decnetLink, kRecordModeRest, piece.Bytes());
        static constexpr std::uint8_t kAnswer[] = {'V', 'M', 'S', 'R'};
        WriteRecords(state.decnetLink, kAnswer, kShortRecord);
        got = ReadFully(state.decnetLink, head);
      }
    }
    state.probePending = false;
  }
  const std::uint32_t total = core::GetLe32(head.data());
  if (got != head.size() || !IsReplyLengthValid(total)) FailTransaction(ErrorDetail(kReceiveFailed));
  std::copy(head.begin(), head.end(), block.begin());
  std::size_t at = head.size();
  std::uint32_t received = head.size();
  while (received < total) {
    const std::size_t ask = std::min<std::size_t>(kReceivePiece, total - received);
    const int n = net::DecnetRead(state.decnetLink, piece.Bytes().first(ask));
    if (n < 1) FailTransaction(ErrorDetail(kReceiveFailed));
    const std::size_t kept = std::min(static_cast<std::size_t>(n), block.size() - at);
    std::copy_n(piece.Bytes().begin(), kept, block.begin() + static_cast<std::ptrdiff_t>(at));
    at += kept;
    received += static_cast<std::uint32_t>(n);
  }
}

void CloseDecnetTransport() {
  TransportState& state = CurrentTransports();
  ForgetFailedConnection();
  if (state.decnetLink == 0) return;
  net::DecnetClose(state.decnetLink);
  state.decnetLink = 0;
}

}  // namespace ql::dos::forms
