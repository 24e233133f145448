#include "child_process.h"

#include <sstream>

#include "platform/winsys/host_paths.h"
#include "tools/testsupport/child_process.h"
#include "tools/testsupport/scratch_files.h"

namespace ql::core::testing {

namespace {
// A program that has not ended by then has hung; it is killed and the run fails.
constexpr int kRunMs = 120000;
}  // namespace

std::string FreshFolder(const std::string& tag) { return testsupport::FreshFolder("qlcore_" + tag); }

ChildRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                    const std::string& script, const std::string& windir) {
  std::string dir = FreshFolder("child");
  std::string scriptPath = dir + "/script.txt";
  std::string transcriptPath = dir + "/transcript.txt";
  testsupport::WriteWholeFile(scriptPath, script);

  testsupport::ChildOptions options;
  options.args = {winsys::ExecutableDirectory() + "/" + program};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.dropEnvironment = {"QL_UI_", "QL_WINDIR="};
  options.environment = {"QL_UI_SCRIPT=" + scriptPath, "QL_UI_TRANSCRIPT=" + transcriptPath};
  if (!windir.empty()) options.environment.push_back("QL_WINDIR=" + windir);
  options.pipeInput = false;
  const testsupport::ChildResult result = testsupport::RunChild(std::move(options), kRunMs);

  ChildRun run;
  run.exitCode = result.exitCode;
  run.output = result.output;
  std::istringstream lines(testsupport::ReadWholeFile(transcriptPath));
  for (std::string line; std::getline(lines, line);) run.transcript.push_back(line);
  return run;
}

}  // namespace ql::core::testing
