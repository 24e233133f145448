/*
 * Builds bindery requests as lists of fragments and sends them as core request 23. Each call
 * checks the name lengths, writes a six-byte head with PutHead, adds the names and any extra bytes
 * as further fragments and passes them to SendBindery, which also checks the size of the reply.
 * Calls that read collect the reply in local buffers and copy it out on success. The path function
 * at the end is separate and works on text alone.
 */
#include "corvanet/bindery.h"

#include <algorithm>
#include <vector>

#include "corvanet/core_channel.h"

namespace ql::corvanet {
namespace {

// The cast drops const to suit the fragment's pointer. The text isn't copied, so it must stay
// alive until the request has been sent.
std::uint8_t* Bytes(std::string_view text) {
  return reinterpret_cast<std::uint8_t*>(const_cast<char*>(text.data()));
}

// Sends a bindery request made of fragments; a reply shorter than its layout is a failure.
int SendBindery(int connection, std::span<const CVFragment> request, std::span<const CVFragment> reply) {
  // The layouts have a fixed size, so the sum of the fragments is the exact reply length. A call
  // without reply fragments expects 0 bytes.
  std::size_t expected = 0;
  for (const CVFragment& f : reply) expected += f.length;
  std::size_t received = 0;
  const int result = CVSendCoreRequest(connection, 23, request, reply, &received);
  if (result != 0) return result;
  return received == expected ? 0 : kCvMalformedReply;
}

// Passing this check also guarantees that the lengths fit the single length bytes and the 16-bit
// fragment lengths they are cast to later.
bool NamesFit(std::string_view object, std::string_view property = {}) {
  return object.size() <= kCvMaxObjectName && property.size() <= kCvMaxPropertyName;
}

// [u16 length, high byte first][subfunction][object type][name length]
void PutHead(std::uint8_t* head, std::size_t length, std::uint8_t subfunction, std::uint16_t type,
             std::size_t nameLength) {
  // The length counts what follows its own two bytes: the other four head bytes, the names and any
  // further data.
  head[0] = static_cast<std::uint8_t>(length >> 8);
  head[1] = static_cast<std::uint8_t>(length);
  head[2] = subfunction;
  head[3] = static_cast<std::uint8_t>(type);  // stored form: its first byte is the high one
  head[4] = static_cast<std::uint8_t>(type >> 8);
  head[5] = static_cast<std::uint8_t>(nameLength);
}

}  // namespace

int CVGetObjectId(int connection, std::string_view objectName, std::uint16_t objectType,
                  std::uint8_t* objectId) {
  // Clearing comes before the name check, so a refused name leaves a zero id as well.
  std::fill_n(objectId, 4, 0);
  if (!NamesFit(objectName)) return kCvBadParameter;
  std::uint8_t head[6];
  // The 4 stands for the subfunction, two type bytes and the name length; "JOE" gives 3 + 4 = 7.
  PutHead(head, objectName.size() + 4, 53, objectType, objectName.size());
  std::uint8_t id[4], type[2], name[48];
  const CVFragment request[] = {{head, 6}, {Bytes(objectName), static_cast<std::uint16_t>(objectName.size())}};
  // The type and name are not handed on, but they must be received to make up the 54 bytes of the
  // layout.
  const CVFragment reply[] = {{id, 4}, {type, 2}, {name, 48}};
  const int result = SendBindery(connection, request, reply);
  if (result == 0) std::copy_n(id, 4, objectId);
  return result;
}

int CVCreateProperty(int connection, std::string_view objectName, std::uint16_t objectType,
                     std::string_view propertyName, std::uint8_t flags, std::uint8_t security) {
  if (!NamesFit(objectName, propertyName)) return kCvBadParameter;
  std::uint8_t head[6];
  // The 7 is four head bytes plus the three in middle. An object name of 3 and a property name of
  // 8 give 18.
  PutHead(head, objectName.size() + propertyName.size() + 7, 57, objectType, objectName.size());
  std::uint8_t middle[] = {flags, security, static_cast<std::uint8_t>(propertyName.size())};
  const CVFragment request[] = {{head, 6},
                                {Bytes(objectName), static_cast<std::uint16_t>(objectName.size())},
                                {middle, 3},
                                {Bytes(propertyName), static_cast<std::uint16_t>(propertyName.size())}};
  return SendBindery(connection, request, {});
}

int CVReadPropertyValue(int connection, std::string_view objectName, std::uint16_t objectType,
                        std::string_view propertyName, int segment, std::uint8_t* value,
                        std::uint8_t* moreSegments, std::uint8_t* propertyFlags) {
  std::fill_n(value, 4, 0);
  if (!NamesFit(objectName, propertyName)) return kCvBadParameter;
  std::uint8_t head[6];
  // Here middle has two bytes, so the fixed part is 4 + 2 = 6.
  PutHead(head, objectName.size() + propertyName.size() + 6, 61, objectType, objectName.size());
  std::uint8_t middle[] = {static_cast<std::uint8_t>(segment), static_cast<std::uint8_t>(propertyName.size())};
  // The segment arrives in a local buffer, so a failed or short reply doesn't overwrite the
  // caller's data beyond the 4 cleared bytes.
  std::uint8_t segmentValue[kCvSegmentSize], more = 0, flags = 0;
  const CVFragment request[] = {{head, 6},
                                {Bytes(objectName), static_cast<std::uint16_t>(objectName.size())},
                                {middle, 2},
                                {Bytes(propertyName), static_cast<std::uint16_t>(propertyName.size())}};
  const CVFragment reply[] = {{segmentValue, kCvSegmentSize}, {&more, 1}, {&flags, 1}};
  const int result = SendBindery(connection, request, reply);
  if (result != 0) return result;
  // The caller's buffer must hold a whole segment of 128 bytes, however short the value is.
  std::copy_n(segmentValue, kCvSegmentSize, value);
  if (moreSegments) *moreSegments = more;
  if (propertyFlags) *propertyFlags = flags;
  return 0;
}

int CVWritePropertyValue(int connection, std::string_view objectName, std::uint16_t objectType,
                         std::string_view propertyName, int segment, const std::uint8_t* value,
                         std::uint8_t moreSegments) {
  if (!NamesFit(objectName, propertyName)) return kCvBadParameter;
  std::uint8_t head[6];
  // The fixed part is 4 head bytes, 3 in middle and the 128-byte segment, together 135.
  PutHead(head, objectName.size() + propertyName.size() + 135, 62, objectType, objectName.size());
  std::uint8_t middle[] = {static_cast<std::uint8_t>(segment), moreSegments,
                           static_cast<std::uint8_t>(propertyName.size())};
  std::uint8_t segmentValue[kCvSegmentSize];
  // A full segment is read from value, so the caller must supply 128 bytes and pad a shorter
  // value. The copy gives the fragment a buffer that isn't const.
  std::copy_n(value, kCvSegmentSize, segmentValue);
  const CVFragment request[] = {{head, 6},
                                {Bytes(objectName), static_cast<std::uint16_t>(objectName.size())},
                                {middle, 3},
                                {Bytes(propertyName), static_cast<std::uint16_t>(propertyName.size())},
                                {segmentValue, kCvSegmentSize}};
  return SendBindery(connection, request, {});
}

std::string_view CVStripServerOffPath(std::string_view path, std::string* server) {
  if (server) server->clear();
  std::size_t colon = std::string_view::npos, separator = std::string_view::npos;
  // Stepping by character width keeps the second byte of a double-byte character from being taken
  // for a separator.
  for (std::size_t at = 0; at < path.size(); at += CVCharWidth(static_cast<std::uint8_t>(path[at]))) {
    const char c = path[at];
    if (c == ':' && colon == std::string_view::npos) colon = at;
    if ((c == ':' || c == '/' || c == '\\') && separator == std::string_view::npos) separator = at;
  }
  // A server part needs a slash or backslash before the first colon. "SYS:PUBLIC" has its first
  // separator at the colon and "DIR/FILE" has no colon, so both come back whole.
  if (colon == std::string_view::npos || separator == colon) return path;
  // For "SERVER/VOL:PATH" the separator is at 6 and the colon at 10. The returned part is a view
  // into the caller's path and lives no longer than that text.
  if (server) server->assign(path.substr(0, separator));
  return path.substr(separator + 1);
}

}  // namespace ql::corvanet
