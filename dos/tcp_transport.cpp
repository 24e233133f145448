// The TCP/IP transport "IN": a stream connection to the data server's port (default 2090)
// through the socket library (sockets.h), the host found by ResolveHost (host_lookup.h).
//
// Framing: the request is the block's first total-length bytes, sent as they are; the reply is
// a block of the same form, its first 4 bytes its total length (low byte first, header
// included), then the other total - 4 bytes. Reply bytes beyond the caller's block are received
// and dropped.
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "core/byte_order.h"
#include "core/file_handle_list.h"
#include "core/format_text.h"
#include "dos/hook_forms.h"
#include "dos/host_lookup.h"
#include "dos/hosts_table.h"
#include "dos/net_error_text.h"
#include "dos/sockets.h"
#include "dos/transport_common.h"

namespace ql::dos::forms {
namespace {

using namespace transport_text;

constexpr std::uint16_t kDefaultPort = 2090;
constexpr std::size_t kReceivePiece = 2048;

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The service word read as a decimal number: 0 (also for a text that is no number, such as
// "ql") is 2090; a number too large for a port is nullopt rather than cut to another port.
std::optional<std::uint16_t> PortOfService(const std::string& service) {
  const long port = std::strtol(service.c_str(), nullptr, 10);
  if (port <= 0) return kDefaultPort;
  if (port > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

std::string ErrorWithText(int number) { return core::FormatText("%d %s", number, NetErrorText(number).c_str()); }

// Receives into `into` until it is full or a receive fails or ends: the bytes received.
std::size_t ReceiveFully(int socket, std::span<std::uint8_t> into) {
  std::size_t got = 0;
  while (got < into.size()) {
    const long n = SockReceive(socket, into.subspan(got));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

[[noreturn]] void FailReceive() {
  const int number = SocketErrorNumber();
  const std::string reason = number != 0 ? NetErrorText(number) : TransportMessage(kNoErrorNumber);
  FailTransaction(TransportMessage(kReceiveFailed) + " " + reason);
}

}  // namespace

int IsTcpTransportAvailable() {
  int& cached = TransportPresence().tcp;
  if (cached < 0) cached = IsTcpKernelPresent();
  return cached;
}

int OpenTcpTransport(const char* server, const char* path) {
  TransportState& state = CurrentTransports();
  const std::string service = path != nullptr && *path != '\0' ? path : "ql";
  const std::string host = Lower(server != nullptr ? server : "");
  core::TouchFileHandle(core::kReservation);
  const int socket = SockOpen(kSockStream, 0, 0, SocketAddress{}, 0);
  if (socket < 0) {
    core::TouchFileHandle(-core::kReservation);
    return RefuseTransportOpen(ErrorWithText(SocketErrorNumber()));
  }
  core::TouchFileHandle(core::kReservation);
  std::optional<std::string> name = host;
  IpAddress address = ResolveHost(name);
  if (address == kNoIpAddress) {
    const HostEntry* entry = FindHostByName(host);
    if (entry != nullptr && !entry->addresses.empty()) address = entry->addresses[0];
  }
  core::TouchFileHandle(-core::kReservation);
  // A dotted address the HOSTS table does not name is shown as it was given.
  const std::string shown = name.value_or(host);
  if (address == 0 || address == kNoIpAddress) {
    SockClose(socket);
    core::TouchFileHandle(-core::kReservation);
    return RefuseTransportOpen(core::FormatText("%s:%s", TransportMessage(kUnknownHost).c_str(), shown.c_str()));
  }
  const auto servicePort = PortOfService(service);
  if (!servicePort) {
    SockClose(socket);
    core::TouchFileHandle(-core::kReservation);
    return RefuseTransportOpen(core::FormatText("%s %s:%s", TransportMessage(kCannotConnect).c_str(),
                                                shown.c_str(), service.c_str()));
  }
  const std::uint16_t port = *servicePort;
  SocketAddress to;
  to.address = address;
  to.port = HostToNetShort(port);
  if (SockConnect(socket, to) != 0) {
    const int number = SocketErrorNumber();
    SockClose(socket);
    core::TouchFileHandle(-core::kReservation);
    return RefuseTransportOpen(core::FormatText("%s %s:%d  %s", TransportMessage(kCannotConnect).c_str(),
                                                shown.c_str(), port, ErrorWithText(number).c_str()));
  }
  state.tcpSocket = socket;
  ForgetFailedConnection();
  return 0;
}

void SendTcpRequest(std::span<std::uint8_t> block) {
  if (RefuseOnFailedConnection(block)) return;
  const int socket = CurrentTransports().tcpSocket;
  TransportBuffer piece(kReceivePiece);
  const auto length = RequestLength(block);
  SetSocketErrorNumber(0);
  const long sent = length ? SockSend(socket, block.first(*length)) : -1;
  if (!length || sent != static_cast<long>(*length)) {
    const int number = sent < 0 ? SocketErrorNumber() : 0;
    FailTransaction(core::FormatText("%s %d %s", TransportMessage(kSendFailed).c_str(), number,
                                     NetErrorText(number).c_str()));
  }
  if (ReceiveFully(socket, block.first(4)) != 4) FailReceive();
  const std::uint32_t total = core::GetLe32(block.data());
  if (!IsReplyLengthValid(total)) FailReceive();
  std::size_t at = 4;
  std::uint32_t received = 4;
  while (received < total) {
    const std::size_t ask = std::min<std::size_t>(kReceivePiece, total - received);
    const long n = SockReceive(socket, piece.Bytes().first(ask));
    if (n <= 0) FailReceive();
    const std::size_t kept = std::min(static_cast<std::size_t>(n), block.size() - at);
    std::copy_n(piece.Bytes().begin(), kept, block.begin() + static_cast<std::ptrdiff_t>(at));
    at += kept;
    received += static_cast<std::uint32_t>(n);
  }
}

void CloseTcpTransport() {
  TransportState& state = CurrentTransports();
  ForgetFailedConnection();
  if (state.tcpSocket < 0) return;
  SockClose(state.tcpSocket);
  core::TouchFileHandle(-core::kReservation);
  state.tcpSocket = -1;
}

}  // namespace ql::dos::forms
