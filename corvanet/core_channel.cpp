/*
 * Detects the resident network client once, caches the result in one static record, and offers two
 * ways to call it: interrupt 21h for the shell and a far call for the requester. CVSendCoreRequest
 * picks the route from the connection number and copies the reply out to the caller's fragments.
 * The name, version and path queries build on these calls, several of them treating slots 1 to 8
 * and larger connection numbers differently. The cache holds until CVResetClientState clears it;
 * the character helpers at the end do not use it.
 */
#include "corvanet/core_channel.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "corvanet/connections.h"
#include "corvanet/paths.h"

namespace ql::corvanet {
namespace {

// `detected` means that detection has begun, not that it is complete: while Detect is still
// probing, the other fields may hold only part of the answer.
struct ClientState {
  bool detected = false;
  net::FarPointer requesterEntry{};
  unsigned requesterFlags = 0;
  int kind = kCvClientNone;
};

ClientState& State() {
  static ClientState state;
  return state;
}

// The library's data segment, for calls that do not keep the record's DS.
std::array<std::uint8_t, 16>& LibraryData() {
  static std::array<std::uint8_t, 16> data{};
  return data;
}
std::uint16_t LibraryDataSegment() {
  static auto* segment = new net::FarSegment(LibraryData());  // reachable for the whole run
  return segment->Segment();
}
// The ES a caller had when it made a call without keeping the record's ES.
constexpr std::uint16_t kCurrentEs = 0;

// Probes the requester first, because the kind given to a shell depends on whether the requester
// answered its version call. Without a station number the kind stays kCvClientNone, though the
// requester flags may still be set.
void Detect() {
  ClientState& s = State();
  if (s.detected) return;
  s = ClientState();
  // Set before any probe: CVCallRequester calls Detect when the entry point is null, and this flag
  // stops the two from calling each other without end.
  s.detected = true;
  CVRegisters r;
  r.ax = 0x7A20;
  r.bx = 0;
  net::Interrupt(0x2F, r);
  if (r.ax == 0) {
    s.requesterEntry = net::EsBx(r);
    s.requesterFlags = kCvRequesterPresent;
    CVRegisters version;
    if (CVCallRequester(0, version, 1, 64) == 0) s.requesterFlags |= kCvRequesterAnswered;
  }
  CVRegisters station;
  station.ax = 0xDC00;
  station.cx = 0;
  net::Interrupt(0x21, station);
  if (station.cx != 0 && !(station.flags & net::kCarryFlag))
    s.kind = (s.requesterFlags & kCvRequesterAnswered) ? kCvClientRequesterShell : kCvClientShell;
}

// Overwrites ES and DS unless the matching control bit is set, so a caller that passes a buffer in
// either one has to set its bit.
void PrepareSegments(unsigned control, CVRegisters& r) {
  if (!(control & kCvKeepEs)) r.es = kCurrentEs;
  if (!(control & kCvKeepDs)) r.ds = LibraryDataSegment();
}

std::size_t TotalLength(std::span<const CVFragment> fragments) {
  std::size_t total = 0;
  for (const CVFragment& f : fragments) total += f.length;
  return total;
}

// Fills the fragments in order until the data runs out: 10 bytes into fragments of 4 and 8 give 4
// and 6. Later fragments keep their contents. `at` cannot pass `length`, so the subtraction does
// not wrap.
void Scatter(const std::uint8_t* data, std::size_t length, std::span<const CVFragment> fragments) {
  std::size_t at = 0;
  for (const CVFragment& f : fragments) {
    const std::size_t n = std::min<std::size_t>(f.length, length - at);
    std::copy_n(data + at, n, f.data);
    at += n;
  }
}

}  // namespace

int CVFindRequester() {
  Detect();
  const ClientState& s = State();
  return s.kind != kCvClientNone || s.requesterFlags != 0 ? 0 : kCvNoClient;
}

int CVClientKind() {
  Detect();
  return State().kind;
}

unsigned CVRequesterFlags() {
  Detect();
  return State().requesterFlags;
}

bool CVUsesRequester() {
  Detect();
  const ClientState& s = State();
  return (s.requesterFlags & kCvRequesterPresent) && s.kind != kCvClientShell;
}

void CVResetClientState() { State() = ClientState(); }

// Failure is read from the carry flag, with the code in AX; a code of zero becomes -1 so that it
// cannot pass for success. A refusal reported in AL with carry clear still returns 0 here, so
// callers of such functions check AL themselves.
int CVCallShell(unsigned control, CVRegisters& registers) {
  Detect();
  if (State().kind == kCvClientNone && State().requesterFlags == 0 && !(control & kCvAlwaysCall))
    return kCvNoClient;
  PrepareSegments(control, registers);
  registers.flags = 0;
  net::Interrupt(0x21, registers);
  if (!(registers.flags & net::kCarryFlag)) return 0;
  return registers.ax == 0 ? -1 : registers.ax;
}

int CVCallRequester(unsigned control, CVRegisters& registers, int function, int module) {
  // Detection calls the requester itself, before its state is complete.
  const ClientState& s = State();
  if (s.requesterEntry.IsNull()) {
    if (s.detected) return kCvNoClient;
    Detect();
    if (State().requesterEntry.IsNull()) return kCvNoClient;
  }
  PrepareSegments(control, registers);
  const std::uint16_t stack[] = {static_cast<std::uint16_t>(function), static_cast<std::uint16_t>(module), 0};
  if (!net::CallFar(State().requesterEntry, registers, stack)) return kCvNoClient;
  return registers.ax;
}

// Client, connection and lengths are checked before the request is sent, and the reply fragments
// are written only on success. Connections above 8 use the requester's fragment lists; 0 to 8 use
// the shell, which takes one contiguous buffer.
int CVSendCoreRequest(int connection, int function, std::span<const CVFragment> request,
                      std::span<const CVFragment> reply, std::size_t* received) {
  if (received != nullptr) *received = 0;
  if (CVFindRequester() != 0) return kCvNoClient;
  if (connection != 0 && !CVIsConnectionInUse(connection)) return kCvNotInUse;
  const std::size_t requestLength = TotalLength(request);
  const std::size_t replyLength = TotalLength(reply);
  // The request limit also guards `joined` below, which has the same size and is filled without
  // another check.
  if (requestLength > kCvMaxCoreData || replyLength > kCvMaxCoreData) return kCvBadParameter;
  std::array<std::uint8_t, kCvMaxCoreData> replyBuffer{};
  std::size_t got = 0;

  if (connection > 8) {
    // The requester takes fragment lists: six bytes each, far pointer and length.
    std::vector<std::unique_ptr<net::FarSegment>> pieces;
    std::vector<std::uint8_t> requestList(request.size() * 6);
    for (std::size_t i = 0; i < request.size(); ++i) {
      pieces.push_back(std::make_unique<net::FarSegment>(std::span(request[i].data, request[i].length)));
      net::PutFarPointer(requestList.data() + i * 6, pieces.back()->At(0));
      requestList[i * 6 + 4] = static_cast<std::uint8_t>(request[i].length);
      requestList[i * 6 + 5] = static_cast<std::uint8_t>(request[i].length >> 8);
    }
    net::FarSegment replySegment(std::span(replyBuffer.data(), replyLength));
    std::uint8_t replyList[6];
    net::PutFarPointer(replyList, replySegment.At(0));
    replyList[4] = static_cast<std::uint8_t>(replyLength);
    replyList[5] = static_cast<std::uint8_t>(replyLength >> 8);
    net::FarSegment requestListSegment(requestList);
    net::FarSegment replyListSegment(replyList);
    CVRegisters r;
    r.ax = static_cast<std::uint16_t>(function);
    r.bx = static_cast<std::uint16_t>(request.size());
    r.cx = static_cast<std::uint16_t>(connection);
    r.dx = 1;
    r.ds = requestListSegment.Segment();
    r.si = 0;
    r.es = replyListSegment.Segment();
    r.di = 0;
    const int result = CVCallRequester(kCvKeepDs | kCvKeepEs, r, 6, 32);
    if (result != 0) return result;
    got = std::min<std::size_t>(r.cx, replyLength);
  } else {
    CVRegisters preferred;
    preferred.ax = 0xF000;
    preferred.dx = static_cast<std::uint16_t>(connection);
    // The request record below has no place for a connection number, so the slot is made the
    // preferred one first.
    CVCallShell(0, preferred);
    std::array<std::uint8_t, kCvMaxCoreData> joined{};
    std::span<std::uint8_t> whole;
    if (request.size() == 1) {
      whole = std::span(request[0].data, request[0].length);
    } else {
      std::size_t at = 0;
      for (const CVFragment& f : request) {
        std::copy_n(f.data, f.length, joined.data() + at);
        at += f.length;
      }
      whole = std::span(joined.data(), at);
    }
    net::FarSegment requestSegment(whole);
    net::FarSegment replySegment(std::span(replyBuffer.data(), replyBuffer.size()));
    CVRegisters r;
    r.ds = requestSegment.Segment();
    r.si = 0;
    r.cx = static_cast<std::uint16_t>(whole.size());
    r.es = replySegment.Segment();
    r.di = 0;
    r.dx = static_cast<std::uint16_t>(replyLength);
    // The mask keeps the function number in AL, clear of the call number in AH: function 22 (16h)
    // gives F216h.
    r.ax = static_cast<std::uint16_t>(0xF200 + (function & 0xFF));
    const int result = CVCallShell(kCvKeepDs | kCvKeepEs, r);
    if (result != 0) return result;
    if (net::Low(r.ax) != 0) return ServerCode(net::Low(r.ax));
    got = std::min<std::size_t>(r.cx, replyLength);
  }
  Scatter(replyBuffer.data(), got, reply);
  if (received != nullptr) *received = got;
  return 0;
}

// The shell answers the table's address in ES:SI and no length is read from it, so `size` has to
// match the table asked for.
std::span<std::uint8_t> CVShellTable(int table, std::size_t size) {
  CVRegisters r;
  r.ax = static_cast<std::uint16_t>(0xEF00 + table);
  if (CVCallShell(0, r) != 0) return {};
  return net::ResolveFar(net::EsSi(r), size);
}

int CVGetConnectionHandle(std::string_view serverName) {
  if (CVFindRequester() != 0) return kCvNoClient;
  // A table entry has room for 47 characters and a terminator; this check also keeps the
  // terminator's index in the search below inside the entry.
  if (serverName.size() >= kCvServerNameSize) return kCvNoSuchConnection;
  if (!CVUsesRequester()) {
    const auto connections = CVShellTable(3, 8 * kCvConnectionEntrySize);
    const auto names = CVShellTable(4, 8 * kCvServerNameSize);
    if (connections.empty() || names.empty()) return kCvNoSuchConnection;
    for (int slot = 1; slot <= 8; ++slot) {
      if (connections[(slot - 1) * kCvConnectionEntrySize] != 0xFF) continue;
      const std::uint8_t* name = names.data() + (slot - 1) * kCvServerNameSize;
      // Equal over the name's length and its terminator.
      if (std::equal(serverName.begin(), serverName.end(), name) && name[serverName.size()] == 0) return slot;
    }
    return kCvNoSuchConnection;
  }
  std::vector<std::uint8_t> name(serverName.begin(), serverName.end());
  name.push_back(0);
  net::FarSegment segment(name);
  CVRegisters r;
  r.ds = segment.Segment();
  r.si = 0;
  const int result = CVCallRequester(kCvKeepDs, r, 14, 16);
  // Turned into the code that the table search gives, so that callers see one answer for an
  // unknown server on both routes.
  if (result == kCvNotInUse) return kCvNoSuchConnection;
  if (result != 0) return result;
  CVTouchConnection(r.cx);
  return r.cx;
}

// Slots 1 to 8 are read from the shell's name table, slot 3 at byte 96; other numbers, 0 included,
// go to the requester. `name` stays empty on failure.
int CVGetFileServerName(int connection, std::string& name) {
  name.clear();
  if (CVFindRequester() != 0) return kCvNoClient;
  std::array<std::uint8_t, kCvServerNameSize> buffer{};
  if (connection >= 1 && connection <= 8) {
    const auto names = CVShellTable(4, 8 * kCvServerNameSize);
    if (names.empty()) return kCvNotInUse;
    std::copy_n(names.data() + (connection - 1) * kCvServerNameSize, kCvServerNameSize, buffer.data());
    if (buffer[0] == 0) return kCvNotInUse;
  } else {
    net::FarSegment segment(buffer);
    CVRegisters r;
    r.cx = static_cast<std::uint16_t>(connection);
    r.es = segment.Segment();
    r.di = 0;
    const int result = CVCallRequester(kCvKeepEs, r, 13, 16);
    if (result != 0) return result;
  }
  buffer.back() = 0;  // a name fills at most 47 bytes and its terminator
  name.assign(reinterpret_cast<const char*>(buffer.data()));
  return 0;
}

bool CVIsConnectionInUse(int connection) {
  if (connection <= 0 || CVFindRequester() != 0) return false;
  if (connection <= 8) {
    const auto connections = CVShellTable(3, 8 * kCvConnectionEntrySize);
    return !connections.empty() && connections[(connection - 1) * kCvConnectionEntrySize] == 0xFF;
  }
  CVRegisters r;
  r.cx = static_cast<std::uint16_t>(connection);
  return CVCallRequester(0, r, 5, 16) == 0;
}

// Answers 0 when the version cannot be read. For a slot, bytes 48 and 49 of the server information
// are combined: 3 and 11 give 3000 + 110 = 3110.
int CVGetServerVersion(int connection) {
  if (connection > 8) {
    const int version = CVGetConnectionValue(connection, 8);
    return IsFailure(version) ? 0 : version;
  }
  std::uint8_t info[128];
  if (CVGetServerVersionInfo(connection, info) != 0) return 0;
  return info[48] * 1000 + info[49] * 10;
}

// Null outputs are skipped, and none is written on failure. On the requester's route the revision
// is reported as 0.
int CVGetShellVersion(int* major, int* minor, int* revision) {
  if (CVFindRequester() != 0) return kCvNoClient;
  CVRegisters r;
  int result;
  int rev = 0;
  if (CVUsesRequester()) {
    result = CVCallRequester(0, r, 1, 64);
  } else {
    std::array<std::uint8_t, 40> names{};
    net::FarSegment segment(names);
    r.ax = 0xEA01;
    r.es = segment.Segment();
    r.di = 0;
    result = CVCallShell(kCvKeepEs, r);
    rev = net::Low(r.cx);
  }
  if (result != 0) return result;
  if (major) *major = net::High(r.bx);
  if (minor) *minor = net::Low(r.bx);
  if (revision) *revision = rev;
  return 0;
}

int CVGetDirectoryPath(int connection, int directoryHandle, std::string& path) {
  path.clear();
  std::uint8_t request[] = {0x00, 0x02, 0x01, static_cast<std::uint8_t>(directoryHandle)};
  std::uint8_t reply[256] = {};
  const CVFragment requestFragments[] = {{request, sizeof request}};
  const CVFragment replyFragments[] = {{reply, sizeof reply}};
  std::size_t received = 0;
  const int result = CVSendCoreRequest(connection, 22, requestFragments, replyFragments, &received);
  if (result != 0) return result;
  // The first reply byte is the path's length and has to fit in what follows it: at most 9 when 10
  // bytes arrived. Zero is tested first because the unsigned subtraction would wrap.
  if (received == 0 || reply[0] > received - 1) return kCvMalformedReply;
  path.assign(reinterpret_cast<const char*>(reply + 1), reply[0]);
  return CVNormalisePath(&path);
}

// Does nothing for shell slots and drops the requester's answer, so a failure here does not reach
// the caller.
void CVTouchConnection(int connection) {
  if (connection <= 8) return;
  CVRegisters r;
  r.cx = static_cast<std::uint16_t>(connection);
  CVCallRequester(0, r, 12, 50);
}

// ---- Characters --------------------------------------------------------------------------

namespace {
struct LeadRange {
  std::uint8_t first, last;
};
// Up to two ranges of double-byte lead bytes; none while the system runs a single-byte code
// page, as this one does.
constexpr std::array<LeadRange, 2> kLeadRanges{};
// This count, not the array's size, has to bound the search: the unfilled ranges are zero and
// would match byte 0.
constexpr std::size_t kLeadRangeCount = 0;
}  // namespace

int CVCharWidth(std::uint8_t byte) {
  for (std::size_t i = 0; i < kLeadRangeCount; ++i)
    if (byte >= kLeadRanges[i].first && byte <= kLeadRanges[i].last) return 2;
  return 1;
}

bool CVHasLeadBytes() { return kLeadRangeCount != 0; }

// Gives the start of the character that covers `position`. With one-byte characters that is
// `position` itself, limited to the text's size.
std::size_t CVFindCharStart(std::string_view text, std::size_t position) {
  // Walk from the start, so that a trail byte that looks like a lead byte is not taken for one.
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t next = at + CVCharWidth(static_cast<std::uint8_t>(text[at]));
    if (next > position) return at;
    at = next;
  }
  return std::min(position, text.size());
}

std::size_t CVPrevChar(std::string_view text, std::size_t position) {
  const std::size_t start = CVFindCharStart(text, position);
  return start == 0 ? 0 : CVFindCharStart(text, start - 1);
}

std::size_t CVMapWildcardChars(std::string& name) {
  for (char& c : name) {
    // Without the cast, AAh would be negative where char is signed and match no case.
    switch (static_cast<std::uint8_t>(c)) {
      case 0xAA: c = 0x12; break;
      case 0xAE: c = 0x11; break;
      case 0xBF: c = 0x10; break;
      default: break;
    }
  }
  return name.size();
}

}  // namespace ql::corvanet
