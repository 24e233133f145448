// Drives engine_child over pipes. Every answer is awaited at most kAnswerMs, so a test never
// hangs on a child that went wrong.
#pragma once

#include <string>
#include <vector>

#include "tools/testsupport/child_process.h"

namespace ql::core::testing {

class EngineChild {
 public:
  static constexpr int kAnswerMs = 60000;

  // `extraEnvironment`: NAME=VALUE entries added to this process's environment.
  explicit EngineChild(const std::vector<std::string>& extraEnvironment = {})
      : child_({.args = {QL_ENGINE_CHILD}, .environment = extraEnvironment}) {}
  // A child that is still running ends at once, as if the machine stopped.
  ~EngineChild() { child_.Kill(); }
  EngineChild(const EngineChild&) = delete;
  EngineChild& operator=(const EngineChild&) = delete;

  bool Send(const std::string& command) { return child_.Send(command); }
  // The next line of the child ("" when it did not answer in time).
  std::string ReadLine() {
    std::string answer;
    return child_.ReadLine(answer, kAnswerMs) ? answer : "";
  }
  std::string Ask(const std::string& command) { return child_.Ask(command, kAnswerMs); }
  // Stops the child at once, as a crash or a power cut would.
  void Kill() { child_.Kill(); }

 private:
  testsupport::ChildProcess child_;
};

}  // namespace ql::core::testing
