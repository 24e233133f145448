// Drives dosfs_child over pipes. Every answer is awaited at most kAnswerMs, so a test never
// hangs on a child that went wrong.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

extern char** environ;

namespace ql::dosfs::testing {

class ChildProcess {
 public:
  static constexpr int kAnswerMs = 10000;

  ChildProcess() {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    char* argv[] = {const_cast<char*>(QL_DOSFS_CHILD), nullptr};
    if (posix_spawn(&pid_, QL_DOSFS_CHILD, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
  }
  ~ChildProcess() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0) {
      // The child ends at the end of its input; one that does not answer is stopped.
      if (!WaitExit()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (out_ >= 0) close(out_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool running() const { return pid_ > 0; }

  // Sends one command and answers the child's line ("" when it did not answer in time).
  std::string Ask(const std::string& command) {
    std::string line = command + "\n";
    if (write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
    std::string answer;
    for (;;) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, kAnswerMs) <= 0) return "";
      char c;
      if (read(out_, &c, 1) != 1) return "";
      if (c == '\n') return answer;
      answer.push_back(c);
    }
  }

 private:
  bool WaitExit() {
    pollfd p{out_, POLLIN, 0};
    // End of the child's output means it is leaving.
    char c;
    for (;;) {
      if (poll(&p, 1, kAnswerMs) <= 0) return false;
      if (read(out_, &c, 1) <= 0) break;
    }
    return waitpid(pid_, nullptr, 0) == pid_;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

}  // namespace ql::dosfs::testing
