/*
 * Builds the client's own requests on top of ExchangeCoreRequest. A Link carries the server
 * address, connection number and sequence counter from one request to the next; its server must be
 * set before Open, and Open must succeed before the other requests have a connection number to
 * send. Results are folded by ReplyCode into one 16-bit code, where 0 is success. The address
 * lookup and the login both run over a Link that the caller has opened.
 */
#include "platform/net/client_links.h"

#include <algorithm>

#include "platform/net/login_cipher.h"

namespace ql::net {

// Changes only ASCII a to z, whatever the locale; bytes above 127 stay as they are.
std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::vector<KnownServer> KnownServers(const NetConfig& config) {
  std::vector<KnownServer> servers;
  for (const std::string& line : config.Values("corvanet", "server")) {
    const auto blank = line.find_first_of(" \t");
    if (blank == std::string::npos) continue;
    const auto rest = line.find_first_not_of(" \t", blank);
    // The npos test must come first, because substr throws when its start is past the end of the
    // string.
    const auto address = rest == std::string::npos ? std::nullopt : ParseIpxAddress(line.substr(rest));
    // Lines whose address does not parse are skipped without an error. blank is also the length of
    // the name, held to the 47 bytes that the requests below accept.
    if (address && blank <= 47) servers.push_back({UpperCase(line.substr(0, blank)), *address});
  }
  return servers;
}

std::uint16_t ReplyCode(const CoreReply& reply) {
  // A client failure goes first, since the completion byte means something only when a reply came.
  // Completion FFh becomes 89FFh.
  if (reply.code != 0) return reply.code;
  return reply.completion == 0 ? 0 : static_cast<std::uint16_t>(0x8900 + reply.completion);
}

std::uint16_t Link::Open() {
  // No connection number exists yet, so 0 is sent. The room of 2 fits the version bytes; a longer
  // answer fails as malformed.
  const CoreReply reply = ExchangeCoreRequest(server, core_kind::kOpenConnection, sequence, 0, 0, {}, 2);
  const std::uint16_t code = ReplyCode(reply);
  if (code != 0) return code;
  number = reply.connection;
  major = reply.data.size() >= 1 ? reply.data[0] : 0;
  minor = reply.data.size() >= 2 ? reply.data[1] : 0;
  open = true;
  return 0;
}

CoreReply Link::Request(std::uint8_t function, std::span<const std::uint8_t> request,
                        std::size_t capacity) {
  return ExchangeCoreRequest(server, core_kind::kRequest, sequence, number, function, request, capacity);
}

void Link::Close() {
  // The reply is ignored, so the link is reset even when the server does not answer. The reset
  // clears the server address too, which must be set again before another Open.
  if (open) ExchangeCoreRequest(server, core_kind::kCloseConnection, sequence, number, 0, {}, 0);
  *this = Link();
}

std::uint16_t Link::Negotiate(std::uint16_t first, std::uint16_t second) {
  const std::uint8_t words[4] = {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(first >> 8),
                                 static_cast<std::uint8_t>(second), static_cast<std::uint8_t>(second >> 8)};
  return ReplyCode(ExchangeCoreRequest(server, core_kind::kNegotiate, sequence, number, 0, words, 0));
}

std::optional<IpxAddress> ReadServerAddress(Link& link, std::string_view name) {
  // Bindery read (function 23, subfunction 61): object type 4, segment 1 of NET_ADDRESS.
  static constexpr std::string_view kProperty = "NET_ADDRESS";
  if (name.size() > 47) return std::nullopt;
  // The first two bytes are the length of what follows, high byte first. The 6 counts the
  // subfunction, two type bytes, the name length, the segment and the property length: for a
  // 3-byte name, 3 + 11 + 6 = 20.
  std::vector<std::uint8_t> request = {0, static_cast<std::uint8_t>(name.size() + kProperty.size() + 6), 61, 0, 4,
                                       static_cast<std::uint8_t>(name.size())};
  request.insert(request.end(), name.begin(), name.end());
  request.push_back(1);
  request.push_back(static_cast<std::uint8_t>(kProperty.size()));
  request.insert(request.end(), kProperty.begin(), kProperty.end());
  const CoreReply reply = link.Request(23, request, 130);
  if (ReplyCode(reply) != 0 || reply.data.size() < 12) return std::nullopt;
  return IpxAddress::FromBytes(reply.data.data());
}

// Three requests in order: fetch an 8-byte key, look up the object's id, then send a response
// computed from the password, id and key. The password itself is not put in a request.
std::uint16_t KeyedLogin(Link& link, std::string_view name, std::uint16_t type,
                         std::string_view password, std::uint8_t* hashAndKey) {
  if (name.empty() || name.size() > 47) return 0x89FF;
  const std::uint8_t keyRequest[] = {0, 1, 23};
  const CoreReply key = link.Request(23, keyRequest, 8);
  if (ReplyCode(key) != 0 || key.data.size() != 8) return 0x89FF;

  std::vector<std::uint8_t> idRequest = {0, static_cast<std::uint8_t>(name.size() + 4), 53,
                                         static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type),
                                         static_cast<std::uint8_t>(name.size())};
  idRequest.insert(idRequest.end(), name.begin(), name.end());
  const CoreReply id = link.Request(23, idRequest, 54);
  if (const std::uint16_t code = ReplyCode(id); code != 0) return code;
  // The hash takes its id from the start of this data, so a shorter reply is refused before it is
  // used.
  if (id.data.size() < 4) return kNetMalformedReply;

  std::uint8_t hash[16], response[8];
  HashLoginPassword(std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size()),
                    id.data.data(), hash);
  EncryptLoginKey(key.data.data(), hash, response);
  // 12 counts the subfunction, 8 response bytes, two type bytes and the name length.
  std::vector<std::uint8_t> login = {0, static_cast<std::uint8_t>(name.size() + 12), 24};
  login.insert(login.end(), response, response + 8);
  login.push_back(static_cast<std::uint8_t>(type >> 8));
  login.push_back(static_cast<std::uint8_t>(type));
  login.push_back(static_cast<std::uint8_t>(name.size()));
  login.insert(login.end(), name.begin(), name.end());
  const std::uint16_t code = ReplyCode(link.Request(23, login, 0));
  // The caller's buffer needs 24 bytes: the hash at 0 and the key at 16. It is left untouched when
  // the login fails, and may be null.
  if (code == 0 && hashAndKey != nullptr) {
    std::copy_n(hash, 16, hashAndKey);
    std::copy_n(key.data.data(), 8, hashAndKey + 16);
  }
  return code;
}

}  // namespace ql::net
