/*
 * Answers core request packets from the bindery and keeps one state record per client connection.
 * OnPacket finds or opens the connection, repeats the stored answer for a retry, and otherwise
 * passes the request to Request, which hands it on to Directory or BinderyRequest. The resulting
 * completion and bytes are stored for retries, then altered if misbehaviour applies, then sent by
 * SendReply. A client must open a connection first and fetch a key before each login; the login
 * recorded on the connection then decides what it may read and write.
 */
#include "tools/qlfileserver/core_service.h"

#include <algorithm>
#include <filesystem>

#include "platform/clock/clock.h"
#include "platform/net/client_links.h"
#include "platform/net/core_wire.h"
#include "platform/net/ipx_station.h"
#include "platform/net/login_cipher.h"

namespace ql::tools {
namespace {

// Completion bytes of this server.
constexpr std::uint8_t kOk = 0x00;
constexpr std::uint8_t kPropertyExists = 0xED;
constexpr std::uint8_t kNoSuchSegment = 0xEC;
constexpr std::uint8_t kNoWriteRight = 0xF8;
// Also the answer to a function number that Request does not handle.
constexpr std::uint8_t kNoSuchProperty = 0xFB;
constexpr std::uint8_t kNoSuchObject = 0xFC;
constexpr std::uint8_t kBadHandle = 0x9B;
constexpr std::uint8_t kInvalidPath = 0x9C;
constexpr std::uint8_t kNoSuchVolume = 0x98;
// The general refusal: malformed requests, unknown subfunctions, a failed password check, an
// unknown connection or no free handle.
constexpr std::uint8_t kFailure = 0xFF;

// Reads the fields of a request without running past its end.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool Byte(std::uint8_t& v) {
    if (at_ + 1 > bytes_.size()) return ok_ = false;
    v = bytes_[at_++];
    return true;
  }
  // Gives a view into the request, not a copy, so it is usable only while the packet's bytes are.
  bool Bytes(std::size_t n, std::span<const std::uint8_t>& v) {
    if (at_ + n > bytes_.size()) return ok_ = false;
    v = bytes_.subspan(at_, n);
    at_ += n;
    return true;
  }
  bool Word(std::uint16_t& v) {  // high byte first
    std::span<const std::uint8_t> b;
    if (!Bytes(2, b)) return false;
    v = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
    return true;
  }
  // A length byte and then that many characters: 03 61 62 63 gives "ABC". Upper case matches the
  // way the fixture's names are stored.
  bool Name(std::string& v) {
    std::uint8_t n = 0;
    std::span<const std::uint8_t> b;
    if (!Byte(n) || !Bytes(n, b)) return false;
    v = net::UpperCase(std::string(b.begin(), b.end()));
    return true;
  }
  // A failed read stays remembered in ok_, so this is false after one even if the position happens
  // to be at the end. Callers use it to refuse requests with extra bytes.
  bool AtEnd() const { return ok_ && at_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

std::string Hex(std::span<const std::uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// The directory below a host folder whose components match `parts` without regard to case.
bool FindDirectory(std::filesystem::path at, const std::vector<std::string>& parts) {
  std::error_code error;
  // Each folder is listed and its entries compared, because the host's file system may tell upper
  // from lower case. Only the entry's name is folded here, so `parts` must already be upper case.
  // The first match is taken.
  for (const std::string& part : parts) {
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(at, error)) {
      if (entry.is_directory(error) && net::UpperCase(entry.path().filename().string()) == part) {
        at = entry.path();
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  // With no parts this tests the host folder itself, which is how a volume's root is checked.
  return std::filesystem::is_directory(at, error);
}

}  // namespace

CoreService::CoreService(Bindery bindery, net::IpxAddress self, Misbehaviour misbehaviour, std::FILE* log)
    : bindery_(std::move(bindery)), self_(self), misbehaviour_(misbehaviour), log_(log) {
  BinderyObject* server = bindery_.Find(bindery_.serverName, 4);
  // A fixture without an object for the server itself gets one of type 4 with no password. The
  // pointer is taken after the insertion, which may move the objects.
  if (server == nullptr) {
    bindery_.objects.push_back({bindery_.serverName, 4, {0, 0, 0, 1}, false, {}, 0, {}});
    server = &bindery_.objects.back();
  }
  // The low four bits of security 0x40 are zero, so BinderyRequest lets clients read this address
  // before they log in.
  BinderyProperty address{"NET_ADDRESS", 0, 0x40, {{}}};
  self_.ToBytes(address.segments[0].data());
  server->properties.push_back(address);
}

void CoreService::Log(std::uint8_t kind, std::uint8_t function, std::span<const std::uint8_t> bytes) {
  if (log_ == nullptr) return;
  std::fprintf(log_, "%u %u %s\n", kind, function, Hex(bytes).c_str());
  // Flushed per line so that the log can be followed while the server is running.
  std::fflush(log_);
}

void CoreService::SendReply(const net::IpxAddress& to, std::uint8_t kind, std::uint8_t sequence,
                            std::uint16_t connection, const Reply& reply) {
  std::vector<std::uint8_t> packet(net::kIpxHeaderSize + net::kCoreReplyHeader + reply.second.size());
  net::WriteIpxHeader(packet.data(), packet.size(), net::kPacketTypeCore, to, self_);
  std::uint8_t* data = packet.data() + net::kIpxHeaderSize;
  data[0] = static_cast<std::uint8_t>(kind | net::core_kind::kReply);
  data[1] = sequence;
  // The connection number goes low byte first, as OnPacket reads it: 0x0102 is sent as 02 01.
  data[2] = static_cast<std::uint8_t>(connection);
  data[3] = static_cast<std::uint8_t>(connection >> 8);
  data[4] = reply.first;
  std::copy(reply.second.begin(), reply.second.end(), data + net::kCoreReplyHeader);
  net::ThisStation().Send(packet);
}

void CoreService::OnPacket(std::span<const std::uint8_t> packet) {
  // This length test has to come before the header fields are read, since data[0] to data[4] are
  // taken without further checks.
  if (packet.size() < net::kIpxHeaderSize + net::kCoreRequestHeader) return;
  if (packet[net::ipx_offset::kPacketType] != net::kPacketTypeCore) return;
  const net::IpxAddress from = net::PacketSource(packet);
  const std::span<const std::uint8_t> data = packet.subspan(net::kIpxHeaderSize);
  const std::uint8_t kind = data[0], sequence = data[1], function = data[4];
  const std::uint16_t number = static_cast<std::uint16_t>(data[2] | data[3] << 8);
  const std::span<const std::uint8_t> request = data.subspan(net::kCoreRequestHeader);

  if (kind == net::core_kind::kOpenConnection) {
    // A repeated open from the same place and sequence gets the same connection back.
    for (auto& [n, c] : connections_) {
      // lastSequence moves on when a request is run, so this normally matches only a client that
      // is still repeating its open.
      if (c.client == from && c.answered && c.lastSequence == sequence) {
        SendReply(from, kind, sequence, n, {kOk, {static_cast<std::uint8_t>(bindery_.major), static_cast<std::uint8_t>(bindery_.minor)}});
        return;
      }
    }
    Log(kind, 0, request);
    const std::uint16_t n = nextConnection_++;
    Connection& c = connections_[n];
    c.client = from;
    c.lastSequence = sequence;
    c.answered = true;
    SendReply(from, kind, sequence, n, {kOk, {static_cast<std::uint8_t>(bindery_.major), static_cast<std::uint8_t>(bindery_.minor)}});
    return;
  }
  const auto it = connections_.find(number);
  // A number is honoured only from the address that opened it; another client using it gets a
  // failure and leaves the connection unchanged.
  if (it == connections_.end() || it->second.client != from) {
    SendReply(from, kind, sequence, number, {kFailure, {}});
    return;
  }
  Connection& c = it->second;
  // Worked out before the retry test, so that a silent function stays silent for repeats as well.
  const bool misbehave = misbehaviour_.Applies(function);
  if (c.answered && c.lastSequence == sequence && kind == net::core_kind::kRequest) {
    // The answer was slow or lost: the same answer again, the request not run twice.
    if (misbehave && misbehaviour_.mode == Misbehaviour::Mode::kSilent) return;
    // lastReply holds the completion byte and then the data. It is empty only while no request has
    // been run, so a request that reuses the sequence number of the open gets kFailure.
    SendReply(from, kind, sequence, number, {c.lastReply.empty() ? kFailure : c.lastReply[0],
                                             std::vector<std::uint8_t>(c.lastReply.begin() + (c.lastReply.empty() ? 0 : 1), c.lastReply.end())});
    return;
  }
  // Retries have returned by now, so a repeated request adds no second line to the log.
  Log(kind, function, request);
  if (kind == net::core_kind::kCloseConnection) {
    SendReply(from, kind, sequence, number, {kOk, {}});
    // The login, key and directory handles go with the connection, and `c` must not be used after
    // this.
    connections_.erase(it);
    return;
  }
  if (kind == net::core_kind::kNegotiate) {
    SendReply(from, kind, sequence, number, {kOk, {}});
    return;
  }
  if (kind != net::core_kind::kRequest) return;

  // The true answer is stored before any misbehaviour changes it. A retry after a short, garbled
  // or overlong answer therefore gets the correct one, and a retry after a slow one gets it
  // without the delay.
  Reply reply = Request(c, function, request);
  c.lastSequence = sequence;
  c.answered = true;
  c.lastReply.assign(1, reply.first);
  c.lastReply.insert(c.lastReply.end(), reply.second.begin(), reply.second.end());

  // The completion byte is left alone; only the data changes. For example, kShort cuts the 128
  // bytes of server information to 64, and kGarbage keeps the length but sets each byte to 0xFF.
  if (misbehave) {
    switch (misbehaviour_.mode) {
      case Misbehaviour::Mode::kSilent: return;
      case Misbehaviour::Mode::kSlow: clock::SleepMs(static_cast<std::uint32_t>(misbehaviour_.delayMs)); break;
      case Misbehaviour::Mode::kShort: reply.second.resize(reply.second.size() / 2); break;
      case Misbehaviour::Mode::kGarbage: std::fill(reply.second.begin(), reply.second.end(), 0xFF); break;
      case Misbehaviour::Mode::kLong: reply.second.resize(net::kCoreMaxData, 0x5A); break;
      default: break;
    }
  }
  SendReply(from, kind, sequence, number, reply);
}

CoreService::Reply CoreService::Request(Connection& c, std::uint8_t function, std::span<const std::uint8_t> request) {
  if (function == 20) {
    const std::tm now = clock::LocalTime();
    // tm_year counts from 1900, so 2024 is 124 and is sent as 24. tm_mon counts from 0, hence the
    // added 1; the weekday is sent as it is, with Sunday as 0.
    return {kOk, {static_cast<std::uint8_t>(now.tm_year % 100), static_cast<std::uint8_t>(now.tm_mon + 1),
                  static_cast<std::uint8_t>(now.tm_mday), static_cast<std::uint8_t>(now.tm_hour),
                  static_cast<std::uint8_t>(now.tm_min), static_cast<std::uint8_t>(now.tm_sec),
                  static_cast<std::uint8_t>(now.tm_wday)}};
  }
  if (function != 22 && function != 23) return {kNoSuchProperty, {}};
  // [u16 length, high byte first] and exactly that many bytes.
  if (request.size() < 3 || static_cast<std::size_t>(request[0] << 8 | request[1]) != request.size() - 2)
    return {kFailure, {}};
  const auto body = request.subspan(2);
  return function == 22 ? Directory(c, body) : BinderyRequest(c, body);
}

// Turns a client's path into the form VOL:A\B and checks that the directory exists.
// "sys:a/./b\..\c" becomes "SYS:A\C". `normal` is written only on success.
bool CoreService::ResolveDirectory(const std::string& path, std::string& normal) {
  const auto colon = path.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string volume = net::UpperCase(path.substr(0, colon));
  const auto it = bindery_.volumes.find(volume);
  if (it == bindery_.volumes.end()) return false;
  std::vector<std::string> parts;
  std::string rest = net::UpperCase(path.substr(colon + 1));
  std::replace(rest.begin(), rest.end(), '/', '\\');
  // After the last part `at` becomes size + 1, which ends the loop. Empty parts are skipped, so
  // "SYS:" and "SYS:\" both name the root, and doubled or trailing separators do no harm.
  for (std::size_t at = 0; at <= rest.size();) {
    const auto cut = rest.find('\\', at);
    const std::string part = rest.substr(at, cut == std::string::npos ? std::string::npos : cut - at);
    at = cut == std::string::npos ? rest.size() + 1 : cut + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." at the volume's root is refused rather than ignored.
      if (parts.empty()) return false;
      parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  if (!FindDirectory(it->second, parts)) return false;
  normal = volume + ":";
  for (std::size_t i = 0; i < parts.size(); ++i) normal += (i == 0 ? "" : "\\") + parts[i];
  return true;
}

CoreService::Reply CoreService::Directory(Connection& c, std::span<const std::uint8_t> body) {
  Reader in(body);
  std::uint8_t subfunction = 0, handle = 0;
  in.Byte(subfunction);
  switch (subfunction) {
    case 1: {  // the path of a handle
      if (!in.Byte(handle) || !in.AtEnd()) return {kFailure, {}};
      const auto it = c.handles.find(handle);
      if (it == c.handles.end()) return {kBadHandle, {}};
      std::vector<std::uint8_t> reply = {static_cast<std::uint8_t>(it->second.size())};
      reply.insert(reply.end(), it->second.begin(), it->second.end());
      return {kOk, reply};
    }
    case 18: case 19: {  // allocate a permanent / temporary handle: base handle, drive, path
      std::uint8_t drive = 0;
      std::string path;
      if (!in.Byte(handle) || !in.Byte(drive) || !in.Name(path) || !in.AtEnd()) return {kFailure, {}};
      if (handle != 0) {
        const auto it = c.handles.find(handle);
        if (it == c.handles.end()) return {kBadHandle, {}};
        // The path is taken relative to the base handle's directory. From the root "SYS:" this
        // gives "SYS:\B", whose empty first part ResolveDirectory drops.
        path = it->second + "\\" + path;
      }
      std::string normal;
      // An unknown volume is tested for here to give it its own completion; ResolveDirectory would
      // only report an invalid path. A path with no colon passes on and fails there.
      if (path.find(':') != std::string::npos &&
          !bindery_.volumes.contains(net::UpperCase(path.substr(0, path.find(':')))))
        return {kNoSuchVolume, {}};
      if (!ResolveDirectory(path, normal)) return {kInvalidPath, {}};
      // Takes the lowest free number, so freed handles are used again. Numbering starts at 1
      // because 0 in a request means no base handle; with 1 to 255 all taken the request fails.
      // Permanent and temporary handles are treated alike.
      std::uint8_t next = 1;
      while (c.handles.contains(next) && next < 255) ++next;
      if (c.handles.contains(next)) return {kFailure, {}};
      c.handles[next] = normal;
      return {kOk, {next, 0xFF}};
    }
    case 20: {
      if (!in.Byte(handle) || !in.AtEnd()) return {kFailure, {}};
      return c.handles.erase(handle) == 1 ? Reply{kOk, {}} : Reply{kBadHandle, {}};
    }
    default:
      return {kFailure, {}};
  }
}

bool CoreService::MayWrite(const Connection& c, const BinderyObject& object) const {
  if (c.object < 0) return false;
  const BinderyObject& who = bindery_.objects[static_cast<std::size_t>(c.object)];
  // Objects are compared by address, so `object` must be a reference into bindery_.objects; a copy
  // would never count as the client's own. An object may change itself, and SUPERVISOR may change
  // any.
  return &who == &object || who.name == "SUPERVISOR";
}

// Layout of the 62 bytes: ID at 0, type at 4 with the high byte first, name at 6, login time at
// 54. A connection that is unknown or not logged in gives all zeros, still with kOk.
CoreService::Reply CoreService::ConnectionInformation(std::uint32_t number) {
  std::vector<std::uint8_t> reply(62, 0);
  const auto it = connections_.find(static_cast<std::uint16_t>(number));
  // The range test is needed because the lookup cuts the number to 16 bits: 0x10001 would
  // otherwise find connection 1.
  if (number <= 0xFFFF && it != connections_.end() && it->second.object >= 0) {
    const BinderyObject& o = bindery_.objects[static_cast<std::size_t>(it->second.object)];
    std::copy(o.id.begin(), o.id.end(), reply.begin());
    reply[4] = static_cast<std::uint8_t>(o.type >> 8);
    reply[5] = static_cast<std::uint8_t>(o.type);
    std::copy(o.name.begin(), o.name.end(), reply.begin() + 6);
    std::copy_n(it->second.loginTime, 7, reply.begin() + 54);
  }
  return {kOk, reply};
}

CoreService::Reply CoreService::ServerInformation() {
  std::vector<std::uint8_t> info(128, 0);
  std::copy(bindery_.serverName.begin(), bindery_.serverName.end(), info.begin());
  info[48] = static_cast<std::uint8_t>(bindery_.major);
  info[49] = static_cast<std::uint8_t>(bindery_.minor);
  const std::uint16_t words[] = {250, static_cast<std::uint16_t>(connections_.size()), 64, 250};
  const std::size_t at[] = {50, 52, 54, 59};
  for (int i = 0; i < 4; ++i) {
    // Each word goes high byte first to its offset, so 250 is written as 00 FA at 50 and 51. The
    // last word starts at 59 because 56 to 58 hold single bytes.
    info[at[i]] = static_cast<std::uint8_t>(words[i] >> 8);
    info[at[i] + 1] = static_cast<std::uint8_t>(words[i]);
  }
  info[56] = 0;
  info[57] = 1;
  info[58] = 1;
  return {kOk, info};
}

// Each case reads all its fields and checks AtEnd before it touches any state, so a malformed
// request changes nothing, not even the connection's key.
CoreService::Reply CoreService::BinderyRequest(Connection& c, std::span<const std::uint8_t> body) {
  Reader in(body);
  std::uint8_t subfunction = 0;
  in.Byte(subfunction);
  std::uint16_t type = 0;
  std::string name, property;
  std::span<const std::uint8_t> response;
  switch (subfunction) {
    case 17:
      return in.AtEnd() ? ServerInformation() : Reply{kFailure, {}};
    case 22: {
      std::uint8_t number = 0;
      if (!in.Byte(number) || !in.AtEnd()) return {kFailure, {}};
      return ConnectionInformation(number);
    }
    case 28: {
      std::span<const std::uint8_t> n;
      if (!in.Bytes(4, n) || !in.AtEnd()) return {kFailure, {}};
      // This form of the number is low byte first: 01 02 00 00 is 513. Subfunction 22 carries a
      // single byte instead.
      return ConnectionInformation(static_cast<std::uint32_t>(n[0] | n[1] << 8 | n[2] << 16 | n[3] << 24));
    }
    case 23: {
      if (!in.AtEnd()) return {kFailure, {}};
      // The generator has a fixed seed, so the same order of requests gets the same keys in each
      // run. A new key replaces an unused one.
      for (std::uint8_t& b : c.key) b = static_cast<std::uint8_t>(random_());
      c.keyValid = true;
      return {kOk, std::vector<std::uint8_t>(c.key, c.key + 8)};
    }
    case 53: {
      if (!in.Word(type) || !in.Name(name) || !in.AtEnd()) return {kFailure, {}};
      const BinderyObject* o = bindery_.Find(name, type);
      if (o == nullptr) return {kNoSuchObject, {}};
      // The same layout as the first 54 bytes of ConnectionInformation.
      std::vector<std::uint8_t> reply(54, 0);
      std::copy(o->id.begin(), o->id.end(), reply.begin());
      reply[4] = static_cast<std::uint8_t>(type >> 8);
      reply[5] = static_cast<std::uint8_t>(type);
      std::copy(o->name.begin(), o->name.end(), reply.begin() + 6);
      return {kOk, reply};
    }
    // All three prove knowledge of the password in the same way. After that 24 records the login,
    // 74 does nothing more, and 75 replaces the password hash.
    case 24: case 74: case 75: {
      std::uint8_t lengthByte = 0;
      std::span<const std::uint8_t> enciphered;
      if (!in.Bytes(8, response) || !in.Word(type) || !in.Name(name)) return {kFailure, {}};
      if (subfunction == 75 && (!in.Byte(lengthByte) || !in.Bytes(16, enciphered))) return {kFailure, {}};
      if (!in.AtEnd()) return {kFailure, {}};
      BinderyObject* o = bindery_.Find(name, type);
      // The key is used up even when the object is unknown or the login is refused on purpose, so
      // the client must ask for a new key before it tries again.
      const bool keyed = c.keyValid;
      c.keyValid = false;  // a key serves one attempt
      if (o == nullptr) return {kNoSuchObject, {}};
      // Comes before the password check, so even a correct login is refused once. The flag belongs
      // to the connection, not the object: after one such refusal no other object refuses on this
      // connection.
      if (subfunction == 24 && o->refuseFirst != 0 && !c.refused) {
        c.refused = true;
        return {o->refuseFirst, {}};
      }
      std::uint8_t expected[8];
      net::EncryptLoginKey(c.key, o->passwordHash.data(), expected);
      // A missing key, an object without a password and a wrong response all get the same answer.
      // An object without a password therefore cannot log in.
      if (!keyed || !o->hasPassword || !std::equal(expected, expected + 8, response.begin())) return {kFailure, {}};
      if (subfunction == 24) {
        // Kept as an index into bindery_.objects, where MayWrite and ConnectionInformation look it
        // up. Objects are added only in the constructor, so it stays valid.
        c.object = static_cast<int>(o - bindery_.objects.data());
        const std::tm now = clock::LocalTime();
        const std::uint8_t time[] = {static_cast<std::uint8_t>(now.tm_year % 100), static_cast<std::uint8_t>(now.tm_mon + 1),
                                     static_cast<std::uint8_t>(now.tm_mday), static_cast<std::uint8_t>(now.tm_hour),
                                     static_cast<std::uint8_t>(now.tm_min), static_cast<std::uint8_t>(now.tm_sec),
                                     static_cast<std::uint8_t>(now.tm_wday)};
        std::copy_n(time, 7, c.loginTime);
      }
      if (subfunction == 75) {
        // Each 8-byte half of the new hash is deciphered with the matching half of the old one.
        // The result is built apart because the old hash is needed until both halves are done.
        std::array<std::uint8_t, 16> newHash{};
        net::DecryptNewPassword(o->passwordHash.data(), enciphered.data(), newHash.data());
        net::DecryptNewPassword(o->passwordHash.data() + 8, enciphered.data() + 8, newHash.data() + 8);
        o->passwordHash = newHash;
      }
      return {kOk, {}};
    }
    // 57 creates a property, 61 reads a segment and 62 writes one. Their fields share one order,
    // with the extra ones read between the object name and the property name; the 128 bytes of a
    // write come last.
    case 57: case 61: case 62: {
      std::uint8_t flags = 0, security = 0, segment = 0, more = 0;
      std::span<const std::uint8_t> value;
      if (!in.Word(type) || !in.Name(name)) return {kFailure, {}};
      if (subfunction == 57 && (!in.Byte(flags) || !in.Byte(security))) return {kFailure, {}};
      if (subfunction != 57 && !in.Byte(segment)) return {kFailure, {}};
      if (subfunction == 62 && !in.Byte(more)) return {kFailure, {}};
      if (!in.Name(property)) return {kFailure, {}};
      if (subfunction == 62 && !in.Bytes(128, value)) return {kFailure, {}};
      if (!in.AtEnd()) return {kFailure, {}};
      BinderyObject* o = bindery_.Find(name, type);
      if (o == nullptr) return {kNoSuchObject, {}};
      BinderyProperty* p = o->Find(property);
      if (subfunction == 57) {
        if (!MayWrite(c, *o)) return {kNoWriteRight, {}};
        if (p != nullptr) return {kPropertyExists, {}};
        // A new property has no segments, so reading segment 1 gives kNoSuchSegment until
        // something is written.
        o->properties.push_back({property, flags, security, {}});
        return {kOk, {}};
      }
      // A property that may be read only after a login looks absent before it.
      if (p == nullptr || ((p->security & 0x0F) != 0 && c.object < 0)) return {kNoSuchProperty, {}};
      // Segments count from 1, and the index segment - 1 below relies on that.
      if (segment == 0) return {kNoSuchSegment, {}};
      if (subfunction == 61) {
        if (segment > p->segments.size()) return {kNoSuchSegment, {}};
        std::vector<std::uint8_t> reply(p->segments[segment - 1].begin(), p->segments[segment - 1].end());
        // After the 128 bytes come a mark, 0xFF if another segment follows and 0 for the last, and
        // then the property's flags.
        reply.push_back(segment < p->segments.size() ? 0xFF : 0);
        reply.push_back(p->flags);
        return {kOk, reply};
      }
      if (!MayWrite(c, *o)) return {kNoWriteRight, {}};
      // A write may replace a segment or add the next one, but not leave a gap: with two segments,
      // 3 is appended and 4 is refused.
      if (segment > p->segments.size() + 1) return {kNoSuchSegment, {}};
      if (segment == p->segments.size() + 1) p->segments.emplace_back();
      std::copy(value.begin(), value.end(), p->segments[segment - 1].begin());
      // With `more` zero this is the last segment, and any old ones after it are dropped. The
      // segment exists by now, so the resize never adds one.
      if (more == 0) p->segments.resize(segment);
      return {kOk, {}};
    }
    default:
      return {kFailure, {}};
  }
}

}  // namespace ql::tools
