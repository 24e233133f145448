/*
 * Gives DOS programs TCP and UDP through named devices backed by host sockets. An open assigns a
 * handle, IOCTL control messages bind it and then connect it, and reads and writes carry the data;
 * until a bind succeeds there is no socket, so transfers on a TCP or UDP handle are refused. Two
 * adjacent interrupts report the interface addresses and issue local port numbers. The handlers
 * share one object holding the device table, issued ports and remap rules, and the DOS and port
 * handlers return false for calls they do not own. Configuration decides whether that object
 * exists.
 */
#include "platform/net/tcpip_kernel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/net/dos_answers.h"
#include "platform/net/idle_service.h"
#include "platform/net/poll_wait.h"
#include "platform/net/real_mode.h"

namespace ql::net {
namespace {

// Handles run from 0x40 to 0x7F. A call on a handle that is not open here returns false and leaves
// the registers alone.
constexpr std::uint16_t kFirstHandle = 0x40;
constexpr std::uint16_t kHandleCount = 64;
constexpr std::size_t kConfigSize = 43;
constexpr std::size_t kControlReadSize = 7;
// Three 4-byte addresses: own address, mask and broadcast.
constexpr std::size_t kInterfaceSize = 12;
// The payload of a written datagram starts here, after the port, length and address fields.
constexpr std::size_t kDatagramHeader = 52;
// Received datagrams are laid out as an Ethernet frame: 14 bytes of link header and 20 of IP put
// the UDP header at 34 and its data at 42.
constexpr std::size_t kUdpHeaderAt = 34;
constexpr std::size_t kUdpDataAt = kUdpHeaderAt + 8;
// ServePorts cycles through 1024 to 4999, which is 3976 numbers.
constexpr std::uint16_t kFirstPort = 1024;
constexpr std::uint16_t kLastPort = 4999;

// Kernel errors (AX with carry, or a control message's status).
constexpr std::uint8_t kAborted = 50;
constexpr std::uint8_t kAlreadyConnected = 51;
constexpr std::uint8_t kNotConnected = 52;
constexpr std::uint8_t kTimedOut = 54;
constexpr std::uint8_t kRefused = 55;
constexpr std::uint8_t kAddressInUse = 56;
// DOS errors.
constexpr std::uint16_t kDosTooManyFiles = 4;
constexpr std::uint16_t kDosBadMemory = 9;
constexpr std::uint16_t kDosBadData = 13;
constexpr std::uint16_t kDosBadFunction = 1;

enum class DeviceKind { kStream, kDatagram, kConfig };

// State behind one open handle. The socket stays -1 until Bind succeeds, and CloseDevice puts it
// back to -1.
struct Device {
  DeviceKind kind;
  int fd = -1;
  bool connected = false;
  // The IOCTL device word. Bit 7 marks a character device, so it stays set whatever the program
  // stores.
  std::uint16_t information = 0x80;
};

// Swaps the port a program asks for with another host port; the destination address itself is not
// changed.
struct Remap {
  std::optional<std::uint32_t> address;  // host order; none: every address
  std::uint16_t port = 0;
  std::uint16_t hostPort = 0;
};

std::optional<std::uint32_t> ParseAddress(const std::string& text) {
  in_addr parsed{};
  if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return std::nullopt;
  return ntohl(parsed.s_addr);
}

// Accepts 1 to 65535 in decimal digits only. The five-character limit keeps the sum at 99999 or
// less, so it cannot overflow before the range check.
std::optional<std::uint16_t> ParsePort(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  long port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port == 0 || port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

std::optional<Remap> ParseRemap(const std::string& value) {
  const auto blank = value.find_first_of(" \t");
  if (blank == std::string::npos) return std::nullopt;
  std::string from = value.substr(0, blank);
  const std::string to = value.substr(value.find_first_not_of(" \t", blank));
  Remap remap;
  if (const auto colon = from.rfind(':'); colon != std::string::npos) {
    remap.address = ParseAddress(from.substr(0, colon));
    if (!remap.address) return std::nullopt;
    from = from.substr(colon + 1);
  }
  const auto port = ParsePort(from), hostPort = ParsePort(to);
  if (!port || !hostPort) return std::nullopt;
  remap.port = *port;
  remap.hostPort = *hostPort;
  return remap;
}

// Writes the high byte first, so 0x7F000001 becomes 7F 00 00 01. Ports in control messages and
// written datagrams go the other way, low byte first.
void PutAddress(std::uint8_t* p, std::uint32_t hostOrder) {
  p[0] = static_cast<std::uint8_t>(hostOrder >> 24);
  p[1] = static_cast<std::uint8_t>(hostOrder >> 16);
  p[2] = static_cast<std::uint8_t>(hostOrder >> 8);
  p[3] = static_cast<std::uint8_t>(hostOrder);
}

std::uint32_t GetAddress(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Codes fit in a byte because they serve both as AX in a refused DOS call and as the status of a
// control message. Errors without a case become kAborted.
std::uint8_t KernelErrorOf(int error) {
  switch (error) {
    case ECONNREFUSED: return kRefused;
    case ETIMEDOUT: return kTimedOut;
    case EADDRINUSE: return kAddressInUse;
    case EISCONN: return kAlreadyConnected;
    case ENOTCONN:
    case EPIPE: return kNotConnected;
    default: return kAborted;
  }
}

// Upper-cases before stripping the prefix, so "/dev/tcp-ip10" and "TCP-IP10" name the same device.
std::string DeviceName(std::string_view text) {
  std::string name;
  for (char c : text) name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  for (std::string_view prefix : {"\\DEV\\", "/DEV/"})
    if (name.starts_with(prefix)) name.erase(0, prefix.size());
  return name;
}

class Kernel {
 public:
  explicit Kernel(const NetConfig& config) {
    // A missing address and one that does not parse both end as 127.0.0.1.
    address_ = ParseAddress(config.Value("tcpip", "address").value_or("127.0.0.1")).value_or(0x7F000001);
    maskBits_ = static_cast<int>(std::clamp(config.Number("tcpip", "mask-bits", 8), 0L, 32L));
    // The top is 0xFE because the port service takes the next interrupt, which must still fit in a
    // byte.
    interrupt_ = static_cast<std::uint8_t>(std::clamp(config.Number("tcpip", "interrupt", 0x61), 0x20L, 0xFEL));
    receiveTimeoutMs_ = TimeoutSetting(config, "tcpip", "receive-timeout-ms", 30000);
    connectTimeoutMs_ = TimeoutSetting(config, "tcpip", "connect-timeout-ms", 10000);
    // Rules that do not parse are dropped, and the rest keep their configured order, which the
    // lookups depend on.
    for (const std::string& value : config.Values("tcpip", "remap"))
      if (const auto remap = ParseRemap(value)) remaps_.push_back(*remap);
    BuildNameServerTable(config.Values("tcpip", "ien116"), config.Values("tcpip", "dns"));
    // Installed last, once the settings and the name server table that the handlers read are
    // ready.
    handlers_ = {InstallInterruptHandler(0x21, [this](Registers& r) { return ServeDos(r); }),
                 InstallInterruptHandler(interrupt_, [this](Registers& r) { return ServeKernel(r); }),
                 InstallInterruptHandler(static_cast<std::uint8_t>(interrupt_ + 1),
                                         [this](Registers& r) { return ServePorts(r); })};
  }

  ~Kernel() {
    // Handlers go first, so no call can reach a device whose socket is already closed.
    for (int id : handlers_) RemoveInterruptHandler(id);
    for (auto& [handle, device] : devices_) CloseDevice(device);
  }

  // The handlers capture this object's address, so a copy would share their ids and sockets and
  // release them twice.
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

 private:
  void BuildNameServerTable(const std::vector<std::string>& ien116, const std::vector<std::string>& dns) {
    for (const auto* list : {&ien116, &dns}) {
      std::vector<std::uint32_t> addresses;
      for (const std::string& text : *list)
        if (const auto address = ParseAddress(text)) addresses.push_back(*address);
      // The count is a single byte.
      if (addresses.size() > 255) addresses.resize(255);
      nameServers_.push_back(static_cast<std::uint8_t>(addresses.size()));
      for (std::uint32_t address : addresses) {
        std::uint8_t bytes[4];
        PutAddress(bytes, address);
        nameServers_.insert(nameServers_.end(), bytes, bytes + 4);
      }
    }
    nameSegment_ = std::make_unique<FarSegment>(nameServers_);
  }

  bool ServeDos(Registers& r) {
    switch (High(r.ax)) {
      case 0x3D: return Open(r);
      case 0x3E: return Close(r);
      case 0x3F: return Read(r);
      case 0x40: return Write(r);
      case 0x44: return Control(r);
      default: return false;
    }
  }

  Device* Find(std::uint16_t handle) {
    const auto it = devices_.find(handle);
    return it == devices_.end() ? nullptr : &it->second;
  }

  // Claims only the three device names and gives out the lowest free handle. No socket is made
  // here; that waits for Bind.
  bool Open(Registers& r) {
    std::string_view text;
    if (!ReadFarText(DsDx(r), 127, text)) return false;
    const std::string name = DeviceName(text);
    DeviceKind kind;
    if (name == "TCP-IP10") kind = DeviceKind::kStream;
    else if (name == "UDP-IP10") kind = DeviceKind::kDatagram;
    else if (name == "ETHDEV27") kind = DeviceKind::kConfig;
    else return false;
    for (std::uint16_t handle = kFirstHandle; handle < kFirstHandle + kHandleCount; ++handle) {
      if (devices_.contains(handle)) continue;
      devices_.emplace(handle, Device{kind});
      AnswerDos(r, handle);
      return true;
    }
    RefuseDos(r, kDosTooManyFiles);
    return true;
  }

  bool Close(Registers& r) {
    const auto it = devices_.find(r.bx);
    if (it == devices_.end()) return false;
    CloseDevice(it->second);
    devices_.erase(it);
    AnswerDos(r, 0);
    return true;
  }

  static void CloseDevice(Device& device) {
    if (device.fd < 0) return;
    // Unwatched before closing, since the host may give the same descriptor number to a new socket
    // straight after.
    UnwatchHostSocket(device.fd);
    close(device.fd);
    device.fd = -1;
  }

  bool Read(Registers& r) {
    Device* device = Find(r.bx);
    if (device == nullptr) return false;
    const auto transfer = DosTransferBuffer(r);
    if (!transfer) return true;
    const std::span<std::uint8_t> buffer = *transfer;
    switch (device->kind) {
      case DeviceKind::kConfig: {
        std::array<std::uint8_t, kConfigSize> config{};
        // The far pointer to the name server table is split: offset in bytes 21 and 22, segment in
        // 29 and 30, low byte first. Segment 0x1234 gives 34 in byte 29 and 12 in byte 30. A
        // smaller buffer receives just the start of the record.
        config[1] = interrupt_;
        config[16] = static_cast<std::uint8_t>(maskBits_);
        const FarPointer table = nameSegment_->At(0);
        config[21] = Low(table.offset);
        config[22] = High(table.offset);
        config[29] = Low(table.segment);
        config[30] = High(table.segment);
        const std::size_t n = std::min(buffer.size(), config.size());
        std::copy_n(config.begin(), n, buffer.begin());
        AnswerDos(r, static_cast<std::uint16_t>(n));
        return true;
      }
      case DeviceKind::kStream: return ReadStream(r, *device, buffer);
      case DeviceKind::kDatagram: return ReadDatagram(r, *device, buffer);
    }
    return false;
  }

  bool ReadStream(Registers& r, Device& device, std::span<std::uint8_t> buffer) {
    if (device.fd < 0 || !device.connected) {
      RefuseDos(r, kNotConnected);
      return true;
    }
    // Waiting first turns a silent peer into kTimedOut instead of an endless block in recv.
    if (!WaitReadable(device.fd, receiveTimeoutMs_)) {
      RefuseDos(r, kTimedOut);
      return true;
    }
    const ssize_t got = recv(device.fd, buffer.data(), buffer.size(), 0);
    if (got < 0) {
      RefuseDos(r, KernelErrorOf(errno));
      return true;
    }
    // When the peer has closed its side, recv gives 0 and the program sees a successful read of 0
    // bytes.
    AnswerDos(r, static_cast<std::uint16_t>(got));
    return true;
  }

  bool ReadDatagram(Registers& r, Device& device, std::span<std::uint8_t> buffer) {
    if (device.fd < 0) {
      RefuseDos(r, kNotConnected);
      return true;
    }
    // Checked before receiving, so a buffer too small for the headers does not use up a datagram.
    if (buffer.size() < kUdpDataAt) {
      RefuseDos(r, kDosBadData);
      return true;
    }
    if (!WaitReadable(device.fd, receiveTimeoutMs_)) {
      RefuseDos(r, kTimedOut);
      return true;
    }
    // Larger than any UDP payload, so recvfrom never cuts one short; what does not fit the
    // program's buffer is dropped below.
    std::vector<std::uint8_t> datagram(65536);
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t got = recvfrom(device.fd, datagram.data(), datagram.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &size);
    if (got < 0) {
      RefuseDos(r, KernelErrorOf(errno));
      return true;
    }
    const std::uint32_t source = ntohl(from.sin_addr.s_addr);
    const std::uint16_t port = ReportedPort(source, ntohs(from.sin_port));
    const std::size_t n = std::min(static_cast<std::size_t>(got), buffer.size() - kUdpDataAt);
    // Header bytes not set below read as zero. For 300 bytes of data, bytes 16 and 17 hold 01 2C,
    // the UDP length holds 308 (01 34), and the call returns 342.
    std::fill(buffer.begin(), buffer.begin() + kUdpDataAt, 0);
    buffer[6] = static_cast<std::uint8_t>(kUdpHeaderAt);
    buffer[16] = static_cast<std::uint8_t>(n >> 8);
    buffer[17] = static_cast<std::uint8_t>(n);
    PutAddress(&buffer[26], source);
    PutAddress(&buffer[30], address_);
    buffer[kUdpHeaderAt] = static_cast<std::uint8_t>(port >> 8);
    buffer[kUdpHeaderAt + 1] = static_cast<std::uint8_t>(port);
    buffer[kUdpHeaderAt + 4] = static_cast<std::uint8_t>((n + 8) >> 8);
    buffer[kUdpHeaderAt + 5] = static_cast<std::uint8_t>(n + 8);
    std::copy_n(datagram.begin(), n, buffer.begin() + kUdpDataAt);
    AnswerDos(r, static_cast<std::uint16_t>(kUdpDataAt + n));
    return true;
  }

  bool Write(Registers& r) {
    Device* device = Find(r.bx);
    if (device == nullptr) return false;
    const auto transfer = DosTransferBuffer(r);
    if (!transfer) return true;
    const std::span<std::uint8_t> buffer = *transfer;
    if (device->kind == DeviceKind::kConfig) {
      RefuseDos(r, kDosBadFunction);
      return true;
    }
    if (device->fd < 0 || (device->kind == DeviceKind::kStream && !device->connected)) {
      RefuseDos(r, kNotConnected);
      return true;
    }
    if (device->kind == DeviceKind::kDatagram) return WriteDatagram(r, *device, buffer);
    std::size_t sent = 0;
    // send may take only part of the data, so the loop goes on until all is sent. A timeout or
    // error midway refuses the call without telling how much already went out.
    while (sent < buffer.size()) {
      if (!WaitWritable(device->fd, receiveTimeoutMs_)) {
        RefuseDos(r, kTimedOut);
        return true;
      }
      // MSG_NOSIGNAL makes a closed connection return EPIPE, reported as kNotConnected, instead of
      // raising SIGPIPE, which by default ends the process.
      const ssize_t put = send(device->fd, buffer.data() + sent, buffer.size() - sent, MSG_NOSIGNAL);
      if (put < 0) {
        RefuseDos(r, KernelErrorOf(errno));
        return true;
      }
      sent += static_cast<std::size_t>(put);
    }
    AnswerDos(r, static_cast<std::uint16_t>(sent));
    return true;
  }

  // Bytes 2 and 3 hold the port, 4 and 5 the payload length, 6 to 9 the address. The payload must
  // leave at least one byte over after the header, so a 60-byte buffer carries at most 7.
  bool WriteDatagram(Registers& r, Device& device, std::span<const std::uint8_t> buffer) {
    if (buffer.size() < kDatagramHeader + 1) {
      RefuseDos(r, kDosBadData);
      return true;
    }
    const std::size_t length = static_cast<std::size_t>(buffer[4] | buffer[5] << 8);
    if (length > buffer.size() - kDatagramHeader - 1) {
      RefuseDos(r, kDosBadData);
      return true;
    }
    const std::uint16_t port = static_cast<std::uint16_t>(buffer[2] | buffer[3] << 8);
    const sockaddr_in to = HostAddress(GetAddress(&buffer[6]), port);
    if (sendto(device.fd, buffer.data() + kDatagramHeader, length, 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) < 0) {
      RefuseDos(r, KernelErrorOf(errno));
      return true;
    }
    // Success reports the whole buffer, header included, as written.
    AnswerDos(r, static_cast<std::uint16_t>(buffer.size()));
    return true;
  }

  bool Control(Registers& r) {
    Device* device = Find(r.bx);
    if (device == nullptr) return false;
    switch (Low(r.ax)) {
      case 0x00:
        r.dx = device->information;
        AnswerDos(r, r.ax);
        return true;
      case 0x01:
        // Only the low seven bits come from DX: 0x0020 is stored as 0xA0.
        device->information = static_cast<std::uint16_t>(0x80 | (r.dx & 0x7F));
        AnswerDos(r, r.ax);
        return true;
      case 0x02: {
        const std::span<std::uint8_t> buffer = ResolveFar(DsDx(r), r.cx);
        if (buffer.empty()) {
          RefuseDos(r, kDosBadMemory);
          return true;
        }
        std::array<std::uint8_t, kControlReadSize> answer{};
        // The own address fills bytes 3 to 6; the bytes before it stay zero.
        PutAddress(&answer[3], address_);
        const std::size_t n = std::min(buffer.size(), answer.size());
        std::copy_n(answer.begin(), n, buffer.begin());
        AnswerDos(r, static_cast<std::uint16_t>(n));
        return true;
      }
      case 0x03: {
        const std::span<std::uint8_t> buffer = ResolveFar(DsDx(r), r.cx);
        if (buffer.empty()) {
          RefuseDos(r, kDosBadMemory);
          return true;
        }
        // The status replaces the command byte. The DOS call itself succeeds even when the message
        // fails, so a program has to look at this byte and not at carry.
        buffer[0] = ControlMessage(*device, buffer);
        AnswerDos(r, r.cx);
        return true;
      }
      case 0x06:
      case 0x07: {
        // Without a socket, the configuration device is ready and the others are not. The poll has
        // a zero timeout and so never waits; an error or hang-up also counts as ready.
        bool ready = device->kind == DeviceKind::kConfig;
        if (device->fd >= 0) {
          pollfd watch{device->fd, static_cast<short>(Low(r.ax) == 0x06 ? POLLIN : POLLOUT), 0};
          ready = poll(&watch, 1, 0) > 0;
        }
        SetLow(r.ax, ready ? 0xFF : 0x00);
        r.flags &= static_cast<std::uint16_t>(~kCarryFlag);
        return true;
      }
      default:
        RefuseDos(r, kDosBadFunction);
        return true;
    }
  }

  // Runs one command, chosen by byte 0, and returns its status, 0 for success. Each command checks
  // its own length before it reads its fields.
  std::uint8_t ControlMessage(Device& device, std::span<std::uint8_t> message) {
    switch (message[0]) {
      case 0:
        if (message.size() < 3) return kNotConnected;
        return Bind(device, static_cast<std::uint16_t>(message[1] | message[2] << 8));
      case 1:
        if (message.size() < 7) return kNotConnected;
        return Connect(device, GetAddress(&message[1]), static_cast<std::uint16_t>(message[5] | message[6] << 8));
      case 2:
      case 6: return 0;
      case 7: {
        if (message.size() < 6) return 1;
        const std::size_t n = message[1];
        const FarPointer at{static_cast<std::uint16_t>(message[4] | message[5] << 8),
                            static_cast<std::uint16_t>(message[2] | message[3] << 8)};
        // Copies are allowed only out of the name server segment, whose address the configuration
        // read gives out. The result starts at byte 1, so a count of 6 needs a message of at least
        // 7 bytes.
        if (at.segment != nameSegment_->Segment() || message.size() < n + 1) return 1;
        const std::span<std::uint8_t> memory = ResolveFar(at, n);
        if (memory.empty()) return 1;
        std::copy(memory.begin(), memory.end(), message.begin() + 1);
        return 0;
      }
      default: return kNotConnected;
    }
  }

  // Creates the socket, so it must come before Connect and any transfer. The device takes the
  // descriptor only after bind succeeds; after a failure it stays unbound and can be tried again.
  std::uint8_t Bind(Device& device, std::uint16_t port) {
    if (device.kind == DeviceKind::kConfig) return kNotConnected;
    if (device.fd >= 0) return kAddressInUse;
    const int fd = socket(AF_INET, (device.kind == DeviceKind::kStream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    if (fd < 0) return kAborted;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // A port issued by ServePorts is only a number and may be busy on the host, so binding it asks
    // for port 0 and the host picks a free one. Erasing it returns it to the pool; a later bind to
    // the same number, unless issued again, uses that exact port.
    local.sin_port = htons(issuedPorts_.erase(port) != 0 ? 0 : port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      const std::uint8_t code = KernelErrorOf(errno);
      close(fd);
      return code;
    }
    device.fd = fd;
    WatchHostSocket(fd);
    return 0;
  }

  std::uint8_t Connect(Device& device, std::uint32_t address, std::uint16_t port) {
    if (device.fd < 0) return kNotConnected;
    if (device.connected) return kAlreadyConnected;
    const sockaddr_in to = HostAddress(address, port);
    const int flags = fcntl(device.fd, F_GETFL);
    // Non-blocking for the connect alone, so that the configured timeout applies; the old flags
    // come back on success and failure alike.
    fcntl(device.fd, F_SETFL, flags | O_NONBLOCK);
    int error = 0;
    if (connect(device.fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
      error = errno;
      if (error == EINPROGRESS) {
        // Stands if the wait runs out. When the socket turns writable the attempt has ended, and
        // SO_ERROR replaces this with the real outcome, 0 if connected.
        error = ETIMEDOUT;
        if (WaitWritable(device.fd, connectTimeoutMs_)) {
          socklen_t size = sizeof error;
          getsockopt(device.fd, SOL_SOCKET, SO_ERROR, &error, &size);
        }
      }
    }
    fcntl(device.fd, F_SETFL, flags);
    if (error != 0) return KernelErrorOf(error);
    device.connected = true;
    return 0;
  }

  // An address-specific rule wins over one for every address.
  const Remap* FindRemap(std::uint32_t address, std::uint16_t port) const {
    const Remap* general = nullptr;
    for (const Remap& remap : remaps_) {
      if (remap.port != port) continue;
      if (!remap.address) {
        // Remembered and not returned, as a later rule may name the address. The first general
        // rule for the port is kept.
        if (general == nullptr) general = &remap;
      } else if (*remap.address == address) {
        return &remap;
      }
    }
    return general;
  }

  sockaddr_in HostAddress(std::uint32_t address, std::uint16_t port) const {
    if (const Remap* remap = FindRemap(address, port)) port = remap->hostPort;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    to.sin_port = htons(port);
    return to;
  }

  // The reverse of HostAddress: under "23 2323" a datagram from host port 2323 is reported as from
  // 23. Here the first matching rule wins, with no preference for one that names the address.
  std::uint16_t ReportedPort(std::uint32_t address, std::uint16_t hostPort) const {
    for (const Remap& remap : remaps_)
      if (remap.hostPort == hostPort && (!remap.address || *remap.address == address)) return remap.port;
    return hostPort;
  }

  bool ServeKernel(Registers& r) {
    switch (High(r.ax)) {
      case 0x00: {
        std::array<std::uint8_t, kInterfaceSize> block{};
        const std::uint32_t mask = maskBits_ == 0 ? 0 : ~0u << (32 - maskBits_);
        PutAddress(&block[0], address_);
        PutAddress(&block[4], mask);
        PutAddress(&block[8], address_ | ~mask);
        const std::span<std::uint8_t> out = ResolveFar(EsDi(r), std::min<std::size_t>(r.cx, block.size()));
        // The count comes from the resolved span, so at most CX bytes are written and an empty
        // span gets none.
        std::copy_n(block.begin(), out.size(), out.begin());
        r.ax = 0;
        return true;
      }
      case 0x15: r.ax = 0; return true;
      default: r.ax = 0xFFFF; return true;
    }
  }

  // Issues each number at most once until Bind takes it back. The loop tries every port in the
  // range a single time, and AX is 0 when all are outstanding.
  bool ServePorts(Registers& r) {
    if (High(r.ax) != 0x24) return false;
    for (int tries = 0; tries <= kLastPort - kFirstPort; ++tries) {
      const std::uint16_t port = nextPort_;
      // Moves on even when the port is still issued, wrapping from 4999 to 1024, so a number just
      // given back is not issued again at once.
      nextPort_ = nextPort_ == kLastPort ? kFirstPort : static_cast<std::uint16_t>(nextPort_ + 1);
      if (issuedPorts_.insert(port).second) {
        r.ax = port;
        return true;
      }
    }
    r.ax = 0;
    return true;
  }

  std::uint32_t address_ = 0x7F000001;
  int maskBits_ = 8;
  std::uint8_t interrupt_ = 0x61;
  int receiveTimeoutMs_ = 30000;
  int connectTimeoutMs_ = 10000;
  std::vector<Remap> remaps_;
  std::vector<std::uint8_t> nameServers_;
  std::unique_ptr<FarSegment> nameSegment_;
  std::map<std::uint16_t, Device> devices_;
  // Ports given out and not yet bound.
  std::set<std::uint16_t> issuedPorts_;
  std::uint16_t nextPort_ = kFirstPort;
  std::vector<int> handlers_;
};

// The holder is allocated and never freed, so program exit does not run the Kernel destructor;
// only RemoveTcpipKernel does.
std::unique_ptr<Kernel>& TheKernel() {
  static auto* kernel = new std::unique_ptr<Kernel>;
  return *kernel;
}

}  // namespace

void InstallTcpipKernel(const NetConfig& config) {
  // The old kernel must go first: make_unique would otherwise install the new handlers while the
  // old ones were still in place. It also means that a configuration with the flag off leaves no
  // kernel.
  RemoveTcpipKernel();
  if (config.Flag("tcpip", "kernel", false)) TheKernel() = std::make_unique<Kernel>(config);
}

void RemoveTcpipKernel() { TheKernel().reset(); }

}  // namespace ql::net
