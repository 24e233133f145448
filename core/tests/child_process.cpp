/*
 * Starts a program from the running executable's own folder under a UI script and hands back what
 * the run produced. The options are completed first, then moved into the run, whose results are
 * moved out in turn.
 */
#include "child_process.h"

#include <utility>

#include "platform/winsys/host_paths.h"
#include "tools/testsupport/scratch_files.h"
#include "tools/testsupport/ui_script_run.h"

namespace ql::core::testing {

namespace {
// A program that has not ended by then has hung; it is killed and the run fails.
constexpr int kRunMs = 120000;
}  // namespace

std::string FreshFolder(const std::string& tag) { return testsupport::FreshFolder("qlcore_" + tag); }

ChildRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                    const std::string& script, const std::string& windir) {
  testsupport::ChildOptions options;
  options.args = {winsys::ExecutableDirectory() + "/" + program};
  options.args.insert(options.args.end(), args.begin(), args.end());
  // The test process's own settings must not reach the child, or a run would depend on how the
  // tests were started.
  options.dropEnvironment = {"QL_UI_", "QL_WINDIR="};
  if (!windir.empty()) options.environment.push_back("QL_WINDIR=" + windir);
  testsupport::ScriptedRun run =
      testsupport::RunUnderUiScript(std::move(options), script, FreshFolder("child"), kRunMs);
  return ChildRun{run.exitCode, run.timedOut, std::move(run.output), std::move(run.transcript)};
}

}  // namespace ql::core::testing
