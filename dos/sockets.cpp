/*
 * Offers socket calls on top of a TCP/IP kernel that is reached as DOS devices. SockOpen opens a
 * device, binds a port by control message and keeps the DOS handle in a slot, whose index is the
 * socket number; the other calls find the handle through that slot and then read, write or send
 * control messages. All of them share one error number, kept beside the slots. The kernel's
 * configuration is read once, on first need, and supplies the interrupt number, the network mask
 * and the place of the name-server table.
 */
#include "dos/sockets.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "dos/dos_calls.h"
#include "platform/clock/clock.h"
#include "platform/net/real_mode.h"

namespace ql::dos {
namespace {

constexpr std::uint16_t kRawMode = 0x60;
constexpr std::size_t kConfigSize = 43;
constexpr std::size_t kControlReadSize = 7;
constexpr std::size_t kInterfaceBlockSize = 12;
// Bytes that stand before the data in a datagram written to the UDP device.
constexpr std::size_t kDatagramHeader = 52;
constexpr std::uint64_t kTickMs = 55;
constexpr std::uint8_t kBindMessage = 0;
constexpr std::uint8_t kConnectMessage = 1;
constexpr std::uint8_t kStreamOption = 2;
constexpr std::uint8_t kSocketOption = 6;
constexpr std::uint8_t kReadMemoryMessage = 7;
constexpr int kStreamOptionFlag = 2;

// What is known of the kernel, kept until ResetSocketLibrary. ReadKernelConfig fills `config`; the
// address, interface block and mask are set by IsTcpKernelPresent and stay zero until it has found
// the kernel.
struct KernelInfo {
  std::optional<int> present;  // the kept answer of IsTcpKernelPresent
  bool configRead = false;
  std::array<std::uint8_t, kConfigSize> config{};
  IpAddress localAddress = 0;
  std::array<std::uint8_t, kInterfaceBlockSize> interfaceBlock{};
  std::array<std::uint8_t, 4> networkMask{};  // high byte first
};

struct Library {
  std::array<SocketSlot, kSocketSlots> slots{};
  int errorNumber = 0;
  KernelInfo kernel;
};

Library& State() {
  static Library library;
  return library;
}

// Kernel errors and the results overlap, so a number may be translated only once: 50 becomes 53,
// and a second pass would turn that into 57. Numbers not listed, such as the DOS error 2, pass
// through unchanged.
int TranslateError(int error) {
  switch (error) {
    case 50: return 53;
    case 51: return 56;
    case 52: return 57;
    case 53: return 57;
    case 54: return 60;
    case 55: return 61;
    case 56: return 59;
    case 57: return 35;
    case 58: return 58;
    default: return error;
  }
}

// A failed DOS or kernel call: its error translated.
int Fail(int error) {
  State().errorNumber = TranslateError(error);
  return -1;
}

// One of the library's own numbers, as it is.
int FailWith(int number) {
  State().errorNumber = number;
  return -1;
}

// The slot of a socket that is open, or null with error 9 set.
SocketSlot* OpenSlot(int socket) {
  // The number is set before the checks and stays at 9 even when the slot is found, so it has a
  // meaning only after a failed call; SockSend and SockReceive set it to 0 on success. A handle of
  // 0 marks a free slot.
  State().errorNumber = kSockErrBadSocket;
  if (socket < 0 || socket >= kSocketSlots) return nullptr;
  SocketSlot& slot = State().slots[static_cast<std::size_t>(socket)];
  return slot.handle == 0 ? nullptr : &slot;
}

std::uint8_t KernelInterrupt() {
  if (!State().kernel.configRead) ReadKernelConfig();
  return State().kernel.config[1];
}

void AddressBytes(IpAddress address, std::uint8_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(address >> (8 * i));
}

IpAddress AddressFromBytes(const std::uint8_t* p) { return MakeIpAddress(p[0], p[1], p[2], p[3]); }

// Writes a control message; its status (0 success), or the DOS error of the write.
int SendControl(int handle, std::span<std::uint8_t> message) {
  // The message buffer is used both ways: byte 0 carries the message type out and the status back.
  // A caller must therefore fill it anew before sending it again.
  const long written = DosWriteControl(handle, message);
  if (written < 0) return static_cast<int>(-written);
  return message[0];
}

// The port arrives in network order, while the message wants its low byte first. Port 53 is held
// as 3500h, so `high` is 0, `low` is 35h, and the message is 0, 35h, 0.
int BindPort(int handle, const SocketAddress& local) {
  const std::uint8_t high = static_cast<std::uint8_t>(local.port);  // the first byte in memory
  const std::uint8_t low = static_cast<std::uint8_t>(local.port >> 8);
  std::array<std::uint8_t, 3> message{kBindMessage, low, high};
  // Ports 0 and FFFFh mean that the caller leaves the choice open: the interrupt after the
  // kernel's own returns a port in AX, which replaces both bytes.
  if ((high == 0 && low == 0) || (high == 0xFF && low == 0xFF)) {
    net::Registers r;
    r.ax = 0x2400;
    net::Interrupt(static_cast<std::uint8_t>(KernelInterrupt() + 1), r);
    message[1] = net::Low(r.ax);
    message[2] = net::High(r.ax);
  }
  return SendControl(handle, message);
}

}  // namespace

IpAddress MakeIpAddress(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return static_cast<IpAddress>(a) | static_cast<IpAddress>(b) << 8 | static_cast<IpAddress>(c) << 16 |
         static_cast<IpAddress>(d) << 24;
}

std::uint32_t HostToNetLong(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}
std::uint32_t NetToHostLong(std::uint32_t v) { return HostToNetLong(v); }
std::uint16_t HostToNetShort(std::uint16_t v) { return static_cast<std::uint16_t>(v >> 8 | v << 8); }
std::uint16_t NetToHostShort(std::uint16_t v) { return HostToNetShort(v); }

// The second and third arguments are ignored. The DOS handle is opened before a slot is sought, so
// each later failure has to close it again.
int SockOpen(int type, int, int, const SocketAddress& local, int flags) {
  if (type != kSockStream && type != kSockDatagram) return FailWith(kSockErrBadType);
  const long opened = DosOpen(type == kSockStream ? "TCP-IP10" : "UDP-IP10", kDosReadWrite | kDosDenyNone);
  if (opened < 0) return Fail(static_cast<int>(-opened));
  const int handle = static_cast<int>(opened);
  DosSetDeviceInformation(handle, kRawMode);
  auto& slots = State().slots;
  const auto free = std::find_if(slots.begin(), slots.end(), [](const SocketSlot& s) { return s.handle == 0; });
  if (free == slots.end()) {
    DosClose(handle);
    return FailWith(kSockErrNoSlot);
  }
  if (const int status = BindPort(handle, local); status != 0) {
    DosClose(handle);
    return Fail(status);
  }
  // The slot is taken only after the bind has succeeded; a failed bind thus leaves it free.
  free->handle = static_cast<std::uint16_t>(handle);
  free->flags = 0;
  if (type == kSockStream && flags == kStreamOptionFlag) {
    std::array<std::uint8_t, 1> option{kStreamOption};
    if (const int status = SendControl(handle, option); status != 0) {
      DosClose(handle);
      free->handle = 0;
      return Fail(status);
    }
  }
  std::array<std::uint8_t, 2> option{kSocketOption, 0x80};
  // The status of this option is not looked at: the socket counts as open even if the kernel
  // refuses it.
  SendControl(handle, option);
  return static_cast<int>(free - slots.begin());
}

int SockClose(int socket) {
  SocketSlot* slot = OpenSlot(socket);
  if (slot == nullptr) return -1;
  // The handle is saved first because clearing the slot wipes it. The slot is free again even when
  // DOS reports an error on closing.
  const int handle = slot->handle;
  *slot = SocketSlot{};
  if (const long closed = DosClose(handle); closed < 0) return Fail(static_cast<int>(-closed));
  return 0;
}

long SockSend(int socket, std::span<const std::uint8_t> data) {
  SocketSlot* slot = OpenSlot(socket);
  if (slot == nullptr) return -1;
  const long written = DosWrite(slot->handle, data);
  if (written < 0) return Fail(static_cast<int>(-written));
  State().errorNumber = 0;
  return written;
}

long SockReceive(int socket, std::span<std::uint8_t> buffer) {
  SocketSlot* slot = OpenSlot(socket);
  if (slot == nullptr) return -1;
  const long got = DosRead(slot->handle, buffer);
  if (got < 0) return Fail(static_cast<int>(-got));
  State().errorNumber = 0;
  return got;
}

int SockConnect(int socket, const SocketAddress& to) {
  SocketSlot* slot = OpenSlot(socket);
  if (slot == nullptr) return -1;
  // Seven bytes: the type, the four address bytes and the port with its low byte first, so port 80
  // ends the message with 50h, 0.
  std::array<std::uint8_t, 7> message{kConnectMessage};
  AddressBytes(to.address, &message[1]);
  const std::uint16_t port = NetToHostShort(to.port);
  message[5] = static_cast<std::uint8_t>(port);
  message[6] = static_cast<std::uint8_t>(port >> 8);
  if (const int status = SendControl(slot->handle, message); status != 0) return Fail(status);
  return 0;
}

long SockSendTo(int socket, const SocketAddress& to, std::span<const std::uint8_t> data) {
  State().errorNumber = kSockErrNoBuffer;
  // The largest datagram holds 65482 bytes of data: with the 52-byte header and one trailing byte
  // the write is 65535 bytes, the most a 16-bit length can express.
  if (data.size() > 0xFFFF - kDatagramHeader - 1) return -1;
  std::vector<std::uint8_t> datagram(data.size() + kDatagramHeader + 2, 0);
  const std::uint16_t port = NetToHostShort(to.port);
  datagram[2] = static_cast<std::uint8_t>(port);
  datagram[3] = static_cast<std::uint8_t>(port >> 8);
  datagram[4] = static_cast<std::uint8_t>(data.size());
  datagram[5] = static_cast<std::uint8_t>(data.size() >> 8);
  AddressBytes(to.address, &datagram[6]);
  std::copy(data.begin(), data.end(), datagram.begin() + kDatagramHeader);
  const long written = SockSend(socket, std::span(datagram).first(data.size() + kDatagramHeader + 1));
  // The header and the trailing byte are taken off the count: 30 bytes of data are written as 83
  // and reported as 30.
  return written < 0 ? -1 : written - static_cast<long>(kDatagramHeader + 1);
}

long SockReceiveFrom(int socket, SocketAddress& from, std::span<std::uint8_t> buffer) {
  State().errorNumber = kSockErrNoBuffer;
  if (buffer.size() > 0xFFFF - kDatagramHeader - 1) buffer = buffer.first(0xFFFF - kDatagramHeader - 1);
  std::vector<std::uint8_t> datagram(buffer.size() + kDatagramHeader + 1, 0);
  const long got = SockReceive(socket, std::span(datagram).first(buffer.size() + kDatagramHeader));
  if (got < 0) return -1;
  const std::size_t size = static_cast<std::size_t>(got);
  // Bytes 6 and 7 give the offset of the UDP header, low byte first. The sender's address ends at
  // byte 29, hence the minimum of 30, and the UDP header itself needs 8 bytes.
  const std::size_t udp = static_cast<std::size_t>(datagram[6] | datagram[7] << 8);
  // The kernel's offsets are checked against what it gave before anything is copied.
  if (size < 30 || udp + 8 > size) return FailWith(kSockErrNoBuffer);
  from.family = 0x0200;
  from.address = AddressFromBytes(&datagram[26]);
  // The port stays in network order, so `from` can be passed to SockSendTo as it is to answer the
  // sender.
  from.port = static_cast<std::uint16_t>(datagram[udp] | datagram[udp + 1] << 8);
  const std::size_t length = static_cast<std::size_t>(datagram[16] << 8 | datagram[17]);
  // The smallest of three limits keeps the copy inside both buffers. With 100 bytes received and
  // the UDP header at 34, the data start at 42 and at most 58 bytes are copied.
  const std::size_t n = std::min({buffer.size(), length, size - udp - 8});
  std::copy_n(datagram.begin() + static_cast<std::ptrdiff_t>(udp + 8), n, buffer.begin());
  return static_cast<long>(n);
}

// Bit k of each mask stands for socket k; the masks come in as wishes and go out as what is ready.
// A socket ready for both reading and writing counts twice in the result.
int SockWait(int count, std::uint32_t& readMask, std::uint32_t& writeMask, long timeoutMs) {
  const std::uint32_t wantRead = readMask, wantWrite = writeMask;
  readMask = writeMask = 0;
  count = std::clamp(count, 0, kSocketSlots);
  const std::uint64_t startTick = clock::TickMs() / kTickMs;
  // Time is counted in whole ticks of 55 ms: 200 ms gives 3 ticks, and anything below 55 gives 0,
  // which means one look at the sockets without waiting.
  const std::uint64_t ticks = timeoutMs <= 0 ? 0 : static_cast<std::uint64_t>(timeoutMs) / kTickMs;
  for (;;) {
    int ready = 0;
    for (int k = 0; k < count; ++k) {
      const std::uint32_t bit = 1u << k;
      const int handle = State().slots[static_cast<std::size_t>(k)].handle;
      if (handle == 0) continue;
      if ((wantRead & bit) != 0 && DosDeviceReady(handle, false) > 0) {
        readMask |= bit;
        ++ready;
      }
      if ((wantWrite & bit) != 0 && DosDeviceReady(handle, true) > 0) {
        writeMask |= bit;
        ++ready;
      }
    }
    if (ready > 0 || clock::TickMs() / kTickMs - startTick >= ticks) return ready;
    ReleaseTimeSlice();
  }
}

// An index out of range is moved to the nearest slot, so the reference is valid for any n: -1
// gives slot 0.
SocketSlot& GetSocketSlot(int n) { return State().slots[static_cast<std::size_t>(std::clamp(n, 0, kSocketSlots - 1))]; }

int SocketErrorNumber() { return State().errorNumber; }
void SetSocketErrorNumber(int number) { State().errorNumber = number; }

void ReadKernelConfig() {
  KernelInfo& kernel = State().kernel;
  // Set before the device is opened, so a failed open is not tried again by the callers that test
  // this flag.
  kernel.configRead = true;
  const long opened = DosOpen("ETHDEV27", 0);
  if (opened < 0) return;
  DosSetDeviceInformation(static_cast<int>(opened), kRawMode);
  kernel.config.fill(0);
  DosRead(static_cast<int>(opened), kernel.config);
  DosClose(static_cast<int>(opened));
  net::Registers r;
  r.ax = 0x1500;
  net::Interrupt(kernel.config[1], r);
}

int IsTcpKernelPresent() {
  KernelInfo& kernel = State().kernel;
  if (kernel.present) return *kernel.present;
  // The answer "no" is stored first, so each early return below keeps it and later calls do not
  // probe again.
  kernel.present = 0;
  const long opened = DosOpen("UDP-IP10", kDosReadWrite | kDosDenyNone);
  if (opened < 0) return 0;
  std::array<std::uint8_t, kControlReadSize> control{};
  const long got = DosReadControl(static_cast<int>(opened), control);
  DosClose(static_cast<int>(opened));
  if (got < static_cast<long>(control.size())) return 0;
  kernel.localAddress = AddressFromBytes(&control[3]);
  ReadKernelConfig();
  net::FarSegment block(kernel.interfaceBlock);
  net::Registers r;
  r.ax = 0x0000;
  r.es = block.Segment();
  r.di = 0;
  r.cx = static_cast<std::uint16_t>(kernel.interfaceBlock.size());
  net::Interrupt(kernel.config[1], r);
  const int bits = std::min<int>(kernel.config[16], 32);
  // A prefix of 24 bits gives FFFFFF00h, stored as 255, 255, 255, 0. Zero bits need their own
  // case, because shifting a 32-bit value by 32 is undefined.
  const std::uint32_t mask = bits == 0 ? 0 : ~0u << (32 - bits);
  for (int i = 0; i < 4; ++i) kernel.networkMask[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(mask >> (24 - 8 * i));
  kernel.present = 1;
  return 1;
}

IpAddress LocalIpAddress() { return State().kernel.localAddress; }

// The table in the kernel's memory is a count byte with that many 4-byte addresses, first for IEN
// 116, then for DNS. With two IEN 116 servers the second count lies at offset 9. When a read
// fails, the addresses gathered so far are returned.
NameServerTable ReadNameServerTable(int socket) {
  NameServerTable table;
  if (!State().kernel.configRead) ReadKernelConfig();
  const auto& config = State().kernel.config;
  const net::FarPointer start{static_cast<std::uint16_t>(config[29] | config[30] << 8),
                              static_cast<std::uint16_t>(config[21] | config[22] << 8)};
  // An open socket is not required: without one, or when the kernel refuses the message, the
  // memory is read directly through ResolveFar.
  const SocketSlot* slot = OpenSlot(socket);
  // n bytes of the kernel's memory at `offset` into the table; false when they cannot be had.
  auto read = [&](std::size_t offset, std::size_t n, std::uint8_t* out) {
    const net::FarPointer at{start.segment, static_cast<std::uint16_t>(start.offset + offset)};
    if (slot != nullptr) {
      std::array<std::uint8_t, 6> message{kReadMemoryMessage, static_cast<std::uint8_t>(n), net::Low(at.offset),
                                          net::High(at.offset), net::Low(at.segment), net::High(at.segment)};
      if (SendControl(slot->handle, message) == 0) {
        // The bytes come back in the message from byte 1 on, which leaves room for 5 at most; the
        // loop below asks for 1 or 4.
        std::copy_n(message.begin() + 1, n, out);
        return true;
      }
    }
    const std::span<std::uint8_t> memory = net::ResolveFar(at, n);
    if (memory.empty()) return false;
    std::copy(memory.begin(), memory.end(), out);
    return true;
  };
  std::size_t offset = 0;
  for (auto* list : {&table.ien116, &table.domain}) {
    std::uint8_t count = 0;
    if (!read(offset, 1, &count)) return table;
    ++offset;
    for (std::uint8_t i = 0; i < count; ++i, offset += 4) {
      std::uint8_t bytes[4];
      if (!read(offset, 4, bytes)) return table;
      list->push_back(AddressFromBytes(bytes));
    }
  }
  return table;
}

// Forgets the slots, the error number and the kernel's data. DOS handles still held in slots are
// not closed here, so sockets have to be closed beforehand.
void ResetSocketLibrary() { State() = Library(); }

}  // namespace ql::dos
