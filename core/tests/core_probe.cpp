// core_probe: a small Windows-flavour program for the tests that need a real process (exit
// code 144 from the recovery point, boxes answered by a UI script).
//
//   core_probe fatal CODE [TEXT]           FatalError(CODE, TEXT)
//   core_probe engine CODE                 ReportEngineError with CODE, then "continued"
//   core_probe strings MAIN PROGRAM ID...  prints the text of each id ("-" for no program file)
//
// fatal and engine open quilsys.ctx beside the executable first.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/engine_error_report.h"
#include "core/error_state.h"
#include "core/fatal_error.h"
#include "core/flavour.h"
#include "core/string_files.h"
#include "platform/winsys/host_paths.h"

namespace {

int Run(int argc, char** argv) {
  using namespace ql::core;
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "strings" && argc >= 4) {
    std::string program = argv[3];
    OpenStringFiles(argv[2], program == "-" ? "" : program);
    for (int i = 4; i < argc; ++i) std::printf("%s\n", StringText(std::atoi(argv[i])).c_str());
    CloseStringFiles();
    return 0;
  }
  if ((mode != "fatal" && mode != "engine") || argc < 3) return 2;
  OpenStringFiles(ql::winsys::ExecutableDirectory() + "/quilsys.ctx");
  int code = std::atoi(argv[2]);
  if (mode == "fatal") FatalError(code, argc > 3 ? argv[3] : "");
  SetErrorNumber(code);
  ReportEngineError();
  std::printf("continued\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ql::core::SetFlavour(ql::core::BuildKind::Windows);
  int code = ql::core::RunWithRecoveryPoint([&] { return Run(argc, argv); });
  std::fflush(stdout);
  return code;
}
