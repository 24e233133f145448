/*
 * Runs one thread that polls standard input, the listening sockets and the accepted connections,
 * and answers request blocks through the dispatcher. Start makes the listeners and must succeed
 * before Run. Bytes pass from Receive to Handle, which executes the block, and on to Send; stream
 * input first goes through TakeRequest, which cuts it into whole blocks. A failure on a connection
 * sets its closing flag, and Run closes and erases flagged clients at the end of each pass, so the
 * references handed down stay valid while a client is served.
 */
#include "tools/qlserver/block_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/byte_order.h"
#include "core/fatal_error.h"
#include "core/fil_transport.h"
#include "core/request_block.h"
#include "platform/net/lanman_pipe.h"

namespace ql::tools {
namespace {

constexpr std::size_t kHeader = 84;
constexpr std::size_t kShortRecord = 251;
constexpr std::size_t kLongRecord = 503;
constexpr std::size_t kLongRecordUnit = 504;
constexpr std::size_t kAnnouncementRest = 508;
constexpr std::size_t kRecordModeRest = 512;
constexpr std::uint16_t kOpenCheck = 20;

// The zeroed address leaves the port 0, so the system picks a free one and getsockname reads it
// back. On failure the socket is closed, port keeps its value and -1 is returned.
int ListenTcp(std::uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// The zero timeout keeps this from blocking. Bytes that arrive are dropped; end of file or a read
// error counts as the end.
bool InputEnded() {
  pollfd in{0, POLLIN, 0};
  if (poll(&in, 1, 0) <= 0) return false;
  char buffer[256];
  return read(0, buffer, sizeof buffer) <= 0;
}

const char* FramingName(bool pipe, bool decnet) { return pipe ? "np" : decnet ? "dec" : "in"; }

}  // namespace

BlockServer::BlockServer(ServerOptions options) : options_(std::move(options)) {}

BlockServer::~BlockServer() {
  for (Client& client : clients_) close(client.fd);
  // Listeners that were never opened are still -1 and are skipped, so this also cleans up after a
  // Start that failed halfway.
  for (int fd : {tcpListener_, decnetListener_, pipeListener_})
    if (fd >= 0) close(fd);
  if (!options_.pipeName.empty())
    if (const auto path = net::PipeSocketPath(options_.pipeName)) unlink(path->c_str());
}

bool BlockServer::Start() {
  tcpListener_ = ListenTcp(tcpPort_);
  decnetListener_ = ListenTcp(decnetPort_);
  if (!options_.pipeName.empty()) pipeListener_ = net::ListenPipe(options_.pipeName);
  return tcpListener_ >= 0 && decnetListener_ >= 0 && (options_.pipeName.empty() || pipeListener_ >= 0);
}

void BlockServer::Run() {
  for (;;) {
    // The order fixes the indexes used below: 0 standard input, 1 TCP, 2 DECnet, 3 the pipe if
    // there is one. Clients begin at 3 or 4.
    std::vector<pollfd> watch{{0, POLLIN, 0}, {tcpListener_, POLLIN, 0}, {decnetListener_, POLLIN, 0}};
    if (pipeListener_ >= 0) watch.push_back({pipeListener_, POLLIN, 0});
    const std::size_t first = watch.size();
    for (const Client& client : clients_) watch.push_back({client.fd, POLLIN, 0});
    if (poll(watch.data(), watch.size(), 1000) < 0) continue;
    if ((watch[0].revents & (POLLIN | POLLHUP)) != 0 && InputEnded()) return;
    if (watch[1].revents & POLLIN) Accept(tcpListener_, Framing::kStream);
    if (watch[2].revents & POLLIN) Accept(decnetListener_, Framing::kDecnet);
    if (pipeListener_ >= 0 && (watch[3].revents & POLLIN)) Accept(pipeListener_, Framing::kPipe);
    // Accept may have appended clients since the poll. They have no entry in watch and wait for
    // the next pass.
    const std::size_t count = watch.size() - first;
    for (std::size_t i = 0; i < count && i < clients_.size(); ++i)
      if (watch[first + i].revents & (POLLIN | POLLHUP | POLLERR)) Receive(clients_[i]);
    // Erasing has to follow the loop above, which pairs clients_[i] with watch[first + i]. A
    // Client does not close its own descriptor.
    std::erase_if(clients_, [](const Client& c) {
      if (c.closing) close(c.fd);
      return c.closing;
    });
  }
}

void BlockServer::Accept(int listener, Framing framing) {
  const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  Client client;
  client.fd = fd;
  client.framing = framing;
  clients_.push_back(std::move(client));
}

void BlockServer::Receive(Client& client) {
  // The extra byte exposes a pipe message that is too long: with a capacity of 32092, one of 33000
  // bytes is received as 32093 and refused, not cut to fit.
  std::vector<std::uint8_t> buffer(options_.capacity + 1);
  const ssize_t got = recv(client.fd, buffer.data(), buffer.size(), 0);
  if (got <= 0) {
    client.closing = true;
    return;
  }
  if (client.framing == Framing::kPipe) {
    buffer.resize(static_cast<std::size_t>(got));
    if (buffer.size() < kHeader || buffer.size() > options_.capacity) {
      client.closing = true;
      return;
    }
    Handle(client, buffer);
    return;
  }
  // A stream read may hold part of a block or several, so bytes gather here and the loop takes
  // every whole block.
  client.input.insert(client.input.end(), buffer.begin(), buffer.begin() + got);
  std::vector<std::uint8_t> request;
  while (!client.closing && TakeRequest(client, request)) Handle(client, request);
}

// True means one block was moved from the input to request. False means that more bytes are needed
// or that the client is now closing.
bool BlockServer::TakeRequest(Client& client, std::vector<std::uint8_t>& request) {
  std::vector<std::uint8_t>& in = client.input;
  if (client.awaitingAnswer) {
    if (in.size() < kShortRecord) return false;
    if (std::memcmp(in.data(), "VMSR", 4) != 0) {
      client.closing = true;
      return false;
    }
    in.erase(in.begin(), in.begin() + kShortRecord);
    client.awaitingAnswer = false;
    client.recordMode = true;
    Send(client, client.heldReply);
    // Bytes behind the record may already hold a request. The call goes one level deep, as
    // awaitingAnswer is now false.
    return !in.empty() && TakeRequest(client, request);
  }
  if (in.size() < 4) return false;
  const std::uint32_t field = core::GetLe32(in.data());
  std::size_t take = field;
  // Tested before record mode, where 251 would fail the check for a multiple of 504.
  if (client.framing == Framing::kDecnet && field == kShortRecord) {
    take = kShortRecord;
  } else if (client.framing == Framing::kDecnet && client.recordMode) {
    if (field == 0 || field % kLongRecordUnit != 0) {
      client.closing = true;
      return false;
    }
    // Each record counts as 504 but brings 503 bytes: a field of 1512 means 3 records, so 1509
    // bytes are taken.
    take = field / kLongRecordUnit * kLongRecord;
  }
  // Whole records can overrun the capacity: 32092 bytes need 64 records, which is 32192 bytes. The
  // excess is cut off below.
  if (take < kHeader || take > options_.capacity + kLongRecordUnit) {
    client.closing = true;
    return false;
  }
  if (in.size() < take) return false;
  request.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(take));
  in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(take));
  if (request.size() > options_.capacity) request.resize(options_.capacity);
  return true;
}

