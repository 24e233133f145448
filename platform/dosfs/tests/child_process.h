// Drives dosfs_child over pipes. Every answer is awaited at most kAnswerMs, so a test never
// hangs on a child that went wrong; at the end the child leaves with its input, or is killed.
#pragma once

#include <string>

#include "tools/testsupport/child_process.h"

namespace ql::dosfs::testing {

class ChildProcess {
 public:
  static constexpr int kAnswerMs = 10000;

  ChildProcess() : child_(testsupport::ChildOptions{.args = {QL_DOSFS_CHILD}}) {}

  bool running() const { return child_.Started(); }

  // Sends one command and answers the child's line ("" when it did not answer in time).
  std::string Ask(const std::string& command) { return child_.Ask(command, kAnswerMs); }

 private:
  testsupport::ChildProcess child_;
};

}  // namespace ql::dosfs::testing
