// Runs a tool as a child process with pipes on its standard input and output (no shell),
// reading its answers line by line with a time limit, so a hung child fails the test.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace ql::tools::testing {

class ChildProcess {
 public:
  explicit ChildProcess(std::vector<std::string> args) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
  }
  ~ChildProcess() {
    CloseInput();
    if (pid_ > 0) {
      if (!Finished()) kill(pid_, SIGKILL);
      Wait();
    }
    if (fromChild_ >= 0) close(fromChild_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  void Send(const std::string& line) {
    const std::string text = line + "\n";
    if (write(toChild_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return;
  }
  void CloseInput() {
    if (toChild_ >= 0) close(toChild_);
    toChild_ = -1;
  }
  // The next line of output without its line end; false at the end or after 20 s.
  bool ReadLine(std::string& line) {
    line.clear();
    for (;;) {
      const std::size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return true;
      }
      pollfd p{fromChild_, POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0) return false;
      char chunk[65536];
      const ssize_t got = read(fromChild_, chunk, sizeof chunk);
      if (got <= 0) return false;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }
  // The exit code, or -1 when it did not end normally.
  int Wait() {
    if (pid_ <= 0) return -1;
    if (status_ < 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
    }
    return status_;
  }

 private:
  bool Finished() {
    if (status_ >= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
      return true;
    }
    return false;
  }
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  int status_ = -1;
  std::string buffer_;
};

// Runs a tool to its end; its exit code and standard output.
inline int RunTool(std::vector<std::string> args, std::string* output = nullptr) {
  ChildProcess child(std::move(args));
  if (!child.Started()) return -1;
  child.CloseInput();
  std::string line, all;
  while (child.ReadLine(line)) all += line + "\n";
  if (output) *output = all;
  return child.Wait();
}

}  // namespace ql::tools::testing
