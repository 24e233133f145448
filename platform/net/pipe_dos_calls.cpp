/*
 * Puts the message pipes of lanman_pipe.h behind DOS file calls on interrupt 21h. Serve picks a
 * method by function number; Open connects through OpenPipe and stores the descriptor in pipes_
 * under a DOS handle, and later calls find it by BX. Unknown handles and names that are no pipe
 * return false, which leaves the call unclaimed. The no-wait bit is held twice, in the socket's
 * flags and in the Pipe record, and the record tells Read and Write whether to wait first.
 */
#include "platform/net/pipe_dos_calls.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "platform/net/dos_answers.h"
#include "platform/net/idle_service.h"
#include "platform/net/lanman_pipe.h"
#include "platform/net/poll_wait.h"
#include "platform/net/real_mode.h"

namespace ql::net {
namespace {

// DOS handles of pipes, apart from those of the other resident programs.
constexpr std::uint16_t kFirstHandle = 0x80;
// Gives the handles 0x80 to 0xBF.
constexpr std::uint16_t kHandleCount = 64;
constexpr std::uint16_t kTooManyFiles = 4;
constexpr std::size_t kMaxPipeName = 127;

struct Pipe {
  int fd = -1;
  unsigned state = 0;
};

// Also false while QL_PIPEDIR is unset, so opens then go unclaimed instead of failing with error
// 2.
bool IsPipeName(std::string_view name) { return PipeSocketPath(name).has_value(); }

class PipeDosCalls {
 public:
  explicit PipeDosCalls(const NetConfig& config)
      : timeoutMs_(TimeoutSetting(config, "redirector", "pipe-timeout-ms", 30000)),
        handler_(InstallInterruptHandler(0x21, [this](Registers& r) { return Serve(r); })) {}

  ~PipeDosCalls() {
    // The handler goes first, since it calls into this object and uses pipes_.
    RemoveInterruptHandler(handler_);
    for (auto& [handle, pipe] : pipes_) Close(pipe);
  }

  PipeDosCalls(const PipeDosCalls&) = delete;
  PipeDosCalls& operator=(const PipeDosCalls&) = delete;

 private:
  bool Serve(Registers& r) {
    if (r.ax == 0x5F34) return SetState(r);
    switch (High(r.ax)) {
      case 0x3D: return Open(r);
      case 0x3E: return CloseHandle(r);
      case 0x3F: return Read(r);
      case 0x40: return Write(r);
      default: return false;
    }
  }

  static void Close(Pipe& pipe) {
    if (pipe.fd < 0) return;
    // Unwatched while the descriptor is still open, as its number can be reused right after the
    // close.
    UnwatchHostSocket(pipe.fd);
    ClosePipe(pipe.fd);
    pipe.fd = -1;
  }

  Pipe* Find(std::uint16_t handle) {
    const auto it = pipes_.find(handle);
    return it == pipes_.end() ? nullptr : &it->second;
  }

  bool Open(Registers& r) {
    std::string_view name;
    if (!ReadFarText(DsDx(r), kMaxPipeName, name)) return false;
    // A name that is no pipe is a file, DOS's or a share's.
    if (!IsPipeName(name)) return false;
    // A free handle is sought before OpenPipe, so a full table makes no connection.
    std::uint16_t handle = kFirstHandle;
    while (handle < kFirstHandle + kHandleCount && pipes_.contains(handle)) ++handle;
    if (handle == kFirstHandle + kHandleCount) {
      RefuseDos(r, kTooManyFiles);
      return true;
    }
    int fd = -1;
    // OpenPipe's results are DOS error numbers already, 2 or 231 here, and go to the program
    // unchanged.
    if (const int error = OpenPipe(name, fd); error != 0) {
      RefuseDos(r, static_cast<std::uint16_t>(error));
      return true;
    }
    pipes_[handle].fd = fd;
    WatchHostSocket(fd);
    AnswerDos(r, handle);
    return true;
  }

  bool CloseHandle(Registers& r) {
    const auto it = pipes_.find(r.bx);
    if (it == pipes_.end()) return false;
    Close(it->second);
    pipes_.erase(it);
    AnswerDos(r, 0);
    return true;
  }

  bool SetState(Registers& r) {
    Pipe* pipe = Find(r.bx);
    if (pipe == nullptr) return false;
    // The socket is switched first and the state recorded after success, so the two agree about
    // no-wait.
    if (const int error = SetPipeHandleState(pipe->fd, r.cx); error != 0) {
      RefuseDos(r, static_cast<std::uint16_t>(error));
      return true;
    }
    pipe->state = r.cx;
    AnswerDos(r, 0);
    return true;
  }

  bool Read(Registers& r) {
    Pipe* pipe = Find(r.bx);
    if (pipe == nullptr) return false;
    const auto buffer = DosTransferBuffer(r);
    if (!buffer) return true;
    // In wait mode the socket is blocking, and ReadPipe alone would wait without limit on an empty
    // pipe; this wait brings in the time-out.
    if ((pipe->state & kPipeNoWait) == 0 && !WaitPipe(pipe->fd, timeoutMs_)) {
      RefuseDos(r, static_cast<std::uint16_t>(kPipeNoData));
      return true;
    }
    std::size_t read = 0;
    const int error = ReadPipe(pipe->fd, *buffer, read);
    if (error != 0) RefuseDos(r, static_cast<std::uint16_t>(error));
    else AnswerDos(r, static_cast<std::uint16_t>(read));
    return true;
  }

  bool Write(Registers& r) {
    Pipe* pipe = Find(r.bx);
    if (pipe == nullptr) return false;
    const auto buffer = DosTransferBuffer(r);
    if (!buffer) return true;
    if ((pipe->state & kPipeNoWait) == 0 && !WaitWritable(pipe->fd, timeoutMs_)) {
      // Running out of time counts as 0 bytes written, the same answer a full pipe gives in
      // no-wait mode.
      AnswerDos(r, 0);
      return true;
    }
    std::size_t written = 0;
    const int error = WritePipe(pipe->fd, *buffer, written);
    if (error != 0) RefuseDos(r, static_cast<std::uint16_t>(error));
    else AnswerDos(r, static_cast<std::uint16_t>(written));
    return true;
  }

  int timeoutMs_;
  int handler_;
  std::map<std::uint16_t, Pipe> pipes_;
};

std::unique_ptr<PipeDosCalls>& ThePipeDosCalls() {
  // The holder is not freed, so the destructor does not run during static destruction at exit.
  static auto* calls = new std::unique_ptr<PipeDosCalls>;
  return *calls;
}

}  // namespace

void InstallPipeDosCalls(const NetConfig& config) {
  // Clears the old instance before the new one is built, so their handlers are not installed
  // together.
  RemovePipeDosCalls();
  ThePipeDosCalls() = std::make_unique<PipeDosCalls>(config);
}

void RemovePipeDosCalls() { ThePipeDosCalls().reset(); }

}  // namespace ql::net
