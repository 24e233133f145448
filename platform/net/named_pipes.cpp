/*
 * Serves DOS open, close, read, write and handle-state calls of interrupt 21h on pipes that are
 * connected Unix sockets. ServeDos picks the method by function number; Open files the socket in
 * pipes_ under a DOS handle, and the other calls look it up there by BX. Returning false leaves a
 * call unclaimed, true means it was dealt with here. The handle's state word decides whether a
 * transfer waits first. InstallPipeRedirector creates the single Redirector, and destroying it
 * removes its handlers and closes its pipes.
 */
#include "platform/net/named_pipes.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/net/dos_answers.h"
#include "platform/net/host_wait.h"
#include "platform/net/real_mode.h"

namespace ql::net {
namespace {

// Handles run from 0x80 to 0xBF, so 64 pipes can be open at once.
constexpr std::uint16_t kFirstHandle = 0x80;
constexpr std::uint16_t kHandleCount = 64;
constexpr std::uint16_t kNoWait = 0x8000;
// DOS errors.
constexpr std::uint16_t kFileNotFound = 2;
constexpr std::uint16_t kTooManyFiles = 4;
constexpr std::uint16_t kBadHandle = 6;
constexpr std::uint16_t kWriteFault = 29;
constexpr std::uint16_t kReadFault = 30;
constexpr std::uint16_t kBrokenPipe = 109;
constexpr std::uint16_t kNoData = 232;
constexpr std::size_t kMaxMessage = 65535;

std::vector<std::string> SplitParts(std::string_view name) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : name) {
    if (c == '\\' || c == '/') {
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
  }
  parts.push_back(part);
  return parts;
}

bool IsSafePart(const std::string& part) {
  // A separator cannot occur in a part, as SplitParts cuts there. A zero byte would end the path
  // early once it is used as a C string.
  return !part.empty() && part != "." && part != ".." && part.find('\0') == std::string::npos;
}

struct Pipe {
  int fd = -1;
  std::uint16_t state = 0;
};

class Redirector {
 public:
  explicit Redirector(const NetConfig& config) {
    // Held to 0 or more before the cast, since a negative setting would turn into a huge unsigned
    // wait.
    timeoutMs_ = static_cast<std::uint64_t>(std::max(0L, config.Number("pipes", "pipe-timeout-ms", 30000)));
    handlers_ = {InstallInterruptHandler(0x21, [this](Registers& r) { return ServeDos(r); }),
                 InstallInterruptHandler(0x2F, [](Registers& r) {
                   if (r.ax != 0xB800) return false;
                   SetLow(r.ax, 1);
                   r.bx = 0x0008;
                   return true;
                 })};
  }

  ~Redirector() {
    // Handlers go first, as they hold this object's address and use pipes_.
    for (int id : handlers_) RemoveInterruptHandler(id);
    for (auto& [handle, pipe] : pipes_) ClosePipe(pipe);
  }

  // A copy would remove the same handlers and close the same sockets a second time.
  Redirector(const Redirector&) = delete;
  Redirector& operator=(const Redirector&) = delete;

 private:
  bool ServeDos(Registers& r) {
    if (r.ax == 0x5F34) return SetState(r);
    switch (High(r.ax)) {
      case 0x3D: return Open(r);
      case 0x3E: return Close(r);
      case 0x3F: return Read(r);
      case 0x40: return Write(r);
      default: return false;
    }
  }

  static void ClosePipe(Pipe& pipe) {
    if (pipe.fd < 0) return;
    // The watch ends before the close, because the system may give the same number to the next
    // descriptor opened.
    UnwatchHostSocket(pipe.fd);
    close(pipe.fd);
    pipe.fd = -1;
  }

  Pipe* Find(std::uint16_t handle) {
    const auto it = pipes_.find(handle);
    return it == pipes_.end() ? nullptr : &it->second;
  }

  bool Open(Registers& r) {
    std::string_view name;
    if (!ReadFarText(DsDx(r), 127, name)) return false;
    const auto parts = SplitParts(name);
    // The size tests come first to keep the indexing in range. "\\DOCS\PIPE" has 4 parts and
    // counts as a pipe here, but PipeSocketPath wants 5, so it is refused with error 2 instead of
    // going unclaimed.
    const bool remote = parts.size() >= 4 && parts[0].empty() && parts[1].empty() && parts[3] == "pipe";
    const bool local = parts.size() >= 2 && parts[0].empty() && parts[1] == "pipe";
    if (!remote && !local) return false;
    const auto path = PipeSocketPath(name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (!path || path->size() >= sizeof address.sun_path) {
      RefuseDos(r, kFileNotFound);
      return true;
    }
    // The lowest free handle is found before connecting, so with none left the server sees no
    // connection.
    std::uint16_t handle = kFirstHandle;
    while (handle < kFirstHandle + kHandleCount && pipes_.contains(handle)) ++handle;
    if (handle == kFirstHandle + kHandleCount) {
      RefuseDos(r, kTooManyFiles);
      return true;
    }
    std::memcpy(address.sun_path, path->c_str(), path->size());
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      if (fd >= 0) close(fd);
      RefuseDos(r, kFileNotFound);
      return true;
    }
    pipes_[handle].fd = fd;
    WatchHostSocket(fd);
    AnswerDos(r, handle);
    return true;
  }

