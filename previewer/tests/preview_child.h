// Runs the real qlpeekw as a child process under a UI script, bounded in time, and collects
// its exit code and transcript.
#pragma once

#include <string>
#include <vector>

namespace ql::previewer::testing {

struct PreviewRun {
  int exitCode = -1;  // -1: did not end in time (killed) or could not start
  std::vector<std::string> transcript;
  std::string stderrText;
};

PreviewRun RunPreviewer(const std::vector<std::string>& args, const std::string& script,
                        int timeoutMs = 30000);

// A fresh empty folder, removed when the test process ends.
std::string FreshFolder(const std::string& tag);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace ql::previewer::testing
