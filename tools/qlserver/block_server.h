// The serving part of qlserver: listening sockets for the three framings of the DOS network
// transports, the connections on them, and a request block taken from each connection answered
// by the system's own dispatcher on the local transport.
//
// Framings, as the clients send them:
//   in    TCP: the block's total-length bytes (bytes 0-3 the total, low byte first); the answer
//         the same way
//   dec   TCP as "in", except that a block whose length field is 251 is a 251-byte record;
//         with record mode on, the open check (opcode 20) is answered first with the
//         announcement ("\r\n%D", 508 bytes, "VMS ", 512 bytes), the client's "VMSR" record
//         is awaited, and from then on a length field that is a multiple of 504 stands for that
//         many 503-byte records; the answer is always sent as "in" sends it
//   np    a message pipe (platform/net/lanman_pipe.h): one message is one block, each way
// A block that does not hold a whole header, or is longer than the server's block capacity,
// ends its connection.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/peersupport/misbehaviour.h"

namespace ql::tools {

struct ServerOptions {
  std::size_t capacity = 84 + 32008;
  bool recordMode = false;
  std::string pipeName;  // "\\SERVER\PIPE\NAME"; empty: no pipe
  Misbehaviour misbehaviour;  // its target is an opcode
  std::FILE* log = nullptr;
};

class BlockServer {
 public:
  explicit BlockServer(ServerOptions options);
  ~BlockServer();
  BlockServer(const BlockServer&) = delete;
  BlockServer& operator=(const BlockServer&) = delete;

  // False when a listening socket could not be made.
  bool Start();
  std::uint16_t TcpPort() const { return tcpPort_; }
  std::uint16_t DecnetPort() const { return decnetPort_; }
  // Serves until standard input ends.
  void Run();

 private:
  enum class Framing { kStream, kDecnet, kPipe };
  struct Client {
    int fd = -1;
    Framing framing = Framing::kStream;
    std::vector<std::uint8_t> input;
    bool recordMode = false;
    bool awaitingAnswer = false;  // the announcement was sent; the "VMSR" record is due
    std::vector<std::uint8_t> heldReply;
    bool closing = false;
  };

  void Accept(int listener, Framing framing);
  void Receive(Client& client);
  bool TakeRequest(Client& client, std::vector<std::uint8_t>& request);
  void Handle(Client& client, std::vector<std::uint8_t>& request);
  void Send(Client& client, const std::vector<std::uint8_t>& bytes);

  ServerOptions options_;
  int tcpListener_ = -1, decnetListener_ = -1, pipeListener_ = -1;
  std::uint16_t tcpPort_ = 0, decnetPort_ = 0;
  std::vector<Client> clients_;
};

}  // namespace ql::tools
