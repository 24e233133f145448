/*
 * Runs screen commands by number and follows the chain of further commands they answer.
 * RunScreenCommand admits a number through IsScreenCommand, and RunStep then performs it and
 * answers a Step that either ends the chain or names the next command. The strings in Globals are
 * shared state that must be set before commands 84 and 96 use them. InstallScreenCommands
 * registers the dispatcher together with the launch and queue functions, and ResetScreenCommands
 * clears the strings and resets those modules.
 */
#include "winclient/screen_commands.h"

#include <cstring>
#include <vector>

#include "core/data_dictionary.h"
#include "core/hooks.h"
#include "core/record_fields.h"
#include "core/lookup_caches.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "storage/document_events.h"
#include "winclient/activity_bookkeeping.h"
#include "winclient/client_services.h"
#include "winclient/client_state.h"
#include "winclient/document_launch.h"
#include "winclient/document_queue.h"
#include "winclient/field_engine.h"
#include "winclient/launched_documents.h"
#include "winclient/profile_records.h"
#include "winclient/recent_documents.h"
#include "winclient/text_window.h"
#include "winclient/viewer_hookup.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

constexpr int kStay = 144;
constexpr int kSearch = 84;
constexpr int kRepeatSearch = 86;
constexpr int kProfileScreenState = 16;
constexpr int kVersionsListState = 38;
constexpr int kCommand87State = -11;
constexpr int kVersionsCaptionId = 2265;
constexpr std::size_t kCaptionLength = 59;
constexpr std::size_t kRowRecordLength = 989;
constexpr std::size_t kDirectoryLength = 69;
constexpr int kProfileNumber = 1, kProfileApplication = 6, kProfileFileName = 8, kProfileVersion = 38;
constexpr int kVersionDocument = 258, kVersionNumber = 259, kVersionFile = 260;
constexpr int kInfoEvent = 7;
// A chain of commands that each answer a further one ends after this many.
constexpr int kMaxChain = 64;

struct ScreenGlobals {
  std::string pendingSearch;
  std::string directory;
  std::string fileName;
};

ScreenGlobals& Globals() {
  static ScreenGlobals globals;
  return globals;
}

// The value has two meanings: with runNext it is the command to run next, without it the final
// answer for the caller.
struct Step {
  bool runNext = false;
  int value = 0;
};
Step Done(int answer) { return {false, answer}; }
// A hook's result: a further command runs next, 0 ends.
Step Then(int result) { return result != 0 ? Step{true, result} : Done(0); }

// An empty name reaches the hook as a null pointer. The results are shown only for a count above
// 0, and the caller gets the hook's answer unchanged.
int Search(int mode, const std::string& name, int count) {
  const int found = core::hooks::RunSearch(mode, name.empty() ? nullptr : name.c_str(), count);
  if (found > 0) core::hooks::ShowSearchResults();
  return found;
}

// Keep this list in step with the cases of RunStep. It also decides whether a chained command runs
// here or goes back to the caller, so a case added only there would not be reached.
bool IsScreenCommand(int c) {
  switch (c) {
    case 80: case 81: case 82: case 83: case 84: case 85: case 86: case 87: case 89: case 90: case 91: case 92:
    case 95: case 96: case 97: case 144: case 145: case 146: case 147: case 148: case 149: case 150: case 151:
    case 152: case 153: case 154: case 155: case 156: case 158: case 159: case 160: case 161: case 162: case 163:
      return true;
    default:
      return c >= 98 && c <= 105;
  }
}

