// Drives engine_child over pipes. Every answer is awaited at most kAnswerMs, so a test never
// hangs on a child that went wrong.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace ql::core::testing {

class EngineChild {
 public:
  static constexpr int kAnswerMs = 60000;

  // `extraEnvironment`: NAME=VALUE entries added to this process's environment.
  explicit EngineChild(const std::vector<std::string>& extraEnvironment = {}) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::vector<std::string> env = extraEnvironment;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(QL_ENGINE_CHILD), nullptr};
    if (posix_spawn(&pid_, QL_ENGINE_CHILD, &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
  }
  ~EngineChild() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  EngineChild(const EngineChild&) = delete;
  EngineChild& operator=(const EngineChild&) = delete;

  bool Send(const std::string& command) {
    const std::string line = command + "\n";
    return write(in_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }
  // The next line of the child ("" when it did not answer in time).
  std::string ReadLine() {
    std::string answer;
    for (;;) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, kAnswerMs) <= 0) return "";
      char c;
      if (read(out_, &c, 1) != 1) return "";
      if (c == '\n') return answer;
      answer += c;
    }
  }
  std::string Ask(const std::string& command) { return Send(command) ? ReadLine() : ""; }
  // Stops the child at once, as a crash or a power cut would.
  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

}  // namespace ql::core::testing
