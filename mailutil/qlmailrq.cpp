// qlmailrq: answers the SEARCH, VIEW, CHECK-OUT and CHECK-IN requests mailed to an XPB
// mailbox.
//
//     qlmailrq <XPB Root Directory> <XPB E-Mail user name> <XPB App name> [/data=...] ...
//
// The start-up opens the home dataset (the /data connection string, else the datapath file)
// as the /user user, reads its CONTROL record and makes the /id workstation the session's
// (exit code 14 when it cannot); the main step answers every message of the mailbox
// ROOT\mail\users\USER\APP (mail_requests.h). Exit codes are the utilities'
// (result_codes.h).
#include <cstring>

#include "dos/api.h"
#include "mailutil/banner.h"
#include "mailutil/control_record.h"
#include "mailutil/library_text.h"
#include "mailutil/log.h"
#include "mailutil/mail_requests.h"
#include "mailutil/mailbox.h"
#include "mailutil/program_end.h"
#include "mailutil/record_layout.h"
#include "mailutil/request_run.h"
#include "mailutil/result_codes.h"
#include "mailutil/session.h"
#include "mailutil/status_display.h"
#include "mailutil/stream.h"
#include "mailutil/utility_program.h"

namespace ql::mailutil {
namespace {

constexpr int kVersion = 410;
constexpr int kBuild = 1;
constexpr std::size_t kPathSwitchSize = 140;
constexpr std::size_t kCodeSwitchSize = 81;
constexpr std::size_t kDatasetIdSize = 9;  // 8 characters and the terminator

// Receives the switch values while the command line is parsed. The initial values hold for
// switches that are not given: messages are deleted, and status and debug output are off.
struct Switches {
  std::string dataPath;
  std::string stringsDirectory;
  std::string userCode;
  std::string workstation;
  std::string temporaryDirectory;
  std::uint8_t showStatus = 0;
  std::uint8_t deleteProcessed = 1;
  std::uint8_t debug = 0;
};
// The switch table below stores addresses of these members, so the object has to live as long as
// the table.
Switches values;

// The table is handed over without a count, so the empty entry must stay last. NODEL is inverted:
// giving it clears deleteProcessed, which starts at 1. The sizes limit the text each switch can
// store.
SwitchEntry switches[] = {
    {"DATA", &values.dataPath, kPathSwitchSize, nullptr, nullptr, kSwitchValueRequired},
    {"STRDIR", &values.stringsDirectory, kPathSwitchSize, nullptr, nullptr, kSwitchValueRequired},
    {"USER", &values.userCode, kCodeSwitchSize, nullptr, nullptr, kSwitchValueRequired | kSwitchUpperCase},
    {"ID", &values.workstation, kCodeSwitchSize, nullptr, nullptr, kSwitchValueRequired | kSwitchUpperCase},
    {"STAT", nullptr, 0, &values.showStatus, nullptr, kSwitchNoValue},
    {"TDIR", &values.temporaryDirectory, kPathSwitchSize, nullptr, nullptr, kSwitchValueRequired},
    {"NODEL", nullptr, 0, &values.deleteProcessed, nullptr, kSwitchInverted | kSwitchNoValue},
    {"?", nullptr, 0, nullptr, UsageSwitchHandler, 0},
    {"H", nullptr, 0, nullptr, UsageSwitchHandler, 0},
    {"HELP", nullptr, 0, nullptr, UsageSwitchHandler, 0},
    {"DEBUG", nullptr, 0, &values.debug, nullptr, kSwitchNoValue},
    {},
};

// At file scope because StartUtility opens the session, ScanRequests works on it and Shutdown
// closes it, and these hooks share no argument that could carry it.
DatasetSession session;
std::string programPath;
std::string homeName;

// /nodel and /debug are accepted by the switch table but not listed here.
void PrintUsage() {
  constexpr unsigned kAll = 0x3F;
  PrintVersionMessage(kVersion, kAll, "\n  Quillon Remote User utility.\n");
  PrintVersionMessage(kVersion, kAll, "        For use with Quillon %s for %s.\n", "4.1", "DOS");
  PrintVersionMessage(kVersion, kAll, "\n     USAGE:  %s <XPB Root Directory> <XPB E-Mail user name> <XPB App name>\n",
                      ProgramName().c_str());
  PrintVersionMessage(kVersion, kAll, "\n         Optional switches:\n");
  PrintVersionMessage(kVersion, kAll, "             /data=<Quillon Datapath>\n");
  PrintVersionMessage(kVersion, 0x3E, "             /strdir=<Quillon strings directory>\n");
  PrintVersionMessage(kVersion, kAll, "             /user=<Quillon user code>\n");
  PrintVersionMessage(kVersion, kAll, "              /id=<QL workstation ID>\n");
  PrintVersionMessage(kVersion, kAll, "             /tdir=<Temporary directoy>\n");
  PrintVersionMessage(kVersion, kAll, "             /stat          (Show Status Display)\n");
}

void StartUtility(std::string_view path) {
  programPath = path;
  UtilityPaths paths{values.dataPath, values.stringsDirectory, "", values.userCode};
  OpenUtilitySession(path, paths, &session);
  // Has to follow OpenUtilitySession, because the control record is read from the home dataset
  // opened there.
  const auto control = GetControlRecord();
  const char* id = reinterpret_cast<const char*>(control.data()) + control_offset::kDatasetId;
  // The length is bounded by the field size, so an id without a terminator does not run on into
  // the bytes behind it.
  homeName.assign(id, strnlen(id, kDatasetIdSize));
  // The workstation code is turned into its stored form before it is passed on; the error text
  // below turns it back for display.
  ConvertStrings(kConsoleToStored, values.workstation);
  // Without /id no workstation is set at all.
  if (values.workstation.empty()) return;
  if (const int result = dos::ApiSetWorkstation(values.workstation); result != 0) {
    Stream& out = Stream::StandardOutput();
    out.Print("Error setting workstation ID. %s\n", ToDisplayText(values.workstation).c_str());
    LogErrorCode(result, &out);
    // Throws, so the main step is not reached; RunUtility still runs Shutdown, which closes the
    // session opened above.
    EndProgram(kExitWorkstation);
  }
}

int ScanRequests(std::span<const std::string> arguments) {
  RequestOptions options;
  // An empty switch leaves the default of RequestOptions in place.
  if (!values.temporaryDirectory.empty()) options.temporaryDirectory = values.temporaryDirectory;
  options.debug = values.debug != 0;
  options.showStatus = values.showStatus != 0;
  options.deleteProcessed = values.deleteProcessed != 0;
  // One run object serves all messages of the mailbox, so its sender map and reply files are
  // shared between them. homeName is filled by StartUtility, which therefore has to come first.
  // The three positional arguments start at index 1.
  RequestRun run(options, session, homeName, XpbFoldersOf(arguments[1], arguments[2], arguments[3]), programPath);
  // ProcessMailRequest returns 0 for each message, so the result is 0 after at least one visited
  // message and 512 for an empty mailbox.
  return ScanMailbox(run.folders, options.debug,
                     [&](const std::string& message) { return ProcessMailRequest(run, message); });
}

// Also runs after an early end, possibly before the session was opened, so it must not count on
// StartUtility having finished.
void Shutdown() {
  if (values.showStatus != 0) ShowStatus(kStatusEndLine, "%s", "");
  CloseAtExit(&session, kReportOnStream);
}

}  // namespace
}  // namespace ql::mailutil

int main(int argc, char** argv) {
  using namespace ql::mailutil;
  // Only describes the program; RunUtility does the work, calling startUtility before mainStep and
  // running shutdown once at the end, also when a ProgramEnd cuts the run short.
  UtilityProgram program;
  program.builtInName = "QLMAILRQ";
  program.versionCode = kVersion;
  program.build = kBuild;
  program.switches = switches;
  // Must match the highest index ScanRequests reads, arguments[3]; with a smaller number it could
  // read past the end of the span.
  program.requiredArguments = 3;
  program.printUsage = PrintUsage;
  program.startUtility = StartUtility;
  program.mainStep = ScanRequests;
  program.shutdown = Shutdown;
  return RunUtility(program, argc, argv);
}
