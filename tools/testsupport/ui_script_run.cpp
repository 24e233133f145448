/*
 * Writes the script file, runs the child to its end through RunChild and only then reads the
 * transcript, so the lines are complete for a child that ended by itself. If no transcript can be
 * read, the list stays empty and the exit code and timedOut have to tell why.
 */
#include "tools/testsupport/ui_script_run.h"

#include <sstream>
#include <utility>

#include "tools/testsupport/scratch_files.h"

namespace ql::testsupport {

ScriptedRun RunUnderUiScript(ChildOptions options, const std::string& script,
                             const std::string& folder, int timeoutMs) {
  const std::string scriptPath = folder + "/script.txt";
  const std::string transcriptPath = folder + "/transcript.txt";
  WriteWholeFile(scriptPath, script);
  options.environment.push_back("QL_UI_SCRIPT=" + scriptPath);
  options.environment.push_back("QL_UI_TRANSCRIPT=" + transcriptPath);
  options.pipeInput = false;
  ChildResult result = RunChild(std::move(options), timeoutMs);

  ScriptedRun run;
  run.exitCode = result.exitCode;
  run.timedOut = result.timedOut;
  run.output = std::move(result.output);
  run.error = std::move(result.error);
  std::istringstream lines(ReadWholeFile(transcriptPath));
  for (std::string line; std::getline(lines, line);) run.transcript.push_back(line);
  return run;
}

}  // namespace ql::testsupport