  bool Close(Registers& r) {
    const auto it = pipes_.find(r.bx);
    if (it == pipes_.end()) return false;
    ClosePipe(it->second);
    pipes_.erase(it);
    AnswerDos(r, 0);
    return true;
  }

  bool SetState(Registers& r) {
    Pipe* pipe = Find(r.bx);
    if (pipe == nullptr) {
      RefuseDos(r, kBadHandle);
      return true;
    }
    // Kept for later reads and writes; the socket's own flags are not touched.
    pipe->state = r.cx;
    AnswerDos(r, 0);
    return true;
  }

  bool Read(Registers& r) {
    Pipe* pipe = Find(r.bx);
    if (pipe == nullptr) return false;
    const auto transfer = DosTransferBuffer(r);
    if (!transfer) return true;
    const std::span<std::uint8_t> buffer = *transfer;
    const bool noWait = (pipe->state & kNoWait) != 0;
    if (!noWait && !WaitForHostSocket(pipe->fd, POLLIN, timeoutMs_)) {
      RefuseDos(r, kNoData);
      return true;
    }
    // One whole message is taken; what does not fit the caller's buffer is dropped.
    std::vector<std::uint8_t> message(kMaxMessage);
    // MSG_DONTWAIT applies in wait mode too: the waiting, with its limit, is done above, so recv
    // itself does not block.
    const ssize_t got = recv(pipe->fd, message.data(), message.size(), MSG_DONTWAIT);
    if (got < 0) {
      RefuseDos(r, errno == EAGAIN || errno == EWOULDBLOCK ? kNoData : kReadFault);
      return true;
    }
    if (got == 0) {
      RefuseDos(r, kBrokenPipe);
      return true;
    }
    // A 300-byte message for a 100-byte buffer copies 100 and answers 100. The count fits 16 bits
    // because recv was held to 65535.
    const std::size_t n = std::min(buffer.size(), static_cast<std::size_t>(got));
    std::copy_n(message.begin(), n, buffer.begin());
    AnswerDos(r, static_cast<std::uint16_t>(n));
    return true;
  }

  bool Write(Registers& r) {
    Pipe* pipe = Find(r.bx);
    if (pipe == nullptr) return false;
    const auto transfer = DosTransferBuffer(r);
    if (!transfer) return true;
    const std::span<std::uint8_t> buffer = *transfer;
    const bool noWait = (pipe->state & kNoWait) != 0;
    if (!noWait && !WaitForHostSocket(pipe->fd, POLLOUT, timeoutMs_)) {
      // A pipe that stays full to the end of the wait is answered as 0 bytes written, not as an
      // error.
      AnswerDos(r, 0);
      return true;
    }
    const ssize_t put = send(pipe->fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (put < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) AnswerDos(r, 0);
      else RefuseDos(r, errno == EPIPE || errno == ECONNRESET ? kBrokenPipe : kWriteFault);
      return true;
    }
    AnswerDos(r, static_cast<std::uint16_t>(put));
    return true;
  }

  std::uint64_t timeoutMs_ = 30000;
  std::map<std::uint16_t, Pipe> pipes_;
  std::vector<int> handlers_;
};

std::unique_ptr<Redirector>& TheRedirector() {
  // The holder is allocated once and not freed, so no Redirector is destroyed during static
  // destruction at exit, when things it uses may be gone.
  static auto* redirector = new std::unique_ptr<Redirector>;
  return *redirector;
}

}  // namespace

std::optional<std::string> PipeSocketPath(std::string_view dosName) {
  const char* folder = std::getenv("QL_PIPEDIR");
  if (folder == nullptr || *folder == '\0') return std::nullopt;
  const auto parts = SplitParts(dosName);
  std::vector<std::string> kept;
  // Five parts are needed so that something follows "pipe": "\\DOCS\PIPE\A\B" splits into "", "",
  // docs, pipe, a, b, keeps docs, a, b and gives docs.a.b.
  if (parts.size() >= 5 && parts[0].empty() && parts[1].empty() && parts[3] == "pipe") {
    kept.push_back(parts[2]);
    kept.insert(kept.end(), parts.begin() + 4, parts.end());
  } else if (parts.size() >= 3 && parts[0].empty() && parts[1] == "pipe") {
    kept.assign(parts.begin() + 2, parts.end());
  } else {
    return std::nullopt;
  }
  std::string path = std::string(folder) + "/";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (!IsSafePart(kept[i])) return std::nullopt;
    path += (i == 0 ? "" : ".") + kept[i];
  }
  return path;
}

void InstallPipeRedirector(const NetConfig& config) {
  // The old one must go before the new one is built, or both would have handlers installed at
  // once. Without the flag this leaves none.
  RemovePipeRedirector();
  if (config.Flag("pipes", "redirector", false)) TheRedirector() = std::make_unique<Redirector>(config);
}

void RemovePipeRedirector() { TheRedirector().reset(); }

}  // namespace ql::net
