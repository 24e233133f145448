// Runs a program of the build folder as a real child process, with a UI script answering
// its boxes, and collects its exit code, standard output and transcript.
#pragma once

#include <string>
#include <vector>

namespace ql::core::testing {

struct ChildRun {
  int exitCode = -1;
  bool timedOut = false;  // it had not ended in time and was killed
  std::string output;
  std::vector<std::string> transcript;
};

// Runs bin/<program> with `args`; `script` becomes its QL_UI_SCRIPT, `windir` (when not
// empty) its QL_WINDIR. Its files go to a fresh folder. A run that does not end within two
// minutes is killed (exit code -1).
ChildRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                    const std::string& script, const std::string& windir = "");

// A fresh empty folder in the temporary directory, named after `tag`; removed when the test
// process ends.
std::string FreshFolder(const std::string& tag);

}  // namespace ql::core::testing
