#include "preview_child.h"

#include <sstream>

#include "tools/testsupport/child_process.h"
#include "tools/testsupport/scratch_files.h"

namespace ql::previewer::testing {

std::string FreshFolder(const std::string& tag) { return testsupport::FreshFolder("qlpeek_" + tag); }

void WriteFile(const std::string& path, const std::string& bytes) {
  testsupport::WriteWholeFile(path, bytes);
}

PreviewRun RunPreviewer(const std::vector<std::string>& args, const std::string& script, int timeoutMs) {
  const std::string dir = FreshFolder("run");
  const std::string scriptPath = dir + "/script.txt";
  const std::string transcriptPath = dir + "/transcript.txt";
  WriteFile(scriptPath, script);

  testsupport::ChildOptions options;
  options.args = {QL_QLPEEKW};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.dropEnvironment = {"QL_"};
  options.environment = {"QL_UI_SCRIPT=" + scriptPath, "QL_UI_TRANSCRIPT=" + transcriptPath};
  options.workingDirectory = dir;
  options.pipeInput = false;
  options.output = testsupport::Stream::kDiscard;
  options.error = testsupport::Stream::kPipe;
  const testsupport::ChildResult result = testsupport::RunChild(std::move(options), timeoutMs);

  PreviewRun run;
  run.exitCode = result.exitCode;
  run.stderrText = result.error;
  std::istringstream lines(testsupport::ReadWholeFile(transcriptPath));
  for (std::string line; std::getline(lines, line);) run.transcript.push_back(line);
  return run;
}

}  // namespace ql::previewer::testing
