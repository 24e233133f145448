// The data server's SPX socket of the test file server: accepts SPX connections, puts each
// request block together from its packets (spx_blocks.h), runs it through the system's own
// dispatcher on the local transport, and sends the answer back the same way. It speaks through
// the workstation's own IPX/SPX entry calls, as a DOS program would.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "platform/net/ecb_block.h"
#include "tools/peersupport/misbehaviour.h"
#include "tools/qlfileserver/spx_blocks.h"

namespace ql::tools {

class DataService {
 public:
  // `busy`: how many requests (of `busyOpcode` only, unless it is -1) are answered with the
  // busy status -23 instead of being run. `misbehaviour` (its target an opcode): "cut" sends
  // the answer's last packet with only half its bytes, its length field unchanged.
  DataService(std::uint16_t socket, std::size_t blockCapacity, int busy, int busyOpcode = -1,
              Misbehaviour misbehaviour = {});
  // False when SPX is not there or the socket cannot be opened.
  bool Start();
  // Takes in what has arrived and answers every block that is whole.
  void Poll();

 private:
  void Answer(std::uint16_t connection, std::vector<std::uint8_t>& block);
  bool Send(std::uint16_t connection, const std::vector<std::uint8_t>& packet);

  std::uint16_t socket_;
  std::size_t capacity_;
  int busy_;
  int busyOpcode_;
  Misbehaviour misbehaviour_;
  std::vector<std::unique_ptr<net::EcbBlock>> connectionListens_, sends_;
  std::deque<std::unique_ptr<net::EcbBlock>> listens_;  // in the order they were posted
  std::map<std::uint16_t, SpxBlockAssembler> connections_;
};

}  // namespace ql::tools
