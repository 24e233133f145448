/*
 * Turns a host name into an IPv4 address by trying one source after another until one gives an
 * address. ResolveHost settles a dotted address at once; otherwise it opens one datagram socket,
 * reads the kernel's server table through it and lends the socket to AskIen116 and then AskDns.
 * Both query one server at a time through AskServer, which leaves the judging of a datagram to the
 * callback it is given. The HOSTS table comes last, after the socket is closed.
 */
#include "dos/host_lookup.h"

#include <cstdlib>
#include <random>
#include <vector>

#include "dos/hosts_table.h"
#include "dos/name_queries.h"
#include "platform/clock/clock.h"

namespace ql::dos {
namespace {

constexpr std::size_t kIen116AnswerSize = 70;
constexpr std::size_t kDnsAnswerSize = 1520;

// A query identification nobody can guess, so that a forged answer is not taken for ours.
std::uint16_t RandomIdentification() {
  static std::mt19937 random{std::random_device{}()};
  return static_cast<std::uint16_t>(random());
}

// Sends `query` to the server and waits up to `waitMs` for a datagram from its address and
// port that `accept` takes; strays are dropped while the time lasts. True when one was taken.
template <typename Accept>
bool AskServer(int socket, IpAddress server, std::uint16_t port, std::span<const std::uint8_t> query,
               std::size_t answerSize, long waitMs, Accept&& accept) {
  SocketAddress to;
  to.address = server;
  to.port = HostToNetShort(port);
  if (SockSendTo(socket, to, query) < 0) return false;
  // The limit holds for the whole call: after a stray datagram only the time left is waited, so
  // strays do not put off the next server.
  const std::uint64_t deadline = clock::TickMs() + static_cast<std::uint64_t>(waitMs);
  std::vector<std::uint8_t> answer(answerSize);
  for (;;) {
    const std::uint64_t now = clock::TickMs();
    if (now >= deadline) return false;
    std::uint32_t readMask = 1u << socket, writeMask = 0;
    if (SockWait(socket + 1, readMask, writeMask, static_cast<long>(deadline - now)) == 0) return false;
    SocketAddress from;
    const long got = SockReceiveFrom(socket, from, answer);
    if (got < 0) return false;
    if (from.address != server || NetToHostShort(from.port) != port) continue;
    if (accept(std::span<const std::uint8_t>(answer).first(static_cast<std::size_t>(got)))) return true;
  }
}

std::optional<IpAddress> AskIen116(int socket, const std::vector<IpAddress>& servers, const std::string& name) {
  // The query has one byte for the length and BuildIen116Query cuts a longer name, so the servers
  // would be asked about a different one.
  if (name.size() > 255) return std::nullopt;
  const auto query = BuildIen116Query(name);
  for (IpAddress server : servers) {
    // If no datagram is taken, this keeps the verdict the readers give for one that is not ours,
    // and the loop goes on to the next server.
    AnswerOutcome outcome;
    AskServer(socket, server, kIen116Port, query, kIen116AnswerSize, kIen116WaitMs,
              [&](std::span<const std::uint8_t> answer) {
                outcome = ReadIen116Answer(answer, name);
                return outcome.verdict != AnswerVerdict::kNotOurs;
              });
    if (outcome.verdict == AnswerVerdict::kAddress) return outcome.address;
  }
  return std::nullopt;
}

std::optional<IpAddress> AskDns(int socket, const std::vector<IpAddress>& servers, const std::string& name) {
  const char* domain = std::getenv("DOMAIN");
  const auto encoded = EncodeDnsName(name, domain != nullptr ? domain : "");
  if (!encoded) return std::nullopt;
  for (IpAddress server : servers) {
    // Built anew for each server, so that a late answer to an earlier query is unlikely to carry
    // the identification now expected.
    const auto query = BuildDnsQuery(RandomIdentification(), *encoded);
    AnswerOutcome outcome;
    AskServer(socket, server, kDnsPort, query, kDnsAnswerSize, kDnsWaitMs, [&](std::span<const std::uint8_t> answer) {
      outcome = ReadDnsAnswer(answer, query);
      return outcome.verdict != AnswerVerdict::kNotOurs;
    });
    if (outcome.verdict == AnswerVerdict::kAddress) return outcome.address;
    // This server answered the question but gave no address; its word is taken and the remaining
    // servers are not asked.
    if (outcome.verdict == AnswerVerdict::kStopAsking) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

IpAddress ResolveHost(std::optional<std::string>& name) {
  const std::string text = name.value_or("");
  if (const IpAddress dotted = ParseIpAddress(text); dotted != kNoIpAddress) {
    name = FindHostByAddress(dotted);
    return dotted;
  }
  IsTcpKernelPresent();
  const int socket = SockOpen(kSockDatagram, 0, 0, SocketAddress{}, 0);
  // 0 is not kNoIpAddress: the caller can tell this case apart, and the HOSTS table is not tried.
  if (socket < 0) return 0;
  const NameServerTable table = ReadNameServerTable(socket);
  std::optional<IpAddress> found = AskIen116(socket, table.ien116, text);
  if (!found) found = AskDns(socket, table.domain, text);
  SockClose(socket);
  if (found) return *found;
  const HostEntry* entry = FindHostByName(text);
  return entry != nullptr && !entry->addresses.empty() ? entry->addresses[0] : kNoIpAddress;
}

}  // namespace ql::dos
