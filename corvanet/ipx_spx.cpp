/*
 * Loads the registers for one driver function at a time and reads the answers back out of them.
 * IPXInitialize finds the entry point through interrupt 2Fh and keeps it in one shared pointer,
 * which CallDriver uses for each later request, so IPXInitialize or SPXInitialize has to succeed
 * first. BX selects the function, and ES:SI carries the ECB or buffer where there is one.
 */
#include "corvanet/ipx_spx.h"

#include <algorithm>
#include <array>

#include "platform/net/ipx_ecb.h"

namespace ql::corvanet {
namespace {

net::FarPointer& Entry() {
  static net::FarPointer entry{};
  return entry;
}

// Far-calls the driver; AL with AH cleared, or 0F0h without a driver.
int CallDriver(net::Registers& r) {
  if (Entry().IsNull() || !net::CallFar(Entry(), r)) return kIpxNotInstalled;
  return net::Low(r.ax);
}

}  // namespace

int IPXInitialize() {
  net::Registers r;
  r.ax = 0x7A00;
  net::Interrupt(0x2F, r);
  // FFh in AL means the driver is present and ES:DI holds its entry point. On another answer a
  // pointer stored earlier stays in place.
  if (net::Low(r.ax) != 0xFF) return kIpxNotInstalled;
  Entry() = net::EsDi(r);
  return 0;
}

void IPXResetEntry() { Entry() = {}; }

int IPXCall(int function, net::FarPointer ecb) {
  net::Registers r;
  r.bx = static_cast<std::uint16_t>(function);
  r.es = ecb.segment;
  r.si = ecb.offset;
  return CallDriver(r);
}

int SPXCall(int function, int connection, net::FarPointer ecbOrBuffer) {
  net::Registers r;
  r.bx = static_cast<std::uint16_t>(function);
  r.dx = static_cast<std::uint16_t>(connection);
  r.es = ecbOrBuffer.segment;
  r.si = ecbOrBuffer.offset;
  return CallDriver(r);
}

int IPXOpenSocket(std::uint16_t* socket, int longevity) {
  net::Registers r;
  r.bx = net::ipx_function::kOpenSocket;
  r.dx = *socket;
  r.ax = static_cast<std::uint16_t>(longevity & 0xFF);
  const int result = CallDriver(r);
  // A failed open leaves the caller's value alone; after a request for 0 this is the socket the
  // driver chose.
  if (result == 0) *socket = r.dx;
  return result;
}

int IPXCloseSocket(std::uint16_t socket) {
  net::Registers r;
  r.bx = net::ipx_function::kCloseSocket;
  r.dx = socket;
  return CallDriver(r);
}

int IPXGetLocalTarget(const std::uint8_t* destination, std::uint8_t* immediateAddress, int* transportTime) {
  // The 12 destination bytes and the 6 reply bytes share one segment, because ES serves both SI
  // (offset 0) and DI (offset 12).
  std::array<std::uint8_t, 18> buffer{};
  std::copy_n(destination, 12, buffer.data());
  net::FarSegment segment(buffer);
  net::Registers r;
  r.bx = net::ipx_function::kGetLocalTarget;
  r.es = segment.Segment();
  r.si = 0;
  r.di = 12;
  const int result = CallDriver(r);
  if (result == 0) {
    std::copy_n(buffer.data() + 12, 6, immediateAddress);
    if (transportTime) *transportTime = r.cx;
  }
  return result;
}

int IPXSendPacket(net::FarPointer ecb) { return IPXCall(net::ipx_function::kSendPacket, ecb); }
int IPXListenForPacket(net::FarPointer ecb) { return IPXCall(net::ipx_function::kListenForPacket, ecb); }
int IPXCancelEvent(net::FarPointer ecb) { return IPXCall(net::ipx_function::kCancelEvent, ecb); }

int IPXYield() {
  net::Registers r;
  r.bx = net::ipx_function::kYield;
  return CallDriver(r);
}

int SPXInitialize(int* major, int* minor, int* maxConnections, int* availableConnections) {
  if (IPXInitialize() != 0) return kIpxNotInstalled;
  net::Registers r;
  r.bx = net::ipx_function::kSpxInitialize;
  r.ax = 0;
  const int result = CallDriver(r);
  // Success is this nonzero value, so callers must not test for 0. The version is split by bytes:
  // BX = 030Ch gives major 3, minor 12.
  if (result == net::kSpxInstalled) {
    if (major) *major = net::High(r.bx);
    if (minor) *minor = net::Low(r.bx);
    if (maxConnections) *maxConnections = r.cx;
    if (availableConnections) *availableConnections = r.dx;
  }
  return result;
}

int SPXEstablishConnection(int retryCount, int watchdog, net::FarPointer ecb, int* connection) {
  net::Registers r;
  r.bx = net::ipx_function::kSpxEstablishConnection;
  // AL takes the retry count and AH the watchdog flag. Each is cut to a byte, so a count of 256
  // would arrive as 0.
  r.ax = net::Pair(static_cast<std::uint8_t>(watchdog), static_cast<std::uint8_t>(retryCount));
  r.es = ecb.segment;
  r.si = ecb.offset;
  const int result = CallDriver(r);
  if (result == 0 && connection) *connection = r.dx;
  return result;
}

int SPXTerminateConnection(int connection, net::FarPointer ecb) {
  return SPXCall(net::ipx_function::kSpxTerminateConnection, connection, ecb);
}
int SPXGetConnectionStatus(int connection, net::FarPointer statusBuffer) {
  return SPXCall(net::ipx_function::kSpxGetConnectionStatus, connection, statusBuffer);
}
int SPXSendSequencedPacket(int connection, net::FarPointer ecb) {
  return SPXCall(net::ipx_function::kSpxSendSequencedPacket, connection, ecb);
}
int SPXListenForSequencedPacket(net::FarPointer ecb) {
  return IPXCall(net::ipx_function::kSpxListenForSequencedPacket, ecb);
}

}  // namespace ql::corvanet
