// qlutest: a utility built on the framework exactly as qlmailrq and qlmailin are (banner,
// switch table, response files, start-up, main step, shutdown), for the tests of the
// framework's runs. Its built-in name is QLUTEST, version 410 (QLUTEST_VERSION changes it),
// build 7; it needs one positional argument, a scenario:
//
//   show     prints "positional N: WORD" per positional argument and the switch values
//   status   rewrites the status line, appends to it, logs a line and a result code
//   prompt   waits for one key (so the next one is already waiting), then offers the exit
//            prompt
//   fatal    ends through FatalExit with exit code 0 (so 9)
//   dataset  prints the open dataset's database id from its CONTROL record (with /open)
//
// Switches: /data= /strdir= /user= (upper-cased) /tdir= /open (open the home dataset at
// start-up) /stat /nodel (inverted) /tag= (repeatable) /debug /? /h /help; with
// QLUTEST_REQUIRE=1 set, /user is required.
#include <cstdlib>
#include <string>

#include "mailutil/banner.h"
#include "mailutil/control_record.h"
#include "mailutil/keyboard.h"
#include "mailutil/log.h"
#include "mailutil/record_layout.h"
#include "mailutil/result_codes.h"
#include "mailutil/session.h"
#include "mailutil/status_display.h"
#include "mailutil/stream.h"
#include "mailutil/utility_program.h"

namespace ql::mailutil {
namespace {

constexpr int kVersion = 410;

std::string dataPath, stringsDirectory, userCode, temporaryDirectory, tag;
std::uint8_t openFlag = 0, statFlag = 0, deleteFlag = 0, debugFlag = 0;
DatasetSession session;

SwitchEntry switches[] = {
    {"DATA", &dataPath, 140, nullptr, nullptr, kSwitchValueRequired},
    {"STRDIR", &stringsDirectory, 140, nullptr, nullptr, kSwitchValueRequired},
    {"USER", &userCode, 81, nullptr, nullptr, kSwitchValueRequired | kSwitchUpperCase},
    {"TDIR", &temporaryDirectory, 140, nullptr, nullptr, kSwitchValueRequired},
    {"OPEN", nullptr, 0, &openFlag, nullptr, kSwitchNoValue},
    {"STAT", nullptr, 0, &statFlag, nullptr, kSwitchNoValue},
    {"NODEL", nullptr, 0, &deleteFlag, nullptr, kSwitchInverted | kSwitchNoValue},
    {"TAG", &tag, 0, nullptr, nullptr, kSwitchRepeatable},
    {"?", nullptr, 0, nullptr, UsageSwitchHandler, 0},
    {"H", nullptr, 0, nullptr, UsageSwitchHandler, 0},
    {"HELP", nullptr, 0, nullptr, UsageSwitchHandler, 0},
    {"DEBUG", nullptr, 0, &debugFlag, nullptr, kSwitchNoValue},
    {},
};

int VersionCode() {
  const char* text = std::getenv("QLUTEST_VERSION");
  return text != nullptr ? std::atoi(text) : kVersion;
}

void PrintUsage() {
  PrintVersionMessage(kVersion, 0x3F, "\n  Quillon framework test utility.\n");
  PrintVersionMessage(kVersion, 0x3F, "\n     USAGE:  %s <scenario>\n", ProgramName().c_str());
  PrintVersionMessage(kVersion, 0x3E, "             /strdir=<Quillon strings directory>\n");
}

void StartUtility(std::string_view programPath) {
  if (openFlag == 0) return;
  UtilityPaths paths{dataPath, stringsDirectory, "", userCode};
  OpenUtilitySession(programPath, paths, &session);
}

void ShowStatusScenario() {
  ShowStatus(0, "Doc: %8lu", 12345678ul);
  ShowStatus(0, "Doc: %8lu", 1ul);
  ShowStatus(0, "Doc: %lu", 1ul);
  ShowStatus(kStatusAppend, "%s", "done");
  Stream& out = Stream::StandardOutput();
  LogMessage(&out, "logged after the status");
  LogErrorCode(200, &out);
  ShowStatus(0, "%s", std::string(100, 'x').c_str());
}

int MainStep(std::span<const std::string> arguments) {
  Stream& out = Stream::StandardOutput();
  const std::string& scenario = arguments[1];
  if (scenario == "show") {
    for (std::size_t i = 1; i < arguments.size(); ++i) out.Print("positional %zu: %s\n", i, arguments[i].c_str());
    out.Print("data=%s user=%s tdir=%s tag=%s stat=%d delete=%d debug=%d\n", dataPath.c_str(), userCode.c_str(),
              temporaryDirectory.c_str(), tag.c_str(), statFlag, deleteFlag, debugFlag);
  } else if (scenario == "status") {
    ShowStatusScenario();
  } else if (scenario == "prompt") {
    ReadKey(kKeyNoEcho);
    CheckForExitRequest(kExitRequestAsk);
    out.Write("went on\n");
  } else if (scenario == "fatal") {
    FatalExit(0, &out, "Giving up.\n");
  } else if (scenario == "dataset") {
    const auto control = GetControlRecord();
    out.Print("dataset %.8s\n", reinterpret_cast<const char*>(control.data() + control_offset::kDatasetId));
  }
  return 0;
}

void Shutdown() {
  if (statFlag != 0) ShowStatus(kStatusEndLine, "%s", "");
  CloseAtExit(&session, kReportOnStream);
  Stream::StandardOutput().Write("shut down\n");
}

}  // namespace
}  // namespace ql::mailutil

int main(int argc, char** argv) {
  using namespace ql::mailutil;
  if (const char* require = std::getenv("QLUTEST_REQUIRE"); require != nullptr && *require == '1')
    switches[2].flags |= kSwitchRequired;
  UtilityProgram program;
  program.builtInName = "QLUTEST";
  program.versionCode = VersionCode();
  program.build = 7;
  program.switches = switches;
  program.requiredArguments = 1;
  program.printUsage = PrintUsage;
  program.startUtility = StartUtility;
  program.mainStep = MainStep;
  program.shutdown = Shutdown;
  return RunUtility(program, argc, argv);
}
