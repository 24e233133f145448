/*
 * Keeps a first-in, first-out queue of documents, filled one at a time by direct calls or in bulk
 * from a check-in list file, and drained one entry per call. Taking an entry first makes its
 * command the current one, then checks in its file or reads its profile, and finally answers with
 * whatever command has survived the tests. The list reader queues through the same function as
 * direct callers and marks the entry afterwards, so only commands that came from a list face the
 * rights test.
 */
#include "winclient/document_queue.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <deque>
#include <string>

#include "core/char_case.h"
#include "core/code_pages.h"
#include "core/document_security.h"
#include "core/file_handle_list.h"
#include "core/hooks.h"
#include "core/record_fields.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "platform/dosfs/text_stream.h"
#include "winclient/client_state.h"
#include "winclient/commands.h"
#include "winclient/dataset_control.h"
#include "winclient/field_engine.h"
#include "winclient/profile_records.h"
#include "winclient/text_window.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

constexpr int kProfileMissingId = 558;
constexpr int kBadCheckInListId = 687;
constexpr int kEditLetterId = 3869;
constexpr int kRepeatLetterId = 3870;
constexpr int kHeaderWordId = 3871;
constexpr int kRepeatSearch = 86;
constexpr int kEdit = 146;
constexpr int kStayCommand = 144;
constexpr int kStoredSearchBase = 49;
constexpr std::size_t kMaxHeaderWord = 15;
constexpr std::size_t kMaxDigits = 8;
constexpr std::size_t kFileTextLength = 8;
constexpr std::uint32_t kLastDocumentNumber = 99999999;
constexpr int kWorkstationDirectory = 143;
constexpr int kHostCloseWaitMs = 2000;
// Commands that take no document of their own.
constexpr int kReportCommand = 92;
constexpr int kVersionsState = 38;

// Built on first use, so the queue exists whenever the first caller asks for it.
std::deque<QueuedDocument>& Queue() {
  static std::deque<QueuedDocument> queue;
  return queue;
}

// Without a session the answer is empty and the list's name is used as it stands. Otherwise
// trailing blanks of the field go first, since the backslash must follow the last real character
// of the path.
std::string WorkstationDirectory() {
  if (!core::ContextExists()) return {};
  std::vector<std::uint8_t> workstation(core::ContextItemSize(core::kCtxWorkstation), 0);
  core::GetContextItem(core::kCtxWorkstation, workstation);
  std::string dir = core::GetFieldText(workstation, kWorkstationDirectory);
  while (!dir.empty() && dir.back() == ' ') dir.pop_back();
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  return dir;
}

// The command of a letter after a number, or -1 for a character that is none.
int CommandOfLetter(int c, dosfs::TextStream& in) {
  const char upper = core::UpperChar(static_cast<char>(c));
  // The repeat letter is tested first, so it wins should both strings begin with the same letter.
  if (upper == FirstLetterOf(kRepeatLetterId)) return kRepeatSearch;
  if (upper == FirstLetterOf(kEditLetterId)) return kEdit;
  if (c == '-') {
    // The character after "-" is consumed here and is not upper-cased: "-3" gives 51 + 49 = 100. A
    // list that ends right after "-" is a bad entry.
    const int next = in.GetChar();
    return next < 0 ? -1 : static_cast<unsigned char>(next) + kStoredSearchBase;
  }
  return -1;
}

// Reads the entries after the header; false at a bad one.
bool QueueEntries(dosfs::TextStream& in, task::TaskHandle task) {
  // One character is read ahead throughout: each step leaves in c the first character it did not
  // use. That is how "12" can be ended by a letter, a blank or the end of the file without pushing
  // anything back.
  int c = in.GetChar();
  for (;;) {
    while (c == ' ' || c == '\t' || c == '\n') c = in.GetChar();
    if (c < 0) return true;
    if (!std::isdigit(c)) return false;
    std::string digits;
    while (c >= 0 && std::isdigit(c)) {
      // A ninth digit makes the entry bad, which also keeps std::stoul within range.
      if (digits.size() == kMaxDigits) return false;
      digits.push_back(static_cast<char>(c));
      c = in.GetChar();
    }
    const std::uint32_t number = static_cast<std::uint32_t>(std::stoul(digits));
    // Catches zero, however many digits it is written with.
    if (number < 1 || number > kLastDocumentNumber) return false;
    int command = 0;
    if (c >= 0 && c != ' ' && c != '\t' && c != '\n' && !std::isdigit(c)) {
      command = CommandOfLetter(c, in);
      if (command < 0) return false;
      c = in.GetChar();
    }
    // Queued at once, so the entries before a bad one stay in the queue when the reading fails.
    QueueDocument(number, "", command, task);
    // QueueDocument appends, so the entry just made is at the back.
    Queue().back().fromCheckInList = true;
  }
}

