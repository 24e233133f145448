// qlnameserver: a test name server on loopback (a test peer, not a product), speaking IEN 116
// or DNS over UDP, for the host lookup of the TCP/IP transport.
//
//   qlnameserver --protocol=ien116|dns [--address=127.0.0.1] [--host=NAME=A.B.C.D]...
//                [--cname=ALIAS=NAME]... [--misbehave=MODE]
//
// Names compare without regard to case. DNS: a known name is answered with an A record, an
// alias with a CNAME record followed by the A record of its name, an unknown name with response
// code 3. IEN 116: a known name with the address item, an unknown one with an error item (3).
// Misbehaviours: silent (no answer), stranger (the answer comes from another port), and for
// DNS wrong-id, wrong-question, failure (code 2), empty (no answer records), truncated (the
// record cut off), other-type (a TXT record); for IEN 116 wrong-name.
//
// It prints "ready PORT" when it is ready, then "query NAME" for each question it receives
// (the DNS name with its labels joined by dots, as asked), and runs until its standard input
// ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Options {
  bool dns = false;
  std::string address = "127.0.0.1";
  std::map<std::string, std::uint32_t> hosts;  // upper-case name -> address in network order
  std::map<std::string, std::string> aliases;  // upper case
  std::string misbehave;
};

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Asked for (--help, -h, /?) on standard output, answering 0; after bad usage on standard error.
int Usage(bool asked = false) {
  std::fprintf(asked ? stdout : stderr,
               "usage: qlnameserver --protocol=ien116|dns [--address=A.B.C.D] [--host=NAME=A.B.C.D]...\n"
               "       [--cname=ALIAS=NAME]... [--misbehave=MODE]\n");
  return asked ? 0 : 2;
}

int OpenUdp(const std::string& address, std::uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  if (fd < 0 || inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) return -1;
  socklen_t size = sizeof local;
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0)
    return -1;
  port = ntohs(local.sin_port);
  return fd;
}

void Put16(Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

Bytes EncodeName(const std::string& name) {
  Bytes out;
  std::size_t at = 0;
  while (at <= name.size()) {
    const std::size_t dot = std::min(name.find('.', at), name.size());
    out.push_back(static_cast<std::uint8_t>(dot - at));
    out.insert(out.end(), name.begin() + static_cast<std::ptrdiff_t>(at), name.begin() + static_cast<std::ptrdiff_t>(dot));
    at = dot + 1;
  }
  out.push_back(0);
  return out;
}

void PutAddressRecord(Bytes& out, const Bytes& name, std::uint32_t address, unsigned type = 1) {
  out.insert(out.end(), name.begin(), name.end());
  Put16(out, type);
  Put16(out, 1);
  Put16(out, 0);
  Put16(out, 300);
  Put16(out, 4);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address);
  out.insert(out.end(), bytes, bytes + 4);
}

// The question's name (labels joined by dots) and where the question ends, or nullopt.
std::optional<std::pair<std::string, std::size_t>> ReadQuestion(const Bytes& query) {
  if (query.size() < 12) return std::nullopt;
  std::string name;
  std::size_t at = 12;
  while (at < query.size() && query[at] != 0) {
    const std::size_t n = query[at];
    if (at + 1 + n > query.size()) return std::nullopt;
    if (!name.empty()) name += '.';
    name.append(query.begin() + static_cast<std::ptrdiff_t>(at + 1), query.begin() + static_cast<std::ptrdiff_t>(at + 1 + n));
    at += 1 + n;
  }
  if (at + 5 > query.size()) return std::nullopt;
  return std::make_pair(name, at + 5);
}

