/*
 * Opens documents in their applications and keeps the profiles' in-use marks in step with that.
 * OpenDocument takes one document and LaunchScreen works on a row of profile slots; both get a
 * command expanded into the shared globals and pass to MarkAndStart, which marks the profiles,
 * starts the command and handles a failed start. FinishLaunch is the other end, where activity is
 * booked and the launch is registered or cleared. The stages share the launch information in the
 * session context, which is loaded and stored as a whole, so a change must be stored before
 * another stage loads it.
 */
#include "winclient/document_launch.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/char_case.h"
#include "core/data_dictionary.h"
#include "core/document_security.h"
#include "core/error_state.h"
#include "core/format_text.h"
#include "core/hooks.h"
#include "core/localised_words.h"
#include "core/lookup_caches.h"
#include "core/record_fields.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "platform/clock/clock.h"
#include "storage/document_events.h"
#include "storage/export_files.h"
#include "storage/integration_runner.h"
#include "winclient/activity_bookkeeping.h"
#include "winclient/app_keystrokes.h"
#include "winclient/client_state.h"
#include "winclient/dataset_control.h"
#include "winclient/document_queue.h"
#include "winclient/handler_support.h"
#include "winclient/profile_records.h"
#include "winclient/recent_documents.h"
#include "winclient/rights.h"

