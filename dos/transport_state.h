// The network transports' part of a library session (a member of DosState, so the session
// table swaps it with the rest of the session). Only one connection is open at a time; a
// session switch closes the one it leaves and opens again the one it enters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ql::dos {

struct TransportState {
  // A transact failed: the connection carries nothing more until it is opened again, so the
  // close that follows the failure does not bury its text under a second one.
  bool failed = false;
  // IN: the socket (-1 closed) and whether it holds a place of the open-file list.
  int tcpSocket = -1;
  // DEC: the link (0 closed); record mode and the pending probe of the server's announcement.
  int decnetLink = 0;
  bool recordMode = false;
  bool probePending = true;
  // CVB: the SPX connection (0 none), the server's socket (high byte first in memory), the
  // local socket (as the driver gives it in DX), and the ECBs with their headers and buffers
  // (owned by the SPX transport; type-erased so that the session need not know them).
  int spxConnection = 0;
  std::uint16_t spxServerSocket = 0;
  std::uint16_t spxLocalSocket = 0;
  std::shared_ptr<void> spxBlocks;
  // NP: the pipe's handle (-1 closed).
  int pipeHandle = -1;
};

}  // namespace ql::dos
