/*
 * Carries emulated DECnet links over host TCP sockets. LoadDecnet fills one process-wide state
 * with the layers, name tables and timeouts; DecnetConnect looks both names up there and files the
 * new socket under a small link number, by which reads, writes and closes find it again. A failing
 * link call leaves its error number in the same state, where DecnetErrorNumber picks it up.
 */
#include "platform/net/decnet_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/idle_service.h"
#include "platform/net/poll_wait.h"
#include "platform/net/resident_programs.h"

namespace ql::net {
namespace {

constexpr int kMaxLinks = 32;
constexpr int kNotALink = 9;
constexpr int kUnknownName = 22;
constexpr int kNoLinkFree = 24;
constexpr int kReset = 54;
constexpr int kTimedOut = 60;
constexpr int kRefused = 61;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

struct DecnetState {
  std::vector<std::string> layers;                   // lower case
  std::map<std::string, std::uint32_t> nodes;        // lower-case name -> host-order address
  std::map<std::string, std::uint16_t> objects;      // lower-case name -> port
  int readTimeoutMs = 30000;
  int connectTimeoutMs = 10000;
  std::map<int, int> links;                          // link -> fd
  int error = 0;
};

// Allocated once and not freed, so no static destructor can take the state away while other code
// still uses it at exit.
DecnetState& State() {
  static auto* state = new DecnetState;
  return *state;
}

int Fail(int error) {
  State().error = error;
  return -1;
}

int LinkFd(int link) {
  const auto it = State().links.find(link);
  return it == State().links.end() ? -1 : it->second;
}

}  // namespace

// Unloading first closes the links of an earlier configuration and empties the tables; otherwise
// layers would pile up and old names would stay known.
void LoadDecnet(const NetConfig& config) {
  UnloadDecnet();
  DecnetState& s = State();
  for (const std::string& layer : SplitWords(config.Value("decnet", "layers").value_or("")))
    s.layers.push_back(Lower(layer));
  for (const std::string& line : config.Values("decnet", "node")) {
    const auto words = SplitWords(line);
    in_addr parsed{};
    // A line without exactly two words, or whose address does not parse as IPv4, is dropped. A
    // node named twice keeps its last address.
    if (words.size() == 2 && inet_pton(AF_INET, words[1].c_str(), &parsed) == 1)
      s.nodes[Lower(words[0])] = ntohl(parsed.s_addr);
  }
  for (const std::string& line : config.Values("decnet", "object")) {
    const auto words = SplitWords(line);
    if (words.size() != 2) continue;
    char* end = nullptr;
    const long port = std::strtol(words[1].c_str(), &end, 10);
    // The range is checked on the long, before narrowing: 65537 would otherwise become port 1.
    // Trailing text such as "23x" is refused through `end`.
    if (*end == '\0' && port > 0 && port <= 65535) s.objects[Lower(words[0])] = static_cast<std::uint16_t>(port);
  }
  s.readTimeoutMs = TimeoutSetting(config, "decnet", "read-timeout-ms", 30000);
  s.connectTimeoutMs = TimeoutSetting(config, "decnet", "connect-timeout-ms", 10000);
}

void UnloadDecnet() {
  DecnetState& s = State();
  for (const auto& [link, fd] : s.links) {
    // Unwatched before the close, because the host may hand the same descriptor number to the next
    // socket opened.
    UnwatchHostSocket(fd);
    close(fd);
  }
  s = DecnetState();
}

bool IsDecnetLayerLoaded(std::string_view layer) {
  EnsureResidentPrograms();
  const auto& layers = State().layers;
  return std::find(layers.begin(), layers.end(), Lower(layer)) != layers.end();
}

int DecnetErrorNumber() { return State().error; }

int DecnetConnect(std::string_view nodeSpec, std::string_view object, int) {
  EnsureResidentPrograms();
  DecnetState& s = State();
  // Cuts the access fields or the colons off: both "VAXA//" and "vaxa::" give "vaxa". Without
  // either mark the whole text is the name.
  const std::string node = Lower(nodeSpec.substr(0, nodeSpec.find_first_of("/:")));
  const auto host = s.nodes.find(node);
  const auto port = s.objects.find(Lower(object));
  if (host == s.nodes.end() || port == s.objects.end()) return Fail(kUnknownName);
  // Takes the lowest free number, so closed links are reused: with 1 and 3 open the next link is
  // 2.
  int link = 1;
  while (link <= kMaxLinks && s.links.contains(link)) ++link;
  if (link > kMaxLinks) return Fail(kNoLinkFree);

  // Non-blocking, so that connect returns at once and the configured timeout bounds the wait
  // instead of the host's own.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Fail(kNoLinkFree);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(host->second);
  to.sin_port = htons(port->second);
  int error = 0;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      // Stands if the wait runs out. When the socket becomes writable, SO_ERROR replaces it with
      // the real outcome, 0 for a connection made.
      error = ETIMEDOUT;
      if (WaitWritable(fd, s.connectTimeoutMs)) {
        socklen_t size = sizeof error;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
      }
    }
  }
  if (error != 0) {
    close(fd);
    return Fail(error == ECONNREFUSED ? kRefused : error == ETIMEDOUT ? kTimedOut : kReset);
  }
  // Back to blocking mode, as only the connect needed the other.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  s.links[link] = fd;
  WatchHostSocket(fd);
  s.error = 0;
  return link;
}

int DecnetRead(int link, std::span<std::uint8_t> buffer) {
  const int fd = LinkFd(link);
  if (fd < 0) return Fail(kNotALink);
  if (buffer.empty()) return 0;
  if (!WaitReadable(fd, State().readTimeoutMs)) return Fail(kTimedOut);
  const ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
  // A count of 0 means that the peer ended the connection, and is reported like a reset.
  if (got <= 0) return Fail(kReset);
  State().error = 0;
  return static_cast<int>(got);
}

int DecnetWrite(int link, std::span<const std::uint8_t> data) {
  const int fd = LinkFd(link);
  if (fd < 0) return Fail(kNotALink);
  std::size_t sent = 0;
  // A send may take only part of the data, so this repeats until all is gone; each round gets the
  // full timeout anew. Empty data succeeds with 0.
  while (sent < data.size()) {
    if (!WaitWritable(fd, State().readTimeoutMs)) return Fail(kTimedOut);
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the process.
    const ssize_t put = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (put < 0) return Fail(kReset);
    sent += static_cast<std::size_t>(put);
  }
  State().error = 0;
  return static_cast<int>(sent);
}

int DecnetClose(int link) {
  DecnetState& s = State();
  const auto it = s.links.find(link);
  if (it == s.links.end()) return Fail(kNotALink);
  UnwatchHostSocket(it->second);
  close(it->second);
  s.links.erase(it);
  return 0;
}

}  // namespace ql::net