namespace ql::winclient {
namespace {

namespace cd = storage::current_document;

constexpr int kProfileNumber = 1, kProfileApplication = 6, kProfileRevised = 28, kProfileReviser = 29,
              kProfileInUse = 30, kProfileStatus = 31, kProfileSecond = 40;
constexpr int kAppCode = 87, kAppCommand = 89, kAppEventsOnFailure = 92, kAppLetter = 95, kAppSecondCommand = 96;
constexpr std::size_t kCommandFieldLength = 129;
constexpr int kOpenRight = 86;
constexpr int kNoShellRight = 28;

constexpr int kHeldId = 504;
constexpr int kNoOpenRightId = 506;
constexpr int kArchivedId = 544;
constexpr int kApplicationMissingId = 557;
constexpr int kProfileMissingId = 558;
constexpr int kChangedMeanwhileId = 559;
constexpr int kCommandNotBuiltId = 560;
constexpr int kNoAccessId = 562;
constexpr int kNotAvailableId = 563;
constexpr int kHeldByProgramId = 630;
constexpr int kExternalId = 688;
constexpr int kAvailableStatusId = 3659;
constexpr int kExternalStatusId = 3660;
constexpr int kArchivedStatusId = 3661;
constexpr int kProgramHoldId = 3662;
constexpr int kLaunchLetterId = 3693;
constexpr int kExportRefused = 742;
constexpr int kProfileScreenState = 16;
constexpr int kSearchCommand = 84;
constexpr int kInfoEvent = 7;
constexpr int kRecoverEvent = 6;

struct LaunchGlobals {
  TaskRecord task;
  std::string command;
  // The profiles of the launch screen's documents, one after the other.
  std::vector<std::uint8_t> profiles;
  bool midnight = false;
  // Works once: the next FinishLaunch clears it and returns without doing anything else.
  bool cancelled = false;
};

LaunchGlobals& Globals() {
  static LaunchGlobals globals;
  return globals;
}

std::size_t ProfileLength() { return core::RecordLength(core::kProfiles); }

// The buffer must hold at least index + 1 whole records, because subspan does not check its range.
std::span<std::uint8_t> ProfileAt(std::span<std::uint8_t> profiles, int index) {
  return profiles.subspan(static_cast<std::size_t>(index) * ProfileLength(), ProfileLength());
}


void ShowBox(const std::string& text, int mode) { core::hooks::ShowErrorBox(text.c_str(), mode); }


// In host mode the program's hold letter is not looked at, so no document counts as held by a
// program there.
bool IsProgramHold(const std::string& inUse) { return !IsHostMode() && SameLetter(inUse, FirstLetterOf(kProgramHoldId)); }


// Runs the launch command: its program and its argument text.
int StartLaunchCommand(task::TaskHandle* task) {
  const std::string& line = Globals().command;
  // The first blank is the split: "edit /a /b" gives the program edit and the arguments "/a /b".
  // Without a blank the whole line is the program and the arguments stay empty.
  const auto blank = line.find(' ');
  const std::string program = line.substr(0, blank);
  // The buffer starts as zeros and takes at most its size less one, so the arguments stay
  // terminated however long the line is.
  std::vector<char> arguments(storage::kIntegrationCommandSize, '\0');
  if (blank != std::string::npos)
    std::memcpy(arguments.data(), line.data() + blank + 1, std::min(line.size() - blank - 1, arguments.size() - 1));
  core::hooks::PrepareForLaunch();
  const int answer = storage::LaunchApplication(false, program, arguments, task);
  // Runs whatever the launch answered, so the preparation is undone after a failed start too.
  core::hooks::RecoverFromLaunch();
  return answer;
}

std::string ExpandedCommand() {
  const auto& buffer = storage::IntegrationCommandBuffer();
  return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

// After a start that failed: every document this launch marked gets back its date of last
// use, holder and in-use letter, so it reads as if the open had never been tried (a document
// never used still gets its export file at the next open).
void RestoreMarkedProfiles(const storage::CurrentDocument& info, std::span<std::uint8_t> profiles,
                           std::span<const std::uint8_t> before, int count) {
  // One bit per slot, viewed documents left out because they were not marked: used bits 0111 and
  // read-only bits 0010 leave 0101, so slots 0 and 2 are restored.
  const std::uint16_t marked = static_cast<std::uint16_t>(info.Word(cd::kFileUsedBits) & ~info.Word(cd::kReadOnlyBits));
  const std::string user = CurrentUserId();
  for (int i = 0; i < count; ++i) {
    if (!(marked >> i & 1)) continue;
    const auto earlier = before.subspan(static_cast<std::size_t>(i) * ProfileLength(), ProfileLength());
    const std::uint32_t document = core::GetFieldNumber(ProfileAt(profiles, i), kProfileNumber);
    if (document == 0) continue;
    ChangeProfile(document, [&](Record& after) {
      // Only this user's mark goes back: a document someone took meanwhile stays his.
      if (TrimRight(core::GetFieldText(after, kProfileReviser)) != user) return false;
      // The raw field bytes are copied back instead of going through text or number conversion, so
      // the three fields return exactly as they were.
      for (const int field : {kProfileRevised, kProfileReviser, kProfileInUse}) {
        const auto from = core::FieldView(earlier, field);
        const auto to = core::FieldBytes(after, field);
        std::memcpy(to.data(), from.data(), std::min(from.size(), to.size()));
      }
      return true;
    });
    // The caller's copy is reset as well, even when the stored record was left to another user.
    // OpenDocument goes on to test that copy in RunRecoveryEvents.
    std::memcpy(ProfileAt(profiles, i).data(), earlier.data(), ProfileLength());
  }
}

// Marks, starts and, when the start fails, takes the marks back.
int MarkAndStart(std::span<std::uint8_t> profiles, bool several) {
  // Must be taken before the marking, which overwrites the slots with the stored, marked records;
  // afterwards the earlier date, holder and letter could not be recovered from them.
  const std::vector<std::uint8_t> before(profiles.begin(), profiles.end());
  if (MarkDocumentsInUse(profiles, several) != 0) return -1;
  TaskRecord& task = Globals().task;
  task = TaskRecord{};
  if (StartLaunchCommand(&task.task) != 0) {
    // The information is loaded anew because MarkDocumentsInUse has stored its own changes. In
    // host mode the marks are not taken back.
    if (!IsHostMode()) RestoreMarkedProfiles(LoadLaunchInformation(), profiles, before, several ? storage::kLaunchProfiles : 1);
    storage::CurrentDocument info = LoadLaunchInformation();
    // A start time of 0 lets FinishLaunch see that nothing is running, unless connected documents
    // or a requested refresh still call for work.
    info.SetLong(cd::kStartTime, 0);
    StoreLaunchInformation(info);
    return -1;
  }
  return 0;
}

// The held-document rule of an open: held by a user (or by a program) it opens only for its
// holder, and only when it is not open already.
bool RefusedAsHeld(std::span<const std::uint8_t> profile, const storage::CurrentDocument& info) {
  if (ClientMode() & kClientModeBit4) return false;
  const std::string inUse = core::GetFieldText(profile, kProfileInUse);
  // The held launch mode lifts a user's hold, but the program's hold below still counts.
  const bool held = IsYesText(inUse) && info.Word(cd::kLaunchMode) != kHeldLaunchMode;
  const bool byProgram = IsProgramHold(inUse);
  if (!held && !byProgram) return false;
  const std::string holder = TrimRight(core::GetFieldText(profile, kProfileReviser));
  task::TaskHandle any = 0;
  const std::uint32_t document = core::GetFieldNumber(profile, kProfileNumber);
  // Both parts are needed: the holder himself is refused too while the document is still found
  // among the launched ones.
  if (holder == CurrentUserId() && IsDocumentLaunched(&any, document, -1) == 0) return false;
  ShowBox(core::FormatText("%s %s", core::StringText(byProgram && !held ? kHeldByProgramId : kHeldId).c_str(),
                           holder.c_str()),
          7);
  return true;
}

bool StatusRefused(std::span<const std::uint8_t> profile) {
  const std::string status = core::GetFieldText(profile, kProfileStatus);
  if (SameLetter(status, FirstLetterOf(kArchivedStatusId))) {
    ShowBox(core::StringText(kArchivedId), 2);
    return true;
  }
  if (SameLetter(status, FirstLetterOf(kExternalStatusId))) {
    ShowBox(core::StringText(kExternalId), 2);
    return true;
  }
  return false;
}

// View-only access is enough when the document is merely viewed; an open for work needs full
// access.
bool AccessRefused(std::span<const std::uint8_t> profile, bool viewing) {
  const int access = core::CheckDocumentSecurity(profile);
  if (access == core::kFullAccess || (access == core::kViewOnly && viewing)) return false;
  ShowBox(core::StringText(kNoAccessId), 2);
  return true;
}

// The application's command as a host client takes it: "%p" and the template's file code.
std::string HostCommand(const std::string& command) {
  // The search runs on an upper-cased copy while the code is cut from the original, so its case
  // survives: "edit %fr /x" becomes "%p%fr". A command without a file code becomes "%p%f".
  std::string upper = command;
  for (char& c : upper) c = core::UpperChar(c);
  const auto at = upper.find("%F");
  if (at == std::string::npos || (ClientMode() & kClientModeBit4)) return "%p%f";
  std::string code = command.substr(at, 2);
  if (at + 2 < upper.size() && (upper[at + 2] == 'R' || upper[at + 2] == 'C')) code += command[at + 2];
  return "%p" + code;
}

// Meant for a document without a date of last use, not in use and available, whose application
// asks for these events. The tests read the caller's copy, so after a failed start they can pass
// because RestoreMarkedProfiles has put the old date and letter back into it. The recovery event
// runs when the info event answers 0; an answer of -2 shows the message buffer instead.
void RunRecoveryEvents(std::span<const std::uint8_t> profile, const Record& application, std::uint16_t version) {
  if (core::GetFieldNumber(profile, kProfileRevised) != 0 || !SameLetter(core::GetFieldText(profile, kProfileInUse), core::NoLetter()) ||
      !SameLetter(core::GetFieldText(profile, kProfileStatus), FirstLetterOf(kAvailableStatusId)) ||
      !IsYesText(core::GetFieldText(application, kAppEventsOnFailure)))
    return;
  const std::uint32_t document = core::GetFieldNumber(profile, kProfileNumber);
  storage::FileInfoRecord info{};
  storage::DocumentEventArea area;
  area.info = &info;
  const int answer = storage::RunDocumentEvent(kInfoEvent, document, version, area);
  if (answer == 0) storage::RunDocumentEvent(kRecoverEvent, document, version, {});
  else if (answer == -2) ShowBox(MessageBuffer(), 7);
}

}  // namespace

// Without a session context this gives a newly constructed record and storing does nothing, so
// callers need not test for the context themselves.
storage::CurrentDocument LoadLaunchInformation() {
  storage::CurrentDocument info;
  if (core::ContextExists()) core::GetContextItem(core::kCtxLaunchDocInfo, info.Bytes());
  return info;
}

void StoreLaunchInformation(const storage::CurrentDocument& info) {
  if (core::ContextExists()) core::SetContextItem(core::kCtxLaunchDocInfo, info.Bytes());
}

TaskRecord& LastLaunchTask() { return Globals().task; }
const std::string& LastLaunchCommand() { return Globals().command; }

void SetMidnightFlag() { Globals().midnight = true; }
bool MidnightFlag() { return Globals().midnight; }
void SetLaunchCancelled() { Globals().cancelled = true; }

void ResetDocumentLaunch() { Globals() = LaunchGlobals{}; }

// Takes just the number from the given profile and reads the record again, so the checks work on
// what is stored now. The first refusal decides the message: held, then the open right, then
// access, then status. Returns 0 when the application was started and -1 otherwise.
int OpenDocument(std::span<const std::uint8_t> given, std::uint16_t version) {
  const std::uint32_t document = core::GetFieldNumber(given, kProfileNumber);
  auto read = ReadProfile(document);
  if (!read) {
    ShowBox(core::StringText(kProfileMissingId), 2);
    return -1;
  }
  Record profile = *read;
  storage::CurrentDocument info = LoadLaunchInformation();
  if (RefusedAsHeld(profile, info)) return -1;
  if (!HasUserRight(kOpenRight)) {
    ShowBox(core::StringText(kNoOpenRightId), 2);
    return -1;
  }
  if (AccessRefused(profile, (ClientMode() & kClientModeBit4) != 0) || StatusRefused(profile)) return -1;

  const std::string code = TrimRight(core::GetFieldText(profile, kProfileApplication));
  // Starts from an empty record and carries over the launch mode alone, so slots and bits of an
  // earlier launch do not mix with this one.
  storage::CurrentDocument fresh;
  fresh.SetText(cd::kApplicationCode, cd::kCodeLength, code);
  fresh.SetText(cd::kDatasetId, cd::kCodeLength, core::GetContextText(core::kCtxDefaultDataset));
  fresh.SetDocumentNumber(0, document);
  fresh.SetVersion(0, version);
  fresh.SetWord(cd::kLaunchMode, info.Word(cd::kLaunchMode));
  StoreLaunchInformation(fresh);

  Record application(core::RecordLength(core::kApplicat), 0);
  if (core::LookupApplication(code, application) != 0) {
    if (ClientMode() == 0) ShowBox(core::StringText(kApplicationMissingId), 2);
    return -1;
  }
  // An answer of 0 ends the open. A box appears when the message buffer holds text other than the
  // marker that stands for no message.
  if (SendAppKeystrokes(profile, application) == 0) {
    if (!MessageBuffer().empty() && MessageBuffer() != kNoMessageMarker) ShowBox(MessageBuffer(), 7);
    return -1;
  }
  // Changes this call's copy of the application record, and must come before the export file and
  // the expansion, which both receive that copy.
  if (ClientMode() != 0)
    core::PutFieldText(application, kAppCommand, HostCommand(core::GetFieldText(application, kAppCommand)));
  // The order of the tests matters because the export file is written as one of them: it is
  // reached just for an available document with no date of last use that is not in use. A refusal
  // ends the open when the dirty word is also set; otherwise the open goes on.
  if (core::GetFieldNumber(profile, kProfileRevised) == 0 && !IsYesText(core::GetFieldText(profile, kProfileInUse)) &&
      SameLetter(core::GetFieldText(profile, kProfileStatus), FirstLetterOf(kAvailableStatusId)) &&
      storage::WriteProfileExportFile(profile, version, application) == kExportRefused &&
      core::GetContextWord(core::kCtxProfileDirty) != 0)
    return -1;

  std::string replyFile;
  const int expanded = storage::ExpandApplicationCommand(profile, application, &replyFile, 0, nullptr);
  int answer = expanded;
  if (expanded == 0) {
    Globals().command = ExpandedCommand();
    answer = MarkAndStart(profile, false);
  } else if (expanded == -1) {
    ShowBox(core::LastErrorText(), 2);
  }
  // An answer of -1 comes from a failed expansion as well as from a failed mark or start, and both
  // lead here. Any other nonzero answer of the expansion ends the open without a box or events.
  if (answer == -1) RunRecoveryEvents(profile, application, version);
  if (answer != 0) return -1;
  RememberRecentDocument(document);
  return 0;
}

// Prepares the command and leaves it in the globals without starting anything. On failure the
// reason is left in the message buffer for the caller to show, and because the command is cleared
// first, LastLaunchCommand is then empty.
int LaunchByApplicationCode(std::string_view applicationCode) {
  Globals().command.clear();
  storage::CurrentDocument info = LoadLaunchInformation();
  info.SetText(cd::kApplicationCode, cd::kCodeLength, applicationCode);
  Record application(core::RecordLength(core::kApplicat), 0);
  if (core::LookupApplication(applicationCode, application) != 0) {
    StoreLaunchInformation(info);
    SetMessageBuffer(core::StringText(kApplicationMissingId));
    return -1;
  }
  // Any letter but the launch letter makes the launch direct: it uses the application's second
  // command, gets no profile, and is expanded with -6 in place of 0.
  const bool direct = !SameLetter(core::GetFieldText(application, kAppLetter), FirstLetterOf(kLaunchLetterId));
  if (direct) {
    // The star in front of the code tells a direct launch apart in the stored information: code AB
    // is stored as *AB.
    std::string marked(1, '*');
    marked.append(applicationCode);
    info.SetText(cd::kApplicationCode, cd::kCodeLength, marked);
    std::string command = core::GetFieldText(application, kAppSecondCommand).substr(0, kCommandFieldLength - 1);
    constexpr std::string_view kNoShell = " /noshell";
    // The switch goes on whole or not at all. It has 9 characters and the result must stay below
    // 129, so a command of 119 characters still takes it (128) and one of 120 does not.
    if (!HasUserRight(kNoShellRight) && command.size() + kNoShell.size() < kCommandFieldLength)
      command += kNoShell;
    core::PutFieldText(application, kAppCommand, command);
  }
  StoreLaunchInformation(info);
  std::span<const std::uint8_t> profile;
  // The slots are in the globals while LaunchScreen is preparing; at other times the profile being
  // edited is used.
  if (!direct) profile = Globals().profiles.empty() ? std::span<const std::uint8_t>(EditedProfile())
                                                    : std::span<const std::uint8_t>(Globals().profiles);
  std::string replyFile;
  SetMessageBuffer("");
  if (storage::ExpandApplicationCommand(profile, application, &replyFile, direct ? -6 : 0, nullptr) != 0) {
    // The most specific reason wins: a message the expansion left, then the last error text, then
    // the general text that the command could not be built.
    if (MessageBuffer().empty()) SetMessageBuffer(core::LastErrorText().empty() ? core::StringText(kCommandNotBuiltId) : core::LastErrorText());
    return -1;
  }
  Globals().command = ExpandedCommand();
  if (direct) {
    // The name is searched in an upper-cased copy so that any spelling is found, while the command
    // itself keeps its case. With client mode 0, command 153 appends " |1" and command 84 appends
    // " |0"; any other client mode appends " |1".
    std::string upper = Globals().command;
    for (char& c : upper) c = core::UpperChar(c);
    if (upper.find("QLPEEKW") != std::string::npos) {
      const int command = CurrentCommand();
      const bool allowed = command == 153 || command == 161 || command == 87 || command == 154 || command == 90 ||
                           ClientMode() != 0;
      Globals().command += allowed ? " |1" : " |0";
    }
  }
  return 0;
}

int LaunchScreen(std::span<const std::uint8_t> profile, std::string_view applicationCode) {
  if (applicationCode.empty()) return -1;
  // The documents of the launch: the given profile, or the version's file when the selected
  // version is not the current one.
  std::vector<std::uint8_t> profiles(storage::kLaunchProfiles * ProfileLength(), 0);
  // Slot 0 gets the given profile, cut to one record if it is longer; the other slots stay zero.
  std::memcpy(profiles.data(), profile.data(), std::min(profile.size(), ProfileLength()));
  storage::CurrentDocument info = LoadLaunchInformation();
  info.SetDocumentNumber(0, core::GetFieldNumber(profile, kProfileNumber));
  StoreLaunchInformation(info);
  Globals().profiles = profiles;
  const int prepared = LaunchByApplicationCode(applicationCode);
  // Emptied on success and failure alike; otherwise a later LaunchByApplicationCode would take
  // these slots instead of the edited profile.
  Globals().profiles.clear();
  if (prepared != 0) {
    ShowBox(MessageBuffer(), 7);
    return -1;
  }
  // Loaded again because LaunchByApplicationCode has stored changes since. The read-only bits
  // taken from it decide which slots pass with view-only access.
  info = LoadLaunchInformation();
  const std::uint16_t viewing = info.Word(cd::kReadOnlyBits);
  for (int i = 0; i < storage::kLaunchProfiles; ++i) {
    if (info.DocumentNumber(i) == 0 || core::GetFieldNumber(ProfileAt(profiles, i), kProfileNumber) == 0) continue;
    if (AccessRefused(ProfileAt(profiles, i), (viewing >> i & 1) != 0)) return -1;
  }
  return MarkAndStart(profiles, true);
}

// Works in two passes. The first checks the status of the selected slots before anything is
// written, so an unavailable document is refused with no marks to undo. The second marks slot by
// slot and stops at the first failure, after which the earlier marks are taken back. On success
// the slots hold the stored records and the start time is set.
int MarkDocumentsInUse(std::span<std::uint8_t> profiles, bool several) {
  const int count = several ? storage::kLaunchProfiles : 1;
  storage::CurrentDocument info = LoadLaunchInformation();
  // Viewed documents are selected too, so their status must be available, but the second pass does
  // not mark them.
  const std::uint16_t selected = static_cast<std::uint16_t>(info.Word(cd::kFileUsedBits) | info.Word(cd::kReadOnlyBits));
  const std::uint16_t viewing = info.Word(cd::kReadOnlyBits);
  const char available = FirstLetterOf(kAvailableStatusId);
  const std::string user = CurrentUserId();
  std::string message;
  std::uint32_t failed = 0;
  for (int i = 0; i < count && failed == 0; ++i) {
    if (!(selected >> i & 1) || ProfileAt(profiles, i).size() < ProfileLength()) continue;
    if (!SameLetter(core::GetFieldText(ProfileAt(profiles, i), kProfileStatus), available)) {
      message = core::StringText(kNotAvailableId);
      if (several) message += core::FormatText(" %ld", static_cast<long>(info.DocumentNumber(i)));
      ShowBox(message, 7);
      return -1;
    }
  }
  int marked = 0;
  int failedAt = 0;
  for (int i = 0; i < count && failed == 0; ++i) {
    if (!(selected >> i & 1)) continue;
    std::span<std::uint8_t> slot = ProfileAt(profiles, i);
    std::uint32_t document = core::GetFieldNumber(slot, kProfileNumber);
    // For such a slot the document to mark is found through the second number; when no profile has
    // it, the slot's own number stays in force.
    if ((info.Word(cd::kSecondNumberBits) >> i & 1) != 0) {
      if (auto bySecond = FirstProfileBySecondNumber(core::GetFieldNumber(slot, kProfileSecond)))
        document = core::GetFieldNumber(*bySecond, kProfileNumber);
    }
    const bool viewOnly = (viewing >> i & 1) != 0;
    // What the caller saw when it read the profile. A difference from the stored record means
    // someone changed the hold in between, and the marking is refused.
    const std::string holderBefore = core::GetFieldText(slot, kProfileReviser);
    const std::string inUseBefore = core::GetFieldText(slot, kProfileInUse);
    Record stored;
    const int changed = ChangeProfile(
        document,
        [&](Record& after) {
          if (viewOnly) return false;
          const std::string inUse = core::GetFieldText(after, kProfileInUse);
          const std::string holder = TrimRight(core::GetFieldText(after, kProfileReviser));
          task::TaskHandle any = 0;
          // A document that is already launched is refused even to its own holder; a yes mark
          // alone refuses just other users.
          if (IsDocumentLaunched(&any, document, -1) > 0 || (IsYesText(inUse) && holder != user)) {
            message = core::StringText(kHeldId) + core::FormatText(" %s :", holder.c_str());
            return false;
          }
          if (IsProgramHold(inUse)) {
            message = core::StringText(kHeldByProgramId);
            return false;
          }
          // Comes after the hold tests, so a document someone took meanwhile is reported with its
          // holder and not merely as changed.
          if (inUse != inUseBefore || core::GetFieldText(after, kProfileReviser) != holderBefore) {
            message = core::StringText(kChangedMeanwhileId);
            return false;
          }
          core::PutFieldNumber(after, kProfileRevised, TodayPacked());
          core::PutFieldText(after, kProfileReviser, user);
          // In host mode the date and holder are still written, but the in-use letter is left
          // alone.
          if (!IsHostMode()) core::PutFieldText(after, kProfileInUse, std::string(1, core::YesLetter()));
          return true;
        },
        &stored);
    if (changed == 0) {
      std::memcpy(slot.data(), stored.data(), ProfileLength());
      ++marked;
    } else if (changed < 0 || !message.empty()) {
      // A view-only slot returns false without a message, which is no failure unless ChangeProfile
      // itself answers below 0. The message is therefore what separates a refusal from a slot that
      // needed no mark.
      if (message.empty()) message = core::StringText(kChangedMeanwhileId);
      failed = document;
      failedAt = i;
    }
  }
  if (failed != 0) {
    message += core::FormatText("  %ld", static_cast<long>(failed));
    ShowBox(message, 7);
    // Only the documents before the refused one carry this launch's mark; the refused one and
    // those after it may be held by another launch of this user.
    if (!IsHostMode()) UnmarkDocumentsInUse(info, profiles, failedAt, '\0');
    if (CurrentCommand() == kSearchCommand) {
      // The requested refresh makes FinishLaunch go past its early return even though no start
      // time was set.
      info.SetWord(cd::kRefreshFlags, static_cast<std::uint16_t>(info.Word(cd::kRefreshFlags) | cd::kRefreshRequested));
      StoreLaunchInformation(info);
    }
    return -1;
  }
  if (several && core::ContextExists()) core::SetContextWord(core::kCtxLaunchFlag, 1);
  if (ProgramState() == kProfileScreenState && marked > 0) core::hooks::RefreshProfileRow(ProfileAt(profiles, 0).data());
  // A start time other than 0 is what makes FinishLaunch treat the launch as real; the end time is
  // cleared so that none is left from before.
  info.SetLong(cd::kStartTime, static_cast<std::uint32_t>(clock::WallSeconds()));
  info.SetLong(cd::kEndTime, 0);
  StoreLaunchInformation(info);
  return 0;
}

// Takes back the marks of the first count slots, leaving out viewed documents. A profile whose
// in-use letter already is no, or equals the given letter, is not written.
void UnmarkDocumentsInUse(const storage::CurrentDocument& info, std::span<std::uint8_t> profiles, int count,
                          char letter) {
  const std::uint16_t marked = static_cast<std::uint16_t>(info.Word(cd::kFileUsedBits) & ~info.Word(cd::kReadOnlyBits));
  const std::string user = CurrentUserId();
  for (int i = 0; i < count && i < storage::kLaunchProfiles; ++i) {
    if (!(marked >> i & 1)) continue;
    const std::uint32_t document = ProfileAt(profiles, i).size() == ProfileLength()
                                       ? core::GetFieldNumber(ProfileAt(profiles, i), kProfileNumber)
                                       : info.DocumentNumber(i);
    if (document == 0) continue;
    ChangeProfile(document, [&](Record& after) {
      const std::string inUse = core::GetFieldText(after, kProfileInUse);
      // Only the mark this user's launch made goes: a document held by someone else stays.
      if (SameLetter(inUse, core::NoLetter()) || SameLetter(inUse, letter) ||
          TrimRight(core::GetFieldText(after, kProfileReviser)) != user)
        return false;
      core::PutFieldText(after, kProfileInUse, std::string(1, core::NoLetter()));
      return true;
    });
  }
}

// Without a given record it works on copies of the current launch and resets the stored state at
// the end. With one, the caller's record is changed directly and that final reset is skipped.
// Ended launches are booked and their events run; others are registered as still running.
void FinishLaunch(storage::CurrentDocument* given, TaskRecord* givenTask) {
  LaunchGlobals& g = Globals();
  if (g.cancelled) {
    g.cancelled = false;
    return;
  }
  const bool copies = given == nullptr;
  storage::CurrentDocument own = LoadLaunchInformation();
  TaskRecord ownTask = g.task;
  storage::CurrentDocument& info = copies ? own : *given;
  TaskRecord& task = givenTask != nullptr ? *givenTask : ownTask;
  const std::string checkInList = info.Text(cd::kSideFileName, cd::kSideFileNameLength);
  const std::uint16_t refresh = info.Word(cd::kRefreshFlags);
  // Nothing was started, no document is connected and no refresh is wanted, so the check-in list
  // is the one thing left to process.
  if (info.Long(cd::kStartTime) == 0 && info.Word(cd::kConnectedBits) == 0 && !(refresh & cd::kRefreshRequested)) {
    ProcessCheckInList(checkInList, task.task);
    return;
  }
  const bool ended = (refresh & cd::kLaunchEnded) != 0;
  if (ended) TakeEndTime(info);
  const std::uint16_t mode = info.Word(cd::kLaunchMode);
  // Three cases lead to the booking: the task has ended, the launch is flagged as ended in mode 0,
  // or a refresh was requested.
  if (task.ended != 0 || (ended && mode == 0) || (refresh & cd::kRefreshRequested)) {
    const bool refreshing = (refresh & cd::kRefreshRequested) != 0;
    for (int i = 0; i < storage::kLaunchProfiles; ++i) {
      const std::uint32_t document = info.DocumentNumber(i);
      if (document == 0) continue;
      const bool runEvent = info.Bit(cd::kConnectedBits, i);
      // A slot with its check bit is booked with the launch times, and the booking is told whether
      // to run the event. On a refresh nothing is booked and the event is run directly. Clearing
      // the connected bit keeps the event from being run again from this record.
      if (info.Bit(cd::kCheckBits, i) && !refreshing) {
        BookDocumentActivity(document, info.Version(i), info.Long(cd::kStartTime), info.Long(cd::kEndTime),
                             info.Bit(cd::kSecondNumberBits, i), true, runEvent, task, info.Word(cd::kConnectKind));
        info.ClearBit(cd::kConnectedBits, i);
      } else if (runEvent) {
        storage::RunDocumentEvent(info.Word(cd::kConnectKind), document, info.Version(i), {});
        info.ClearBit(cd::kConnectedBits, i);
      }
    }
    info.SetWord(cd::kRefreshFlags, static_cast<std::uint16_t>(info.Word(cd::kRefreshFlags) & ~cd::kRefreshRequested));
    task::TaskHandle t = task.task;
    // The list waits while IsDocumentLaunched still finds something for the task; without a task
    // it is processed at once.
    if (task.task == 0 || IsDocumentLaunched(&t, 0, -1) == 0) ProcessCheckInList(checkInList, task.task);
    if (task.ended != 0 && mode != 0) {
      RegisterLaunchedDocument(info, task, ended);
      // The held mode outlasts the end of the task, while any other mode goes back to 0 here and
      // is stored.
      if (mode != kHeldLaunchMode) {
        info.SetWord(cd::kLaunchMode, 0);
        if (core::ContextExists()) core::SetContextWord(core::kCtxProfileDirty, 0);
        StoreLaunchInformation(info);
      }
    }
  } else {
    if (mode != kHeldLaunchMode) {
      RegisterLaunchedDocument(info, task, false);
    } else {
      // Registered through a copy with mode 0, so that the registration does not carry the held
      // mode while info itself keeps it.
      storage::CurrentDocument registered = info;
      registered.SetWord(cd::kLaunchMode, 0);
      RegisterLaunchedDocument(registered, task, false);
    }
    if (mode != 0 && mode != kHeldLaunchMode) {
      info.SetWord(cd::kLaunchMode, 0);
      if (core::ContextExists()) core::SetContextWord(core::kCtxProfileDirty, 0);
      StoreLaunchInformation(info);
    }
  }
  if (copies) {
    // A requested clear replaces the whole record. Otherwise the times alone are reset, on a
    // freshly loaded record, so what was stored during this call is kept.
    if (info.Word(cd::kRefreshFlags) & cd::kClearRequested) {
      StoreLaunchInformation(storage::CurrentDocument{});
    } else {
      storage::CurrentDocument stored = LoadLaunchInformation();
      stored.SetLong(cd::kStartTime, 0);
      stored.SetLong(cd::kEndTime, 0);
      StoreLaunchInformation(stored);
    }
    // Reset just for the current launch; a caller that passes its own record leaves the last
    // launch's task in place.
    g.task = TaskRecord{};
  }
}

}  // namespace ql::winclient