// The document becomes the only row of the list window shown, and is painted.
void ShowAsOnlyRow(const Record& profile) {
  TextWindow* list = Layer().listWindow;
  // A profile longer than the window's record would overrun the first row, so nothing is shown
  // then.
  if (list == nullptr || list->rows == nullptr || list->recordLength < static_cast<int>(profile.size())) return;
  // All rows are cleared, not just the first, so no earlier document remains below the one shown.
  std::memset(list->rows, 0, static_cast<std::size_t>(list->recordLength) * static_cast<std::size_t>(std::max(1, list->listRows)));
  std::memcpy(list->rows, profile.data(), profile.size());
  list->rowsInUse = 1;
  list->currentRow = 1;
  ShowRows(list, list->rows);
}

}  // namespace

void QueueDocument(std::uint32_t document, std::string_view fileText, int command, task::TaskHandle task) {
  QueuedDocument entry;
  // A longer name is cut to its first eight characters without any message.
  entry.fileText = std::string(fileText.substr(0, kFileTextLength));
  entry.document = document;
  entry.command = command;
  entry.task = task;
  Queue().push_back(std::move(entry));
}

int OpenNextQueuedDocument(int* command) {
  if (Queue().empty()) return 0;
  // Copied before the pop, which destroys the element in the queue.
  QueuedDocument entry = Queue().front();
  Queue().pop_front();
  SetCurrentCommand(entry.command);
  bool ok = true;
  // Stays empty for an entry with a file, for command 92 and in program state 38; no security test
  // is made here and no row is painted then.
  std::optional<Record> profile;
  if (!entry.fileText.empty()) {
    std::string text = entry.fileText;
    for (char& ch : text) ch = core::UpperChar(ch);
    ok = core::hooks::CheckInDocumentFile(text.c_str(), 0) != -1;
  } else if (entry.command != kReportCommand && ProgramState() != kVersionsState) {
    profile = ReadProfile(entry.document);
    // A profile that cannot be read and one the user has no access to end in the same message, so
    // the user cannot tell them apart.
    ok = profile && core::CheckDocumentSecurity(*profile) != core::kNoAccess;
  }
  if (!ok) {
    core::hooks::ShowErrorBox(core::StringText(kProfileMissingId).c_str(), 7);
    // A refused entry still counts as taken. The caller gets 1 and must look at *command: 144
    // after a two-second wait when the client mode is not zero, else 0.
    if (ClientMode() != 0) {
      SetCurrentCommand(kStayCommand);
      core::hooks::WaitMilliseconds(kHostCloseWaitMs);
    } else {
      SetCurrentCommand(0);
    }
    *command = CurrentCommand();
    return 1;
  }
  if (profile) ShowAsOnlyRow(*profile);
  // A check-in list's command stands for one the user would type: it must be allowed now,
  // on the document it names.
  if (entry.fromCheckInList && entry.command != 0) {
    // Recomputed after the row was shown, because the availability must fit this document and not
    // the one before. A command that is not allowed becomes 0, but the document stays on the
    // screen.
    ComputeCommandAvailability();
    if (!IsCommandAllowed(entry.command)) SetCurrentCommand(0);
  }
  *command = CurrentCommand();
  return 1;
}

// Sees waiting entries only; the one being worked on has already left the queue.
bool IsCommandQueued(int command) {
  for (const QueuedDocument& entry : Queue())
    if (entry.command == command) return true;
  return false;
}

int QueuedDocumentCount() { return static_cast<int>(Queue().size()); }

std::vector<QueuedDocument> QueuedDocuments() { return {Queue().begin(), Queue().end()}; }

void ProcessCheckInList(std::string_view fileName, task::TaskHandle task) {
  if (fileName.empty()) return;
  const std::string path = core::AnsiToOem(WorkstationDirectory() + std::string(fileName));
  // The reservation is given back on both ways out, after a failed open and after the close.
  core::TouchFileHandle(core::kReservation);
  dosfs::TextStream in;
  if (!in.Open(path, dosfs::TextStream::Mode::kRead)) {
    core::TouchFileHandle(-core::kReservation);
    return;
  }
  int c = in.GetChar();
  while (c == ' ' || c == '\t' || c == '\n') c = in.GetChar();
  std::string header;
  while (c >= 0 && c != ' ' && c != '\t' && c != '\n') {
    // Characters past the fifteenth are read but not kept, so the tail of a long word is not
    // mistaken for the first entry.
    if (header.size() < kMaxHeaderWord) header.push_back(core::UpperChar(static_cast<char>(c)));
    c = in.GetChar();
  }
  std::string expected = core::StringText(kHeaderWordId);
  for (char& ch : expected) ch = core::UpperChar(ch);
  // A header that does not match queues nothing and shows no message; only a bad entry after a
  // good header does.
  if (!expected.empty() && header == expected && !QueueEntries(in, task))
    core::hooks::ShowErrorBox(core::StringText(kBadCheckInListId).c_str(), 7);
  in.Close();
  core::TouchFileHandle(-core::kReservation);
  // Deleted whatever the outcome, so a bad list is not read again at the next call.
  dosfs::DeleteFile(path);
}

void ResetDocumentQueue() { Queue().clear(); }

}  // namespace ql::winclient
