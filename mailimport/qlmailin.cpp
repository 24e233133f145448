// qlmailin: imports the messages of an XPB mailbox as new documents.
//
//     qlmailin <XPB Root Directory> <XPB E-Mail user name> <XPB App name> /type=CODE ...
//
// The start-up opens the dataset (the /data connection string, else the datapath file) as
// the /user user and checks the /type, /app and /sec codes (exit code 10 when one is not
// valid); the main step imports every message of the mailbox (mail_import.h). Exit codes
// are the utilities' (mailutil/result_codes.h).
#include "mailimport/code_checks.h"
#include "mailimport/import_options.h"
#include "mailimport/mail_import.h"
#include "mailutil/banner.h"
#include "mailutil/library_text.h"
#include "mailutil/program_end.h"
#include "mailutil/result_codes.h"
#include "mailutil/session.h"
#include "mailutil/status_display.h"
#include "mailutil/stream.h"
#include "mailutil/utility_program.h"

namespace ql::mailimport {
namespace {

using namespace mailutil;

// Goes into the usage text's PrintVersionMessage calls and into main's versionCode. The "4.1" that
// PrintUsage prints is a literal of its own, so a new version has to be changed in both places.
constexpr int kVersion = 410;
constexpr int kBuild = 2;
constexpr std::size_t kCodeSwitchSize = 81;
constexpr std::size_t kPathSwitchSize = 140;

// Kept at file scope because StartUtility opens it and Shutdown closes it, and neither is handed a
// session.
DatasetSession session;

// The switch table below holds pointers into this object, so the reference has to be bound before
// the table is initialised. StartUtility and Shutdown read the parsed values through it.
ImportOptions& options = Options();

// An entry fills a text option of the given size, sets a number option or calls a handler. TYPE
// alone is required. NA and NODEL are inverted because their options say the opposite: /na turns
// importAttachments off, while /nh, not inverted, turns bodyOnly on. The empty entry ends the
// table and has to stay last.
SwitchEntry switches[] = {
    {"TYPE", &options.documentType, kCodeSwitchSize, nullptr, nullptr,
     kSwitchValueRequired | kSwitchUpperCase | kSwitchRequired},
    {"DATA", &options.dataPath, kPathSwitchSize, nullptr, nullptr, kSwitchValueRequired},
    {"STRDIR", &options.stringsDirectory, kPathSwitchSize, nullptr, nullptr, kSwitchValueRequired},
    {"USER", &options.userCode, kCodeSwitchSize, nullptr, nullptr, kSwitchValueRequired | kSwitchUpperCase},
    {"APP", &options.application, kCodeSwitchSize, nullptr, nullptr, kSwitchValueRequired | kSwitchUpperCase},
    {"SEC", &options.security, kCodeSwitchSize, nullptr, nullptr, kSwitchValueRequired | kSwitchUpperCase},
    {"STAT", nullptr, 0, &options.showStatus, nullptr, kSwitchNoValue},
    {"TDIR", &options.temporaryDirectory, kPathSwitchSize, nullptr, nullptr, kSwitchValueRequired},
    {"NA", nullptr, 0, &options.importAttachments, nullptr, kSwitchInverted | kSwitchNoValue},
    {"NH", nullptr, 0, &options.bodyOnly, nullptr, kSwitchNoValue},
    {"NODEL", nullptr, 0, &options.deleteImported, nullptr, kSwitchInverted | kSwitchNoValue},
    {"?", nullptr, 0, nullptr, UsageSwitchHandler, 0},
    {"H", nullptr, 0, nullptr, UsageSwitchHandler, 0},
    {"HELP", nullptr, 0, nullptr, UsageSwitchHandler, 0},
    {"DEBUG", nullptr, 0, &options.debug, nullptr, kSwitchNoValue},
    {},
};

void PrintUsage() {
  constexpr unsigned kAll = 0x3F;
  PrintVersionMessage(kVersion, kAll, "\n  Quillon utility to Import E-Mail messages.\n");
  PrintVersionMessage(kVersion, kAll, "        For use with Quillon %s for %s.\n", "4.1", "DOS");
  PrintVersionMessage(kVersion, kAll, "\n     USAGE:  %s <XPB Root Directory> <XPB E-Mail user name> <XPB App name>\n",
                      ProgramName().c_str());
  PrintVersionMessage(kVersion, kAll, "\n         Required switches:\n");
  PrintVersionMessage(kVersion, kAll, "             /type=<Quillon Document type code>\n");
  PrintVersionMessage(kVersion, kAll, "\n         Optional switches:\n");
  PrintVersionMessage(kVersion, kAll, "             /data=<Quillon Datapath>\n");
  // 0x3E is kAll (0x3F) without its lowest bit, the one line of the text whose mask differs.
  PrintVersionMessage(kVersion, 0x3E, "             /strdir=<Quillon strings directory>\n");
  PrintVersionMessage(kVersion, kAll, "             /user=<Quillon user code>\n");
  PrintVersionMessage(kVersion, kAll, "             /app=<Quillon application code>\n");
  PrintVersionMessage(kVersion, kAll, "             /sec=<Quillon security code>\n");
  PrintVersionMessage(kVersion, kAll, "             /tdir=<Temporary directoy>\n");
  PrintVersionMessage(kVersion, kAll, "             /stat          (Show Status Display)\n");
  PrintVersionMessage(kVersion, kAll, "             /na            (Don't import Attachments)\n");
  PrintVersionMessage(kVersion, kAll, "             /nh            (Remove Header information from Message)\n");
}

// The order matters: the codes are looked up in the dataset's tables, so the session is opened
// first, then the codes are converted, then checked.
void StartUtility(std::string_view programPath) {
  UtilityPaths paths{options.dataPath, options.stringsDirectory, "", options.userCode};
  OpenUtilitySession(programPath, paths, &session);
  // The session opener works on the copy in paths, so the user code it leaves there is taken back
  // into the options.
  options.userCode = paths.userCode;
  // Converted before the checks, so that a code typed with national characters is compared in the
  // character set the tables hold.
  ConvertStrings(kConsoleToStored, options.documentType, options.application, options.security);
  Stream* log = &Stream::StandardOutput();
  // The type is checked even when empty; an empty application or security code means the switch
  // was not given and is skipped. The first refusal ends the chain, so with /type=MEMO and a wrong
  // /app the security list is not looked at.
  if (IsValidDocType(options.documentType, log) != kResultOk ||
      (!options.application.empty() && IsValidApplication(options.application, log) != kResultOk) ||
      (!options.security.empty() && ValidateSecurityList(options.security, log) != kResultOk))
    EndProgram(kExitInvalidCode);
}

void Shutdown() {
  // Ends the status line before the session is closed, and only if /stat had turned the display
  // on.
  if (options.showStatus != 0) ShowStatus(kStatusEndLine, "%s", "");
  CloseAtExit(&session, kReportFatal);
}

}  // namespace
}  // namespace ql::mailimport

int main(int argc, char** argv) {
  using namespace ql::mailutil;
  UtilityProgram program;
  program.builtInName = "QLMAILIN";
  program.versionCode = ql::mailimport::kVersion;
  program.build = ql::mailimport::kBuild;
  program.switches = ql::mailimport::switches;
  // The positional arguments of the USAGE line: root directory, user name and application name.
  // Switches are not among them.
  program.requiredArguments = 3;
  program.printUsage = ql::mailimport::PrintUsage;
  program.startUtility = ql::mailimport::StartUtility;
  program.mainStep = ql::mailimport::ScanMailDirectory;
  program.shutdown = ql::mailimport::Shutdown;
  return RunUtility(program, argc, argv);
}
