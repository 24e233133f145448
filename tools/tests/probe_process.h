// Runs a tool as a child process with pipes on its standard input and output (no shell),
// reading its answers line by line with a time limit, so a hung child fails the test.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/testsupport/child_process.h"

namespace ql::tools::testing {

class ChildProcess {
 public:
  static constexpr int kLineMs = 20000;
  static constexpr int kEndMs = 60000;

  explicit ChildProcess(std::vector<std::string> args)
      : child_(testsupport::ChildOptions{.args = std::move(args)}) {}

  bool Started() const { return child_.Started(); }
  void Send(const std::string& line) { child_.Send(line); }
  void CloseInput() { child_.CloseInput(); }
  // The next line of output without its line end; false at the end or after kLineMs.
  bool ReadLine(std::string& line) { return child_.ReadLine(line, kLineMs); }
  // The exit code, or -1 when it did not start; 255 when it did not end normally (a signal,
  // or killed after kEndMs).
  int Wait() {
    const int code = child_.Wait(kEndMs);
    return code < 0 && Started() ? 255 : code;
  }

 private:
  testsupport::ChildProcess child_;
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
