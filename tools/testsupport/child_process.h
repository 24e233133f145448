// Runs a program as a real child process for a test: started with posix_spawn (no shell, no
// search of PATH), with extra environment entries, pipes on its standard input and output,
// answers read line by line and its end awaited, each within a time bound in milliseconds.
// A child that overruns its bound is killed, so a test fails instead of hanging.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ql::testsupport {

// Where one of the child's output streams goes.
enum class Stream { kInherit, kPipe, kDiscard };

struct ChildOptions {
  // args[0] is the program's path.
  std::vector<std::string> args = {};
  // NAME=VALUE entries; each replaces an entry of the same name in this process's environment.
  std::vector<std::string> environment = {};
  // Entries of this process's environment that start with one of these are not passed on.
  std::vector<std::string> dropEnvironment = {};
  // Empty: this process's working directory.
  std::string workingDirectory = {};
  // false: the child reads /dev/null.
  bool pipeInput = true;
  Stream output = Stream::kPipe;
  Stream error = Stream::kInherit;
};

class ChildProcess {
 public:
  // How long the destructor lets a child end after its input is closed before killing it.
  static constexpr int kStopMs = 10000;

  explicit ChildProcess(ChildOptions options);
  // Closes the input and waits at most kStopMs for the end; a child still running is killed.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }

  // Writes `line` and a line end; false when the input is closed or the write failed.
  bool Send(const std::string& line);
  // The next line of the output without its line end; false at the end of the output or
  // when no whole line came within `timeoutMs`.
  bool ReadLine(std::string& line, int timeoutMs);
  // Send, then ReadLine; "" when either failed.
  std::string Ask(const std::string& line, int timeoutMs);
  void CloseInput();

  // Collects the rest of the piped output and waits for the end, at most `timeoutMs` in all;
  // a child still running then is killed. The exit code, or -1 when the child did not start,
  // ended by a signal or was killed. Later calls answer the same.
  int Wait(int timeoutMs);
  // Stops the child at once, as a crash or a power cut would.
  void Kill();

  bool TimedOut() const { return timedOut_; }
  // The piped output not yet taken by ReadLine, and the piped standard error.
  const std::string& Output() const { return output_; }
  const std::string& ErrorOutput() const { return error_; }

 private:
  bool Reap(bool block);
  // Reads what the pipes hold into the buffers; false when neither can give more.
  bool ReadAvailable(int timeoutMs);

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int input_ = -1;
  int outputFd_ = -1;
  int errorFd_ = -1;
  int exitCode_ = -1;
  bool ended_ = false;
  bool timedOut_ = false;
  std::string output_;
  std::string error_;
};

struct ChildResult {
  int exitCode = -1;  // -1: did not start, ended by a signal, or killed on overrun
  bool timedOut = false;
  std::string output;  // when options.output is kPipe
  std::string error;   // when options.error is kPipe
};

// Runs a child to its end with its input closed at once, within `timeoutMs`.
ChildResult RunChild(ChildOptions options, int timeoutMs);

}  // namespace ql::testsupport
