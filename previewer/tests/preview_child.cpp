/*
 * Fits the shared test support to the previewer's tests: a run gets a fresh working folder, plays
 * the script against the program and returns its exit code, transcript and error text.
 */
#include "preview_child.h"

#include <utility>

#include "tools/testsupport/scratch_files.h"
#include "tools/testsupport/ui_script_run.h"

namespace ql::previewer::testing {

std::string FreshFolder(const std::string& tag) { return testsupport::FreshFolder("qlpeek_" + tag); }

void WriteFile(const std::string& path, const std::string& bytes) {
  testsupport::WriteWholeFile(path, bytes);
}

PreviewRun RunPreviewer(const std::vector<std::string>& args, const std::string& script, int timeoutMs) {
  const std::string dir = FreshFolder("run");
  testsupport::ChildOptions options;
  options.args = {QL_QLPEEKW};
  options.args.insert(options.args.end(), args.begin(), args.end());
  // Inherited QL_ settings would make the result depend on the shell that starts the tests.
  options.dropEnvironment = {"QL_"};
  options.workingDirectory = dir;
  options.output = testsupport::Stream::kDiscard;
  options.error = testsupport::Stream::kPipe;
  testsupport::ScriptedRun run = testsupport::RunUnderUiScript(std::move(options), script, dir, timeoutMs);
  return PreviewRun{run.exitCode, std::move(run.transcript), std::move(run.error)};
}

}  // namespace ql::previewer::testing
