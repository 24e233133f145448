// Runs a program of the window layer under a UI script: the script is written to a file the
// child finds through QL_UI_SCRIPT, and the transcript it writes to QL_UI_TRANSCRIPT is read
// back line by line once it has ended.
#pragma once

#include <string>
#include <vector>

#include "tools/testsupport/child_process.h"

namespace ql::testsupport {

struct ScriptedRun {
  int exitCode = -1;  // -1: did not start, ended by a signal, or killed on overrun
  bool timedOut = false;  // killed on overrun
  std::string output;  // when options.output is kPipe
  std::string error;   // when options.error is kPipe
  std::vector<std::string> transcript;
};

// `folder` (which must exist) receives script.txt and transcript.txt; the child's input is
// /dev/null.
ScriptedRun RunUnderUiScript(ChildOptions options, const std::string& script,
                             const std::string& folder, int timeoutMs);

}  // namespace ql::testsupport