std::optional<Bytes> AnswerDns(const Options& o, const Bytes& query) {
  const auto question = ReadQuestion(query);
  if (!question) return std::nullopt;
  std::printf("query %s\n", question->first.c_str());
  std::fflush(stdout);
  Bytes answer(query.begin(), query.begin() + static_cast<std::ptrdiff_t>(question->second));
  answer[2] = 0x81;
  answer[3] = 0x80;
  std::string name = Upper(question->first);
  Bytes records;
  unsigned count = 0;
  if (const auto alias = o.aliases.find(name); alias != o.aliases.end()) {
    const Bytes target = EncodeName(alias->second);
    Put16(records, 0xC00C);
    Put16(records, 5);
    Put16(records, 1);
    Put16(records, 0);
    Put16(records, 300);
    Put16(records, static_cast<unsigned>(target.size()));
    records.insert(records.end(), target.begin(), target.end());
    ++count;
    name = alias->second;
  }
  const auto host = o.hosts.find(name);
  if (host == o.hosts.end()) {
    answer[3] = 0x83;
  } else {
    PutAddressRecord(records, EncodeName(name), host->second, o.misbehave == "other-type" ? 16 : 1);
    ++count;
  }
  const std::string& m = o.misbehave;
  if (m == "wrong-id") answer[1] ^= 0x5A;
  if (m == "wrong-question") answer[13] ^= 0x01;
  if (m == "failure") answer[3] = 0x82;
  if (m == "empty" || m == "failure") count = 0;
  if (m == "truncated") records.resize(records.size() - 3);
  answer[6] = static_cast<std::uint8_t>(count >> 8);
  answer[7] = static_cast<std::uint8_t>(count);
  if (count > 0) answer.insert(answer.end(), records.begin(), records.end());
  return answer;
}

std::optional<Bytes> AnswerIen116(const Options& o, const Bytes& query) {
  if (query.size() < 2 || query[0] != 1 || query.size() < 2u + query[1]) return std::nullopt;
  const std::string name(query.begin() + 2, query.begin() + 2 + query[1]);
  std::printf("query %s\n", name.c_str());
  std::fflush(stdout);
  Bytes answer(query.begin(), query.begin() + 2 + query[1]);
  if (o.misbehave == "wrong-name") answer[2] ^= 0x01;
  const auto host = o.hosts.find(Upper(name));
  if (host == o.hosts.end()) {
    const std::string text = "unknown";
    answer.push_back(3);
    answer.push_back(static_cast<std::uint8_t>(text.size()));
    answer.insert(answer.end(), text.begin(), text.end());
  } else {
    answer.push_back(2);
    answer.push_back(4);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&host->second);
    answer.insert(answer.end(), bytes, bytes + 4);
  }
  return answer;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bool protocolGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg(argv[i]);
    const auto value = [&](std::string_view name) { return arg.substr(name.size()); };
    if (arg == "--help" || arg == "-h" || arg == "/?") return Usage(true);
    if (arg == "--protocol=dns" || arg == "--protocol=ien116") {
      o.dns = arg == "--protocol=dns";
      protocolGiven = true;
    } else if (arg.starts_with("--address=")) {
      o.address = value("--address=");
    } else if (arg.starts_with("--host=") || arg.starts_with("--cname=")) {
      const std::string pair = arg.substr(arg.find('=') + 1);
      const auto equals = pair.find('=');
      if (equals == std::string::npos) return Usage();
      const std::string name = Upper(pair.substr(0, equals)), target = pair.substr(equals + 1);
      if (arg.starts_with("--cname=")) {
        o.aliases[name] = Upper(target);
      } else {
        in_addr parsed{};
        if (inet_pton(AF_INET, target.c_str(), &parsed) != 1) return Usage();
        o.hosts[name] = parsed.s_addr;
      }
    } else if (arg.starts_with("--misbehave=")) {
      o.misbehave = value("--misbehave=");
    } else {
      return Usage();
    }
  }
  if (!protocolGiven) return Usage();
  std::uint16_t port = 0, otherPort = 0;
  const int fd = OpenUdp(o.address, port);
  const int stranger = OpenUdp(o.address, otherPort);
  if (fd < 0 || stranger < 0) {
    std::fprintf(stderr, "qlnameserver: cannot bind %s\n", o.address.c_str());
    return 1;
  }
  std::printf("ready %u\n", port);
  std::fflush(stdout);
  Bytes buffer(2048);
  for (;;) {
    pollfd watch[2] = {{0, POLLIN, 0}, {fd, POLLIN, 0}};
    if (poll(watch, 2, 1000) < 0) continue;
    if (watch[0].revents & (POLLIN | POLLHUP)) {
      char sink[64];
      if (read(0, sink, sizeof sink) <= 0) return 0;
    }
    if (!(watch[1].revents & POLLIN)) continue;
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t got = recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
    if (got <= 0) continue;
    const Bytes query(buffer.begin(), buffer.begin() + got);
    const auto answer = o.dns ? AnswerDns(o, query) : AnswerIen116(o, query);
    if (!answer || o.misbehave == "silent") continue;
    sendto(o.misbehave == "stranger" ? stranger : fd, answer->data(), answer->size(), 0,
           reinterpret_cast<const sockaddr*>(&from), size);
  }
}
