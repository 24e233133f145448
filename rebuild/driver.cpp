/*
 * Runs one whole rebuild and returns its exit code. RunRebuild builds the session context first,
 * because the string files, the options and the connection that follow work on that session. With
 * a connection open, Dialogs asks the user what to do and leaves the answers in State().choice,
 * from which RunSteps picks the scans, full-text rebuilds or merge. A step's nonzero result stops
 * the later steps and becomes the failure text and exit code 1. The clean-up at the end runs
 * whether or not a connection was opened.
 */
#include "rebuild/driver.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/code_pages.h"
#include "core/connection.h"
#include "core/data_dictionary.h"
#include "core/error_state.h"
#include "core/fatal_error.h"
#include "core/hooks.h"
#include "core/lookup_caches.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "core/workstation_defaults.h"
#include "fulltext/word_lists.h"
#include "platform/winsys/host_paths.h"
#include "platform/winsys/window.h"
#include "rebuild/dialogs.h"
#include "rebuild/exclusive_use.h"
#include "rebuild/fulltext_rebuild.h"
#include "rebuild/options.h"
#include "rebuild/profile_merge.h"
#include "rebuild/rebuild_state.h"
#include "rebuild/start_indexes.h"
#include "rebuild/table_scan.h"

namespace ql::rebuild {
namespace {

constexpr std::size_t kWorkBlockSize = 1106;
// A zero-based index, so the rights item needs at least four bytes before this one may be written.
constexpr int kAllRightsByte = 3;
constexpr int kDataPathCutText = 4069;

// Reads the rights item, changes one byte and writes the whole item back, so the other rights
// bytes keep their values.
void GrantAllSessionRights() {
  std::vector<std::uint8_t> rights(core::ContextItemSize(core::kCtxUserRights), 0);
  core::GetContextItem(core::kCtxUserRights, rights);
  if (rights.size() > kAllRightsByte) rights[kAllRightsByte] = 255;
  core::SetContextItem(core::kCtxUserRights, rights);
}

void UseDefaultWorkstation() {
  const std::string id = core::GetWorkstationId();
  // The buffer takes the larger of the two lengths, since it is first filled as a workstation
  // record and then stored as a context item. With lengths of 100 and 120 it would have 120 zeroed
  // bytes.
  std::vector<std::uint8_t> record(
      std::max<std::size_t>(core::RecordLength(core::kWorkstation), core::ContextItemSize(core::kCtxWorkstation)), 0);
  core::InitWorkstationRecord(record, id.c_str());
  core::SetContextItem(core::kCtxWorkstation, record);
}

void OpenToolStringFiles() {
  const std::string dir = winsys::ExecutableDirectory() + "/";
  core::OpenStringFiles(dir + "quilsys.ctx", dir + "mendql.ctx");
}

int RunSteps() {
  RebuildState& state = State();
  const char mode = state.choice.Mode();
  const RebuildOptions& options = state.options;
  int result = 0;
  if (mode == 'A' || mode == 'N') {
    // Words are skipped only in mode A with the alternative option, where RebuildIndexFromArchive
    // follows the scan; noArchive alone still scans them.
    const bool skipWords = mode == 'A' && options.alternative;
    result = ScanTables(skipWords);
  }
  if (options.alternative || options.noArchive) {
    if (result == 0 && (mode == 'A' || mode == 'S')) {
      result = RebuildIndexFromArchive(options.noArchive);
      if (result == 0 && !options.noArchive) result = RestoreWordLists();
    }
  } else if (result == 0 && (mode == 'A' || mode == 'S')) {
    // Without a range the rebuild starts from a sound WORDS table.
    if (mode == 'S' && ReadRecordRange(options.range).first == 0) {
      // The scan takes its tables from the slots, so all are emptied and WORDS alone is put in
      // slot 0.
      state.choice.FillSlots(-1);
      state.choice.SetSlot(0, static_cast<std::int16_t>(core::kWords));
      result = ScanTables(false);
    }
    if (result == 0) result = RebuildFullText();
  }
  if (mode == 'D' && result == 0) result = MergeProfiles(state.choice.SecondDirectory());
  DestroyNoticeDialog();
  return result;
}

// The option's value is cut at the next "/": a host path after "datapath=" leaves nothing.
bool DataPathCutAtSlash(std::span<const char* const> args) {
  std::string option = core::StringText(3746);
  if (option.empty()) return false;
  std::string upper = option;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Starts at 1 to pass over the program name. With the option text "datapath=", the argument
  // "/datapath=/srv" loses its leading slash, matches at 0 and leaves "/srv", so the answer is
  // true. "datapath=C:" gives false.
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string_view arg(args[i]);
    if (!arg.empty() && (arg.front() == '/' || arg.front() == '-')) arg.remove_prefix(1);
    for (const std::string& name : {option, upper}) {
      const std::size_t at = arg.find(name);
      if (at != std::string_view::npos) return arg.substr(at + name.size()).starts_with('/');
    }
  }
  return false;
}

// 0 when the steps ran to their end, else 1 (the result dialog said so).
int Dialogs() {
  RebuildState& state = State();
  winsys::SetWindowText(state.mainWindow, core::StringText(4001));
  state.introText = LineFeedsToBlanks(core::StringText(4006));
  RunIntroductionDialog();
  if (state.dialogAnswer != kAnswerOk) return 0;

  fulltext::LoadIndexingTables();
  state.choice.Clear();
  // A range on the command line preselects S; otherwise the dialog starts on N.
  state.choice.SetMode(state.options.range.empty() ? 'N' : 'S');
  std::string connect = core::GetContextText(core::kCtxConnectString);
  // Only the last colon and what follows it are dropped, so "C:\DATA:X" becomes "C:\DATA" with its
  // drive colon kept.
  const std::size_t colon = connect.rfind(':');
  if (colon != std::string::npos) connect.resize(colon);
  state.choice.SetDatasetDirectory(connect);
  RunChoiceDialog();
  if (state.dialogAnswer != kAnswerOk) return 0;

  const int result = RunSteps();
  // RunResultDialog shows the last error text, so the success or failure text must be stored
  // before it opens.
  core::SetLastErrorText(LineFeedsToBlanks(core::StringText(result == 0 ? 4008 : 4009)));
  RunResultDialog();
  DestroyProgressDialog();
  return result == 0 ? 0 : kRunFailed;
}

}  // namespace

