/*
 * Lists connections, reads and sets the primary one, and asks servers about users, time and
 * version. Much of the code has two paths, chosen by CVUsesRequester or by the connection number:
 * the DOS shell with its table of eight slots, or the requester called through registers.
 * Questions to a server go through SendFixed, which insists on a reply of the exact length.
 * Results that are numbers share the return value with failure codes, so callers must test for
 * failure before using them.
 */
#include "corvanet/connections.h"

#include <algorithm>
#include <array>

#include "corvanet/core_channel.h"
#include "corvanet/drives.h"

namespace ql::corvanet {
namespace {

// Offsets of the 16-bit words that arrive high byte first in the version reply.
// CVGetServerVersionInfo swaps them, and CVGetServerInfoFields reads them after the swap.
constexpr std::size_t kInfoWordOffsets[] = {50, 52, 54, 59};

// Adds up the reply fragments and treats a different received length as malformed, so callers can
// use the fields without checking for a partial reply.
int SendFixed(int connection, int function, std::span<const CVFragment> request, std::span<const CVFragment> reply) {
  std::size_t expected = 0;
  for (const CVFragment& f : reply) expected += f.length;
  std::size_t received = 0;
  const int result = CVSendCoreRequest(connection, function, request, reply, &received);
  if (result != 0) return result;
  return received == expected ? 0 : kCvMalformedReply;
}

}  // namespace

int CVGetConnectionInformation(int connection, std::uint32_t connectionNumber, std::string* objectName,
                               std::uint16_t* objectType, std::uint8_t* objectId, std::uint8_t* loginTime) {
  std::uint8_t id[4] = {}, type[2] = {}, name[48] = {}, time[7] = {}, spare = 0;
  const int version = CVGetServerVersion(connection);
  std::uint8_t request[7];
  std::uint16_t requestLength;
  // Versions 2000 to 3109 take the older request with a one-byte connection number, which carries
  // just the low 8 bits. Other values use the longer form.
  if (version > 3109 || version < 2000) {
    // The first two bytes are the length of the rest, high byte first: 5 for the subfunction and a
    // four-byte number. The number itself goes low byte first.
    const std::uint8_t head[] = {0x00, 0x05, 0x1C, static_cast<std::uint8_t>(connectionNumber),
                                 static_cast<std::uint8_t>(connectionNumber >> 8),
                                 static_cast<std::uint8_t>(connectionNumber >> 16),
                                 static_cast<std::uint8_t>(connectionNumber >> 24)};
    std::copy_n(head, 7, request);
    requestLength = 7;
  } else {
    const std::uint8_t head[] = {0x00, 0x02, 0x16, static_cast<std::uint8_t>(connectionNumber)};
    std::copy_n(head, 4, request);
    requestLength = 4;
  }
  const CVFragment requestFragments[] = {{request, requestLength}};
  const CVFragment reply[] = {{id, 4}, {type, 2}, {name, 48}, {time, 7}, {&spare, 1}};
  const int result = SendFixed(connection, 23, requestFragments, reply);
  // A failed call may have filled part of the buffers, so they are cleared and the outputs below
  // receive empty values.
  if (result != 0) std::fill_n(id, 4, 0), std::fill_n(type, 2, 0), std::fill_n(name, 48, 0), std::fill_n(time, 7, 0);
  name[47] = 0;
  if (objectName) objectName->assign(reinterpret_cast<const char*>(name));
  // Low byte first keeps the stored form of the type: bytes 00 01 give 0x0100, the value of
  // kCvTypeUser.
  if (objectType) *objectType = static_cast<std::uint16_t>(type[0] | type[1] << 8);
  if (objectId) std::copy_n(id, 4, objectId);
  if (loginTime) std::copy_n(time, 7, loginTime);
  return result;
}

int CVListConnections(std::span<int> list, int* count) {
  if (count) *count = 0;
  if (list.empty()) return kCvBadParameter;
  if (CVFindRequester() != 0) return kCvNoClient;
  int stored = 0;
  int result = 0;
  // Returns false once the list is full and records the error; the ids stored up to then stay
  // valid.
  const auto add = [&](int id) {
    if (stored == static_cast<int>(list.size())) {
      result = kCvListTooSmall;
      return false;
    }
    list[static_cast<std::size_t>(stored++)] = id;
    return true;
  };
  if (!CVUsesRequester()) {
    const auto table = CVShellTable(3, 8 * kCvConnectionEntrySize);
    for (int slot = 1; slot <= 8 && !table.empty(); ++slot) {
      // A first byte of 0xFF marks a slot in use, and the slot number from 1 to 8 is itself the
      // connection id.
      if (table[(slot - 1) * kCvConnectionEntrySize] == 0xFF && !add(slot)) break;
    }
  } else {
    CVRegisters number;
    // The answer in cx is the upper limit for the index loop below.
    if (const int code = CVCallRequester(0, number, 15, 16); code != 0) return code;
    for (int index = 1; index <= number.cx; ++index) {
      CVRegisters r;
      r.bx = static_cast<std::uint16_t>(index);
      const int code = CVCallRequester(0, r, 10, 16);
      // An index not in use ends the listing normally, whereas other codes are reported to the
      // caller.
      if (code == kCvNotInUse) break;
      if (code != 0) {
        result = code;
        break;
      }
      if (!add(r.cx)) break;
    }
  }
  // The count is set after an error in the loop too, so a caller can use a partial list.
  if (count) *count = stored;
  return result;
}

int CVGetConnectionNumber(int connection) {
  // Numbers from 1 to 8 are shell slots and are looked up in the shell's table; 0 and those above
  // 8 are asked of the requester.
  if (connection == 0 || connection > 8) return CVGetConnectionValue(connection, 13);
  const auto table = CVShellTable(3, 8 * kCvConnectionEntrySize);
  if (table.empty()) return kCvNoClient;
  const std::uint8_t* entry = table.data() + (connection - 1) * kCvConnectionEntrySize;
  if (entry[0] != 0xFF) return kCvRefused;
  // From version 3110 the number takes two bytes, low byte first: 0x2C and 0x01 give 300. Older
  // entries hold it in one byte at another place.
  if (CVGetServerVersion(connection) < 3110) return entry[23];
  return entry[27] | entry[28] << 8;
}

int CVGetDefaultConnectionID() {
  if (CVFindRequester() != 0) return kCvNoClient;
  CVDriveStatus status;
  // The order of choice is the connection of the drive asked for here, then the primary one, then
  // the first in the list.
  if (CVGetDriveStatus(0, 0, &status) == 0 && (status.flags & kCvDriveCorvanet)) return status.connection;
  const int primary = CVGetPrimaryConnectionID();
  if (!IsFailure(primary)) return primary;
  std::array<int, 1> first{};
  int count = 0;
  // The one-element list reports kCvListTooSmall when there are more connections. That is
  // expected, so the count decides and the result is ignored.
  CVListConnections(first, &count);
  return count > 0 ? first[0] : kCvNoSuchConnection;
}

int CVGetPrimaryConnectionID() {
  if (CVFindRequester() != 0) return kCvNoClient;
  CVRegisters r;
  int id;
  if (CVUsesRequester()) {
    r.bx = 1;
    if (const int code = CVCallRequester(0, r, 4, 67); code != 0) return code;
    id = r.cx;
  } else {
    r.ax = 0xF005;
    if (const int code = CVCallShell(0, r); code != 0) return code;
    id = net::Low(r.ax);
  }
  // Zero is the answer for no primary connection and must not be returned as an id.
  if (id == 0) return kCvNoPrimary;
  CVTouchConnection(id);
  return id;
}

int CVSetPrimaryConnectionID(int connection) {
  if (CVFindRequester() != 0) return kCvNoClient;
  CVRegisters r;
  if (CVUsesRequester()) {
    r.bx = 2;
    r.cx = static_cast<std::uint16_t>(connection);
    return CVCallRequester(0, r, 4, 67);
  }
  r.ax = 0xF004;
  r.dx = static_cast<std::uint16_t>(connection);
  if (const int code = CVCallShell(0, r); code != 0) return code;
  // The shell answers in the low byte of ax, where zero means success; other values are turned
  // into a failure code.
  return net::Low(r.ax) == 0 ? 0 : ServerCode(net::Low(r.ax));
}

int CVGetConnectionValue(int connection, int item, std::uint8_t* buffer) {
  // Slots 1 to 8 belong to the DOS shell, which keeps no such values.
  if (connection >= 1 && connection <= 8) return kCvShellSlot;
  // Unknown items are turned away before any register is loaded. The items from 0x8000 up get
  // their own handling below.
  switch (item) {
    case 1: case 3: case 4: case 8: case 13: case 15: case 0x8000: case 0x8001: case 0x8002: break;
    default: return kCvBadParameter;
  }
  CVRegisters r;
  r.cx = static_cast<std::uint16_t>(connection);
  if (item == 0x8000) {
    if (const int code = CVCallRequester(0, r, 16, 16); code != 0) return code;
    return r.dx;
  }
  if (item == 0x8002) {
    std::string name;
    const int code = CVGetFileServerName(connection, name);
    if (code == 0 && buffer != nullptr) {
      // The buffer must hold kCvServerNameSize bytes. The clearing supplies the zero behind a
      // shorter name, since the copy adds none.
      std::fill_n(buffer, kCvServerNameSize, 0);
      std::copy(name.begin(), name.end(), buffer);
    }
    return code;
  }
  std::array<std::uint8_t, 12> value{};
  // The segment makes value reachable through es:di, so it has to exist until the call has
  // returned.
  net::FarSegment segment(value);
  // Item 0x8001 is requested as 17; the others go out under their own number.
  r.bx = net::Pair(static_cast<std::uint8_t>(item == 0x8001 ? 17 : item), 0);
  r.es = segment.Segment();
  r.di = 0;
  if (const int code = CVCallRequester(kCvKeepEs, r, 7, 16); code != 0) return code;
  switch (item) {
    case 3: case 4: return value[0];
    // Turns major and minor into one number: 3 and 11 give 3110, the scale used by the version
    // comparisons in this code.
    case 8: return value[0] * 1000 + value[1] * 10;
    case 0x8001:
      if (buffer != nullptr) std::copy_n(value.data(), 12, buffer);
      return 0;
    // The remaining items are 16-bit values with the low byte first.
    default: return value[0] | value[1] << 8;
  }
}

int CVGetFileServerDateAndTime(int connection, std::uint8_t* dateTime) {
  std::uint8_t reply[7] = {};
  const CVFragment replyFragments[] = {{reply, 7}};
  const int result = SendFixed(connection, 20, {}, replyFragments);
  std::copy_n(reply, 7, dateTime);
  // The reply may be partly filled after a failure, so the seven bytes are cleared and no half
  // date gets out.
  if (result != 0) std::fill_n(dateTime, 7, 0);
  return result;
}

int CVGetServerVersionInfo(int connection, std::uint8_t* info) {
  std::uint8_t request[] = {0x00, 0x01, 0x11};
  const CVFragment requestFragments[] = {{request, 3}};
  // The reply goes straight into the caller's buffer, which must hold 128 bytes; on failure it is
  // cleared again.
  const CVFragment reply[] = {{info, 128}};
  const int result = SendFixed(connection, 23, requestFragments, reply);
  if (result != 0) {
    std::fill_n(info, 128, 0);
    return result;
  }
  for (std::size_t at : kInfoWordOffsets) std::swap(info[at], info[at + 1]);
  return 0;
}

int CVGetServerInfoFields(int connection, CVServerInfoFields& fields) {
  std::uint8_t info[128];
  const int result = CVGetServerVersionInfo(connection, info);
  // The reset comes before the check, so a failure leaves default fields and no values from an
  // earlier call.
  fields = CVServerInfoFields();
  if (result != 0) return result;
  // Ends the name within its bytes before it is read as a zero-terminated text.
  info[47] = 0;
  fields.name.assign(reinterpret_cast<const char*>(info));
  fields.major = info[48];
  fields.minor = info[49];
  fields.revision = info[56];
  // The words were swapped on receipt, so they are joined low byte first: 01 F4 arrives, becomes
  // F4 01 and gives 500.
  for (std::size_t i = 0; i < 4; ++i)
    fields.words[i] = static_cast<std::uint16_t>(info[kInfoWordOffsets[i]] | info[kInfoWordOffsets[i] + 1] << 8);
  fields.levels[0] = info[57];
  fields.levels[1] = info[58];
  return 0;
}

}  // namespace ql::corvanet
