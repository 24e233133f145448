/*
 * Maps a pipe name to the path of a Unix SOCK_SEQPACKET socket and carries out pipe calls on it,
 * with DOS error numbers as results. OpenPipe and ListenPipe both get their address from
 * FillAddress, which relies on PipeSocketPath, so client and server meet at the same path. No
 * state is kept here: the descriptor is the handle, and wait or no-wait mode lives in its
 * O_NONBLOCK flag.
 */
#include "platform/net/lanman_pipe.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/net/poll_wait.h"

namespace ql::net {
namespace {

std::vector<std::string> Components(std::string_view text) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == '\\' || c == '/') {
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  parts.push_back(part);
  return parts;
}

bool FillAddress(std::string_view pipeName, sockaddr_un& address) {
  const auto path = PipeSocketPath(pipeName);
  // A path that just fills sun_path is refused too, as one byte must stay for the closing zero.
  // The zeroed address supplies it, and ListenPipe reads the path back as a C string.
  if (!path || path->size() >= sizeof address.sun_path) return false;
  address = {};
  address.sun_family = AF_UNIX;
  path->copy(address.sun_path, path->size());
  return true;
}

}  // namespace

std::optional<std::string> PipeSocketPath(std::string_view pipeName) {
  const char* directory = std::getenv("QL_PIPEDIR");
  if (directory == nullptr || *directory == '\0') return std::nullopt;
  std::vector<std::string> parts = Components(pipeName);
  // "\\SERVER\PIPE\..." gives "", "", server, "pipe", ...; "\PIPE\..." gives "", "pipe", ...
  std::string server;
  std::size_t at;
  if (parts.size() >= 4 && parts[0].empty() && parts[1].empty()) {
    server = parts[2];
    at = 3;
    // An empty server must stop here, because further down an empty string means a pipe of this
    // machine.
    if (server.empty()) return std::nullopt;
  } else if (parts.size() >= 2 && parts[0].empty()) {
    at = 1;
  } else {
    return std::nullopt;
  }
  if (parts[at] != "pipe" || at + 1 >= parts.size()) return std::nullopt;
  std::string path = directory;
  // The server goes in right after "pipe", so the loop checks it like the name's parts:
  // "\\DOCS\PIPE\A" becomes "", "", docs, pipe, docs, a, and the path ends in /docs/a.
  if (!server.empty()) parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(at) + 1, server);
  for (std::size_t i = at + 1; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    path += "/" + part;
  }
  return path;
}

int OpenPipe(std::string_view pipeName, int& handle) {
  handle = -1;
  sockaddr_un address;
  if (!FillAddress(pipeName, address)) return kPipeNotFound;
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return kPipeBusy;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // close may change errno, so it is saved first. ENOENT means no socket file, ECONNREFUSED one
    // that nobody listens on; both count as no such pipe.
    const int error = errno;
    ::close(fd);
    return error == ENOENT || error == ECONNREFUSED ? kPipeNotFound : kPipeBusy;
  }
  handle = fd;
  return 0;
}

int SetPipeHandleState(int handle, unsigned state) {
  const int flags = ::fcntl(handle, F_GETFL);
  if (flags < 0) return kPipeBadHandle;
  const int wanted = (state & kPipeNoWait) ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
  return ::fcntl(handle, F_SETFL, wanted) == 0 ? 0 : kPipeBadHandle;
}

int WritePipe(int handle, std::span<const std::uint8_t> message, std::size_t& written) {
  written = 0;
  // MSG_NOSIGNAL makes a closed other end an error here instead of a SIGPIPE, which by default
  // ends the process.
  const ssize_t n = ::send(handle, message.data(), message.size(), MSG_NOSIGNAL);
  if (n >= 0) {
    written = static_cast<std::size_t>(n);
    return 0;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
  return errno == EBADF || errno == ENOTSOCK ? kPipeBadHandle : kPipeBroken;
}

int ReadPipe(int handle, std::span<std::uint8_t> buffer, std::size_t& read) {
  read = 0;
  // With MSG_TRUNC recv returns the message's full length even when the buffer is shorter: 300
  // bytes into a 100-byte buffer give n = 300, so read is 100 and the answer kPipeMoreData.
  const ssize_t n = ::recv(handle, buffer.data(), buffer.size(), MSG_TRUNC);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return kPipeNoData;
    return errno == EBADF || errno == ENOTSOCK ? kPipeBadHandle : kPipeBroken;
  }
  if (n == 0 && !buffer.empty()) return kPipeBroken;  // an orderly end: no empty messages here
  if (static_cast<std::size_t>(n) > buffer.size()) {
    read = buffer.size();
    return kPipeMoreData;
  }
  read = static_cast<std::size_t>(n);
  return 0;
}

bool WaitPipe(int handle, int ms) { return WaitReadable(handle, ms); }

void ClosePipe(int handle) {
  if (handle >= 0) ::close(handle);
}

int ListenPipe(std::string_view pipeName) {
  sockaddr_un address;
  if (!FillAddress(pipeName, address)) return -1;
  const std::string path = address.sun_path;
  const auto slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) ::mkdir(path.substr(0, slash).c_str(), 0700);
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  ::unlink(path.c_str());
  // bind refuses a path that exists, so a socket file left by an earlier listener is unlinked
  // first.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace ql::net