Step RunStep(int c, TextWindow* window) {
  switch (c) {
    case 80: core::hooks::RunCommand80(); return Done(0);
    case 85: core::hooks::RunCommand85(); return Done(0);
    case 91: core::hooks::RunCommand91(); return Done(0);
    case 97: core::hooks::RunCommand97(); return Done(0);
    case 162: core::hooks::RunCommand162(); return Done(0);
    case 81:
      if (ProgramState() == kProfileScreenState) {
        // The layer's list window goes before the caller's window. The row must hold at least a
        // whole PROFILES record, because the span takes its length from the dictionary.
        if (const std::uint8_t* row = ListRowRecord(Layer().listWindow != nullptr ? Layer().listWindow : window))
          RetrieveArchivedDocument(std::span<const std::uint8_t>(row, core::RecordLength(core::kProfiles)));
      } else if (ProgramState() == 26) {
        core::hooks::RunCommand81();
      }
      return Done(0);
    case 82: case 83: core::hooks::RunCommand82(c == 83 ? 1 : 0); return Done(0);
    case kSearch: {
      const int current = CurrentCommand();
      if (current == 90 || current == 161 || current == 153 || current == 154) SetCurrentCommand(kSearch);
      // The name is taken and cleared before the search starts, so it serves one search; a later
      // command 84 without a new name passes null.
      const std::string name = Globals().pendingSearch;
      Globals().pendingSearch.clear();
      Search(1, name, 0);
      // Runs whatever the search found, unlike commands 86 and 98 to 105, which need a count above
      // 0.
      FinishLaunch();
      return Done(0);
    }
    case kRepeatSearch: {
      if (ClientMode() != 0) return Done(kRepeatSearch);
      SetCurrentCommand(kRepeatSearch);
      // The pending count is used once: a word of 5 searches with 5 and is set to -1 for the next
      // time. Anything below 1, or no context, searches with -1.
      int count = core::ContextExists() ? core::GetContextWord(core::kCtxPendingCommand) : -1;
      if (count < 1) count = -1;
      if (core::ContextExists()) core::SetContextWord(core::kCtxPendingCommand, -1);
      if (Search(0, "", count) > 0) FinishLaunch();
      // Outside the profile screen the chain goes on to command 144, whose step answers 144 to the
      // caller.
      return ProgramState() == kProfileScreenState ? Done(0) : Step{true, kStay};
    }
    case 87: {
      const int state = ProgramState();
      SetProgramState(kCommand87State);
      int r = core::hooks::RunCommand87();
      SetProgramState(state);
      // Passing 144 to Then would run that command and hand 144 to the caller; turning it into 0
      // ends the command plainly. Commands 90, 146, 151 and 152 do not do this, so their 144 gets
      // through.
      return Then(r == kStay ? 0 : r);
    }
    case 89: core::hooks::CheckInDocumentFile(nullptr, 0); return Done(0);
    case 90: return Then(core::hooks::RunCommand90());
    case 151: return Then(core::hooks::RunCommand151());
    case 152: return Then(core::hooks::RunCommand152());
    // Done hands the hook's answer straight to the caller, even when it is a number that RunStep
    // could run itself.
    case 92: return Done(core::hooks::RunCommand92());
    case 149: return Done(core::hooks::RunCommand149());
    case 150: return Done(core::hooks::RunCommand150());
    case 155: return Done(core::hooks::RunCommand155());
    case 95: case 147: {
      const int r = core::hooks::RunCommand147(1);
      return r == kStay ? Done(0) : Then(r);
    }
    case 96: {
      std::string path = Globals().directory;
      // An empty directory gets no backslash, so the file name is then passed on alone.
      if (!path.empty() && path.back() != '\\') path += '\\';
      RunViewerOnFile(path + Globals().fileName);
      return Done(0);
    }
    case kStay: return Done(kStay);
    case 145: {
      const int r = core::hooks::RunCommand145(1, 0);
      return Then(r == kStay ? 0 : r);
    }
    case 146: return Then(core::hooks::RunCommand146());
    case 148: core::hooks::RunCommand148(1); return Done(0);
    case 153: {
      const int r = core::hooks::RunCommand153();
      // A -1 must not leave here as it is, because callers take -1 to mean that the number is no
      // screen command.
      return Then(r == -1 || r == kStay ? 0 : r);
    }
    case 154: {
      const int r = core::hooks::RunCommand154();
      return Then(r == kStay ? 0 : r);
    }
    case 156: {
      TextWindow* list = Layer().listWindow != nullptr ? Layer().listWindow : window;
      std::uint8_t* row = ListRowRecord(list);
      std::vector<std::uint8_t> kept;
      if (row != nullptr) {
        kept.assign(row, row + std::min<std::size_t>(kRowRecordLength, static_cast<std::size_t>(list->recordLength)));
        kept.resize(kRowRecordLength, 0);
        Layer().currentRecord = row;
      }
      // The open reads Layer().currentRecord unless the versions list is up. The results are shown
      // again and the launch finished only when it succeeds.
      if (OpenCurrentInApplication() == 0) {
        core::hooks::ShowSearchResults();
        FinishLaunch();
      }
      return Done(0);
    }
    case 158: case 159: core::hooks::RunCommand158(c == 158 ? 1 : 0); return Done(0);
    case 160: core::hooks::RunCommand160(window); return Done(0);
    case 161: {
      const int r = ShowRecentDocuments();
      return Then(r == kStay ? 0 : r);
    }
    case 163:
      if (ProgramState() == kProfileScreenState) core::hooks::RunCommand163();
      return Done(0);
    default:
      // Commands 98 to 105 stand for stored searches 1 to 8: command 100 asks for name 3.
      if (c >= 98 && c <= 105) {
        SetCurrentCommand(kSearch);
        if (Search(1, StoredSearchName(c - 97), 0) > 0) FinishLaunch();
        return Done(0);
      }
      return Done(-1);
  }
}

}  // namespace