int RunRebuild(int argc, char** argv) {
  core::hooks::SetCursorShape(0);
  std::vector<std::string> converted;
  // All strings are converted before any c_str() pointer is taken, because growth of the vector
  // could move them and leave earlier pointers dangling.
  for (int i = 0; i < argc; ++i) converted.push_back(core::OemToAnsi(argv[i]));
  std::vector<const char*> arguments;
  for (const std::string& a : converted) arguments.push_back(a.c_str());
  const std::span<const char* const> args(arguments);

  std::vector<std::uint8_t> workBlock(kWorkBlockSize, 0);
  std::vector<std::uint8_t> image(core::ContextSize(), 0);
  core::CreateContext(image);
  UseDefaultWorkstation();
  OpenToolStringFiles();
  core::GetDataPath(args, true);

  RebuildState& state = State();
  ParseRangeOption(args, state.options.range);
  ParseAskOption(args, state.options.ask);
  ParseAltOption(args, state.options.alternative);
  ParseNoArcOption(args, state.options.noArchive);
  GrantAllSessionRights();
  core::hooks::ClearScreen();

  // Stays at failure unless Dialogs runs, so a refused data path and a failed connection both
  // return 1.
  int exitCode = kRunFailed;
  if (core::GetContextText(core::kCtxConnectString).empty() && DataPathCutAtSlash(args)) {
    core::hooks::ShowErrorBox(LineFeedsToBlanks(core::StringText(kDataPathCutText)).c_str(), 2);
  } else {
    RepairStartIndexes();
    if (core::open_connection() == 0) {
      // A fatal error closes the connection through this closer, which gives back a held
      // dataset first.
      core::SetConnectionCloser(&CloseConnectionReleasingHold);
      core::SetJournalOn(false);
      ParseWorkstationOption(args);
      exitCode = Dialogs();
    }
  }

  core::hooks::SetCursorShape(1);
  workBlock.clear();
  // Must come before the closer is reset and the string files are closed.
  CloseConnectionReleasingHold();
  core::SetConnectionCloser(nullptr);
  core::hooks::ClearScreen();
  core::CloseStringFiles();
  core::InvalidateLookupCaches();
  core::CurrentRequestState().cursor.savedKeys.clear();
  return exitCode;
}

}  // namespace ql::rebuild
