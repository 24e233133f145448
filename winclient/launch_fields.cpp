// The launch screen's fields: the application code (handler 148) and the arguments (149).
// The command line is assembled in the shared launch buffer: the expanded command of the
// application, cut at its first "%&", and the arguments after its last "%&", which the user
// may change.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/dictionary_data.h"
#include "core/lookup_caches.h"
#include "core/record_fields.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "storage/document_events.h"
#include "storage/os_types.h"
#include "winclient/client_state.h"
#include "winclient/dataset_control.h"
#include "winclient/field_engine.h"
#include "winclient/field_entry.h"
#include "winclient/handler_support.h"
#include "winclient/lookup_list.h"
#include "winclient/profile_handlers.h"
#include "winclient/prompt_popups.h"

namespace ql::winclient {
namespace {

constexpr int kApplicationHandler = 148;
constexpr int kArgumentsHandler = 149;
constexpr int kShownCommandField = -2;
constexpr int kArgumentsField = -3;
constexpr int kApplicationNameField = 88;
constexpr int kApplicationLetterField = 95;
constexpr int kLaunchLetterId = 3693;
constexpr int kLaunchHelpId = 3469;
constexpr int kTooLongId = 560;
// The code fills the first nine bytes of the launch item, zero padded; a code of full length has
// no terminator, hence the strnlen in LaunchCode.
constexpr std::size_t kCodeLength = 9;

// Profiles handed over by SetLaunchProfiles; while empty, AssembleCommand falls back to the edited
// record.
std::vector<std::uint8_t>& LaunchProfiles() {
  static std::vector<std::uint8_t> profiles;
  return profiles;
}

// The field's bytes lie inside the edited record, so the pointer holds only as long as that record
// stays in place.
char* BytesOf(const FieldNode* node) {
  std::uint8_t* record = EditedRecord();
  return node != nullptr && record != nullptr ? reinterpret_cast<char*>(record + node->recordOffset) : nullptr;
}

// The item is read, changed and written back whole, so what follows the code is kept. It must be
// at least nine bytes long. Zeroing those nine first removes the tail of a longer earlier code.
void SetLaunchCode(const std::string& code) {
  if (!core::ContextExists()) return;
  std::vector<std::uint8_t> launch(core::ContextItemSize(core::kCtxLaunchDocInfo), 0);
  core::GetContextItem(core::kCtxLaunchDocInfo, launch);
  std::fill(launch.begin(), launch.begin() + kCodeLength, 0);
  std::memcpy(launch.data(), code.data(), std::min(code.size(), kCodeLength));
  core::SetContextItem(core::kCtxLaunchDocInfo, launch);
}

std::string LaunchCode() {
  if (!core::ContextExists()) return "";
  std::vector<std::uint8_t> launch(core::ContextItemSize(core::kCtxLaunchDocInfo), 0);
  core::GetContextItem(core::kCtxLaunchDocInfo, launch);
  const char* code = reinterpret_cast<const char*>(launch.data());
  return std::string(code, strnlen(code, kCodeLength));
}

// Paints 30 characters in every case, so a blank or unknown code wipes the name left by the
// previous one.
void ShowApplicationName(TextWindow* w, const FieldNode& node, const std::string& code) {
  std::vector<std::uint8_t> application(core::RecordLength(core::kApplicat), 0);
  std::string name(30, ' ');
  if (!IsBlank(code) && core::LookupApplication(code, application) == 0)
    name = Padded(core::GetFieldText(application, kApplicationNameField), 30);
  PaintAt(w, node, node.column + 11, name);
}

void ShowHelp(TextWindow* w) {
  // The help is reached through a temporary field whose id is the negated help number.
  FieldNode help;
  help.fieldId = -kLaunchHelpId;
  ShowFieldPrompt(w, &help, nullptr, kPromptShow);
}

// In host mode only the help is shown. Otherwise the typed code, trimmed and in capitals, is put
// into the record passed to the list, and field 87 of that record supplies the code if a row is
// chosen.
int ChooseApplication(TextWindow* w, FieldNode* node, char* value) {
  if (IsHostMode()) {
    ShowHelp(w);
    return 0;
  }
  std::vector<std::uint8_t> record(core::RecordLength(core::kApplicat), 0);
  core::PutFieldText(record, 87, Upper(TrimRight(ValueOf(*node, value))));
  if (core::ContextExists()) core::SetContextWord(core::kCtxLookupMode, 1);
  const int chosen = LookupList(core::kApplicat, 20, 10, 14, 42, LookupLayout(16), core::StringText(kLookupTitleId),
                                record.data(), 0, -kLaunchHelpId, 1);
  // The lookup mode is put back to 0 whatever the list answered, so it does not reach later
  // lookups.
  if (core::ContextExists()) core::SetContextWord(core::kCtxLookupMode, 0);
  if (chosen == 1) {
    SetValue(*node, value, core::GetFieldText(record, 87));
    // The new code has not been checked, and clearing the flag makes the next leave assemble its
    // command.
    node->flags &= static_cast<std::uint16_t>(~kFieldValueChecked);
  }
  return 0;
}

// Expands the application's command for the documents into the launch buffer and splits it
// into the command shown and the arguments.
int AssembleCommand(TextWindow* w, const std::vector<std::uint8_t>& application) {
  // The profiles come from SetLaunchProfiles, else from the edited record, else from one zeroed
  // record, so the expansion has a full record to read.
  std::vector<std::uint8_t> profiles = LaunchProfiles();
  if (profiles.empty() && EditedRecord() != nullptr)
    profiles.assign(EditedRecord(), EditedRecord() + core::RecordLength(core::kProfiles));
  if (profiles.empty()) profiles.assign(core::RecordLength(core::kProfiles), 0);
  // Cleared first, so that text found after a failure comes from this expansion; the too-long
  // message is used just when it left none.
  SetMessageBuffer("");
  if (storage::ExpandApplicationCommand(profiles, application, nullptr, 0, nullptr) < 0) {
    if (MessageBuffer().empty()) SetMessageBuffer(core::StringText(kTooLongId));
    return -1;
  }
  const auto& expanded = storage::IntegrationCommandBuffer();
  std::string command(expanded.data(), strnlen(expanded.data(), expanded.size()));
  auto& buffer = LaunchBuffer();
  buffer.fill('\0');
  // At most size minus one bytes are copied, which keeps a closing NUL. The buffer holds the whole
  // expansion, markers included, until LaunchArgumentsField rewrites it.
  std::memcpy(buffer.data(), command.data(), std::min(command.size(), buffer.size() - 1));
  std::string arguments;
  // For "run a.txt %& -x %&  -y" the first marker is at 10 and the last at 16: the command is "run
  // a.txt ", the arguments are "-y" after their leading blanks are cut, and the part between is
  // dropped. Without a marker everything is command and the arguments are empty.
  const std::size_t first = command.find("%&");
  if (first != std::string::npos) {
    const std::size_t last = command.rfind("%&");
    arguments = command.substr(last + 2);
    arguments.erase(0, arguments.find_first_not_of(' ') == std::string::npos ? arguments.size() : arguments.find_first_not_of(' '));
    command.resize(first);
  }
  FieldNode* shown = NodeOf(w, kShownCommandField);
  FieldNode* args = NodeOf(w, kArgumentsField);
  if (shown != nullptr) {
    StoreFieldValue(*shown, BytesOf(shown), command);
    shown->flags |= kFieldDisplayOnly;
  }
  if (args != nullptr) {
    StoreFieldValue(*args, BytesOf(args), arguments);
    // Opens the arguments for typing, undoing the hiding done by LaunchApplicationField.
    args->flags &= static_cast<std::uint16_t>(~(kFieldHidden | kFieldDisplayOnly | kFieldSkipped));
  }
  if (EditedRecord() != nullptr) ShowRecordFields(w, 1, EditedRecord());
  return 0;
}

}  // namespace

std::array<char, kLaunchBufferSize>& LaunchBuffer() {
  static std::array<char, kLaunchBufferSize> buffer{};
  return buffer;
}

// Copies the profiles, so the caller's span need not outlive the call; an empty span brings back
// the fallback to the edited record.
void SetLaunchProfiles(std::span<const std::uint8_t> profiles) { LaunchProfiles().assign(profiles.begin(), profiles.end()); }

// Entering restores the last code and empties the command; leaving and the final check test the
// code and assemble its command. A result of -1 refuses the value.
int LaunchApplicationField(TextWindow* w, FieldNode* node, char* value, int operation) {
  if (node == nullptr) return 0;
  switch (operation) {
    case kOpEnter: {
      SetValue(*node, value, LaunchCode());
      // An empty buffer also forces the next check to assemble the command again, even if the
      // field still carries its checked flag.
      LaunchBuffer().fill('\0');
      for (int id : {kShownCommandField, kArgumentsField})
        if (FieldNode* n = NodeOf(w, id)) StoreFieldValue(*n, BytesOf(n), "");
      if (EditedRecord() != nullptr) ShowRecordFields(w, 1, EditedRecord());
      return 0;
    }
    case kOpFormat:
      ShowApplicationName(w, *node, TrimRight(ValueOf(*node, value)));
      return 0;
    case kOpChoose:
      return ChooseApplication(w, node, value);
    case kOpLeave:
    case kOpFinalCheck: {
      // Leaving with Esc skips the checks, so an unfinished code cannot hold the user in the
      // field.
      if (operation == kOpLeave && (node->flags & kFieldLeftWithEsc)) return 0;
      if (FieldNode* args = NodeOf(w, kArgumentsField)) args->flags |= kFieldHidden;
      const std::string code = Upper(TrimRight(ValueOf(*node, value)));
      // Stored before the tests, so even a refused code is offered again on the next entry.
      SetLaunchCode(code);
      std::vector<std::uint8_t> application(core::RecordLength(core::kApplicat), 0);
      if (IsBlank(code) || core::LookupApplication(code, application) != 0) return -1;
      const std::string letter = core::GetFieldText(application, kApplicationLetterField);
      // The application is accepted if its field 95 begins with the first letter of text 3693. An
      // empty field is refused before its first character is read.
      if (letter.empty() || Upper(letter)[0] != FirstLetterOf(kLaunchLetterId)) return -1;
      ShowApplicationName(w, *node, code);
      // The command is already assembled for a checked code. Doing it again would overwrite
      // arguments the user has since changed.
      if (LaunchBuffer()[0] != '\0' && (node->flags & kFieldValueChecked)) return 0;
      if (AssembleCommand(w, application) != 0) {
        node->flags &= static_cast<std::uint16_t>(~kFieldValueChecked);
        return -1;
      }
      node->flags |= kFieldValueChecked;
      return 0;
    }
    default:
      return 0;
  }
}

// Joins the shown command and the arguments as typed, with nothing added between them, and
// replaces the launch buffer with the result.
int LaunchArgumentsField(TextWindow* w, FieldNode* node, char* value, int operation) {
  if (node == nullptr || operation != kOpFinalCheck) return 0;
  FieldNode* shown = NodeOf(w, kShownCommandField);
  const std::string command = shown != nullptr ? FieldValueText(*shown, BytesOf(shown)) : "";
  const std::string joined = command + ValueOf(*node, value);
  const storage::OsTypeEntry* first = storage::OsType(0);
  // The limit comes from the first operating system entry: with 128, a text of 128 characters
  // passes and 129 is refused. The test precedes the fill, so a refusal leaves the buffer as it
  // was.
  if (first != nullptr && joined.size() > first->longestCommand) {
    SetMessageBuffer(core::StringText(kTooLongId));
    return -1;
  }
  auto& buffer = LaunchBuffer();
  buffer.fill('\0');
  std::memcpy(buffer.data(), joined.data(), std::min(joined.size(), buffer.size() - 1));
  return 0;
}

// Routes by handler id. An unknown handler or a null node gives -1, the same number a handler
// returns for a refused value.
int CallLaunchFieldHandler(TextWindow* w, FieldNode* node, char* value, int operation) {
  if (node == nullptr) return -1;
  switch (node->handlerId) {
    case kApplicationHandler: return LaunchApplicationField(w, node, value, operation);
    case kArgumentsHandler: return LaunchArgumentsField(w, node, value, operation);
    default: return -1;
  }
}

}  // namespace ql::winclient