// When command 161 answers 84, the search runs in the next round and its 0 is returned. When it
// answers 164, which is no screen command, 164 goes back to the caller unrun.
int RunScreenCommand(int command, TextWindow* window) {
  if (!IsScreenCommand(command)) return -1;
  int current = command;
  for (int step = 0; step < kMaxChain; ++step) {
    const Step s = RunStep(current, window);
    if (!s.runNext) return s.value;
    // A further command that is not one of these is the caller's to run.
    if (!IsScreenCommand(s.value)) return s.value;
    current = s.value;
  }
  // The chain limit was reached: the answer is the command that would have run next.
  return current;
}

// The chosen row supplies only a document number and a version; the rest comes from a profile read
// afresh. A failure at any step answers -1, and the launch information is not touched until all
// the reads and the document event have succeeded.
int OpenCurrentInApplication() {
  std::uint32_t document = 0;
  std::uint16_t version = 0;
  const std::uint8_t* record = Layer().currentRecord;
  if (ProgramState() == kVersionsListState) {
    if (Layer().listWindow != nullptr)
      SetTextWindowTitle(Layer().listWindow, core::StringText(kVersionsCaptionId).substr(0, kCaptionLength));
    core::hooks::SelectVersionRow();
    const std::uint8_t* row = ListRowRecord(Layer().listWindow);
    if (row == nullptr) return -1;
    const std::span<const std::uint8_t> v(row, core::RecordLength(core::kVersions));
    document = core::GetFieldNumber(v, kVersionDocument);
    version = static_cast<std::uint16_t>(core::GetFieldNumber(v, kVersionNumber));
  } else {
    if (record == nullptr) return -1;
    const std::span<const std::uint8_t> p(record, core::RecordLength(core::kProfiles));
    document = core::GetFieldNumber(p, kProfileNumber);
    version = static_cast<std::uint16_t>(core::GetFieldNumber(p, kProfileVersion));
  }
  auto profile = ReadProfile(document);
  if (!profile) return -1;
  // For an older version only the file name is swapped, and only in this local copy. With profile
  // version 3 and chosen version 2, the launch gets the file of version 2 and the other fields of
  // the profile.
  if (version != core::GetFieldNumber(*profile, kProfileVersion)) {
    const auto v = ReadVersion(document, version);
    if (!v) return -1;
    core::PutFieldText(*profile, kProfileFileName, core::GetFieldText(*v, kVersionFile));
  }
  Record application(core::RecordLength(core::kApplicat), 0);
  const std::string code = core::GetFieldText(*profile, kProfileApplication);
  if (core::LookupApplication(code, application) != 0) return -1;
  storage::FileInfoRecord info{};
  storage::DocumentEventArea area;
  area.info = &info;
  if (storage::RunDocumentEvent(kInfoEvent, document, version, area) != 0) return -1;
  storage::CurrentDocument launch = LoadLaunchInformation();
  launch.SetVersion(0, version);
  // Stored before LaunchScreen runs, so the chosen version is already in the launch information
  // when the launch begins.
  StoreLaunchInformation(launch);
  return LaunchScreen(*profile, code) == 0 ? 0 : -1;
}

// Only the first 8 characters of the name are kept.
void SetPendingStoredSearch(std::string_view name) { Globals().pendingSearch = std::string(name.substr(0, 8)); }

void SetCurrentDocumentPath(std::string_view directory, std::string_view fileName) {
  // The directory is cut to 68 characters, the file name is kept whole.
  Globals().directory = std::string(directory.substr(0, kDirectoryLength - 1));
  Globals().fileName = std::string(fileName);
}

void InstallScreenCommands() {
  ClientServices services;
  services.runScreenCommand = RunScreenCommand;
  services.processEndedLaunches = ProcessEndedLaunches;
  services.taskEnded = [](std::uint32_t task) { return TaskEnded(task); };
  services.launchedDocumentCount = LaunchedEntryCount;
  services.openNextQueuedDocument = OpenNextQueuedDocument;
  SetClientServices(std::move(services));
}

void ResetScreenCommands() {
  Globals() = ScreenGlobals{};
  ResetDocumentLaunch();
  ResetLaunchedDocuments();
  ResetDocumentQueue();
}

}  // namespace ql::winclient