// Both callers pass at least 84 bytes and at most the capacity, which the header reads and the
// copy into block rely on.
void BlockServer::Handle(Client& client, std::vector<std::uint8_t>& request) {
  const std::uint16_t opcode = core::GetLe16(request.data() + 6);
  const std::uint32_t field = core::GetLe32(request.data());
  // A block sent in records says the records' length; what arrived is what it holds.
  if (field != request.size()) core::PutLe32(request.data(), static_cast<std::uint32_t>(request.size()));
  using Mode = Misbehaviour::Mode;
  const Misbehaviour& m = options_.misbehaviour;
  const bool misbehave = m.Applies(opcode);
  // Returns before the dispatcher runs, so a silenced request has no effect and no log line.
  if (misbehave && m.mode == Mode::kSilent) return;

  std::vector<std::uint8_t> block(options_.capacity, 0);
  std::copy(request.begin(), request.end(), block.begin());
  // A request that makes the executing side fail fatally is answered as failed; the server goes on.
  if (core::RunWithRecoveryPoint([&] {
        core::SendFilRequest(block);
        return 0;
      }) != 0) {
    core::SetBlockStatus(block, -1);
    // With this length the resize below leaves just the header, carrying the status.
    core::PutLe32(block.data(), core::kRequestHeaderSize);
  }
  block.resize(std::min<std::size_t>(core::BlockLength(block), block.size()));
  if (options_.log != nullptr) {
    std::fprintf(options_.log, "%s %zu %u %u %d\n", FramingName(client.framing == Framing::kPipe,
                                                                 client.framing == Framing::kDecnet),
                 request.size(), static_cast<unsigned>(field), opcode, core::BlockStatus(block));
    std::fflush(options_.log);
  }

  if (client.framing == Framing::kDecnet && opcode == kOpenCheck) {
    client.recordMode = false;
    if (options_.recordMode) {
      std::vector<std::uint8_t> announcement(4 + kAnnouncementRest + 4 + kRecordModeRest, '.');
      std::memcpy(announcement.data(), "\r\n%D", 4);
      std::memcpy(announcement.data() + 4 + kAnnouncementRest, "VMS ", 4);
      Send(client, announcement);
      // The answer is already computed; TakeRequest sends it once the "VMSR" record arrives.
      // Returning here also bypasses the misbehaviours.
      client.heldReply = block;
      client.awaitingAnswer = true;
      return;
    }
  }
  if (misbehave) {
    switch (m.mode) {
      // This is the serving thread, so the other connections wait as well.
      case Mode::kSlow: std::this_thread::sleep_for(std::chrono::milliseconds(m.delayMs)); break;
      case Mode::kShort:
        block.resize(40);
        core::PutLe32(block.data(), 40);
        break;
      case Mode::kCut:
        // The length field keeps the full size: an answer of 200 bytes still says 200, but 100 are
        // sent. Send ignores closing, so they go out before Run closes the socket.
        block.resize(block.size() / 2);
        client.closing = true;
        break;
      case Mode::kGarbage:
        block.assign(100, 'z');
        client.closing = true;
        break;
      case Mode::kLong:
        block.resize(core::kRequestBlockSize + 1000, 0);
        core::PutLe32(block.data(), static_cast<std::uint32_t>(block.size()));
        break;
      default: break;
    }
  }
  Send(client, block);
}

void BlockServer::Send(Client& client, const std::vector<std::uint8_t>& bytes) {
  if (client.framing == Framing::kPipe) {
    // One send makes one message, so a pipe answer must not be split. MSG_NOSIGNAL turns a
    // vanished peer into an error instead of a SIGPIPE.
    if (send(client.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) client.closing = true;
    return;
  }
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t put = send(client.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (put <= 0) {
      client.closing = true;
      return;
    }
    sent += static_cast<std::size_t>(put);
  }
}

}  // namespace ql::tools
