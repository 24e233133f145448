// DocumentSecurityField: the document's security, a list of security words, group and user
// codes (the dataset's list mode), or a single security group code.
#include <algorithm>
#include <array>
#include <optional>
#include <cstring>
#include <string>
#include <vector>

#include "core/char_case.h"
#include "core/collation.h"
#include "core/data_dictionary.h"
#include "core/dictionary_data.h"
#include "core/hooks.h"
#include "core/localised_words.h"
#include "core/lookup_caches.h"
#include "core/record_fields.h"
#include "core/security_list.h"
#include "core/string_files.h"
#include "platform/winsys/types.h"
#include "winclient/client_state.h"
#include "winclient/code_fields.h"
#include "winclient/dataset_control.h"
#include "winclient/field_engine.h"
#include "winclient/field_entry.h"
#include "winclient/handler_support.h"
#include "winclient/lookup_list.h"
#include "winclient/modal_dialog.h"
#include "winclient/profile_handlers.h"
#include "winclient/screen_record.h"
#include "winclient/security_list_rules.h"

namespace ql::winclient {
namespace {

// The field numbers here index the profile, user and security records, so each may be used only
// with a record of its own table.
constexpr int kAuthorField = 3;
constexpr int kUserSecurityField = 63;
constexpr int kGroupNameField = 122;
// Both lengths count the terminating zero: a list has room for 65 characters and a single group
// code for 8.
constexpr int kListLength = 66;
constexpr int kGroupLength = 9;
constexpr std::size_t kDialogBlockSize = 1024;
constexpr int kMissingId = 615;

winsys::BOOL SecurityDialogProcedure(winsys::HWND dialog, winsys::UINT message, winsys::WPARAM wParam, winsys::LPARAM lParam) {
  return core::hooks::DOCSECURITYDLGPROC(dialog, message, wParam, lParam);
}

// The security offered for a blank field. The author's own security from the user record comes
// first, provided the profile names an author that LookupUser finds; otherwise the screen's
// profile defaults supply it. The result may be empty, and the field then stays blank.
std::string DefaultSecurity(const FieldNode& node) {
  const std::span<std::uint8_t> profile = ProfileSpan(EditedRecord());
  if (!profile.empty()) {
    std::vector<std::uint8_t> author(core::RecordLength(core::kUsers), 0);
    const std::string code = core::GetFieldText(profile, kAuthorField);
    if (!code.empty() && core::LookupUser(code, author) == 0) {
      const std::string own = core::GetFieldText(author, kUserSecurityField);
      // An author whose own security is blank falls through to the screen defaults.
      if (!IsBlank(own)) return own;
    }
  }
  const std::vector<std::uint8_t> defaults = ScreenProfileDefaults();
  // The whole field must lie inside the defaults. On entry FitLength may just have changed
  // node.length, so the range tested is that of the current mode.
  if (node.recordOffset + node.length > static_cast<int>(defaults.size())) return "";
  const char* bytes = reinterpret_cast<const char*>(defaults.data() + node.recordOffset);
  // The text ends at its first zero or after length - 1 bytes, so a field without a terminator is
  // not read past its end.
  return std::string(bytes, strnlen(bytes, static_cast<std::size_t>(node.length - 1)));
}

// One node serves both modes, so its length and picture are fitted on format and on entry. List
// mode gives length 66 with 65 underscores, group mode length 9 with 8.
void FitLength(FieldNode* node) {
  const int length = SecurityListMode() ? kListLength : kGroupLength;
  // The picture is compared as well as the length, since a node can have the right length and
  // still lack its picture.
  if (node->length == length && node->picture != nullptr && static_cast<int>(std::strlen(node->picture)) == length - 1) return;
  node->length = length;
  SetFieldPicture(node, std::string(static_cast<std::size_t>(length - 1), '_'));
}

// Paints the name beside the field. A blank or unknown code leaves `name` empty, and the padding
// to 65 then paints over the name shown before.
void ShowGroupName(TextWindow* w, const FieldNode& node, const char* value) {
  std::vector<std::uint8_t> group(core::RecordLength(core::kSecurity), 0);
  // The code goes into the record as the search key, and after a hit the name is read from that
  // same record.
  core::PutFieldText(group, 121, Upper(TrimRight(ValueOf(node, value))));
  std::string name;
  if (!IsBlank(ValueOf(node, value)) && FindCodeRecord(core::kSecurity, group)) name = core::GetFieldText(group, kGroupNameField);
  PaintDescription(w, node, Padded(name, 65));
}

// Answers 0 whether or not something was chosen. A new choice loses its checked flag, so the next
// leave or final check tests it like typed text.
int ChooseSecurity(TextWindow* w, FieldNode* node, char* value) {
  if (SecurityListMode()) {
    // The zeroed block carries the text into the dialog through lParam and brings the result back,
    // so it must live until the dialog has ended.
    std::array<char, kDialogBlockSize> block{};
    const std::string text = ValueOf(*node, value).substr(0, kListLength);
    std::memcpy(block.data(), text.data(), text.size());
    if (RunModalDialog("DocSecurityDlg", SecurityDialogProcedure, reinterpret_cast<winsys::LPARAM>(block.data())) == 1) {
      // Whatever the dialog wrote, the text taken from it ends after 65 characters.
      block[kListLength - 1] = '\0';
      SetValue(*node, value, block.data());
      node->flags &= static_cast<std::uint16_t>(~kFieldValueChecked);
    }
    return 0;
  }
  std::vector<std::uint8_t> record(core::RecordLength(core::kSecurity), 0);
  std::string start = ValueOf(*node, value);
  // The search starts from the first word only: "ABC DEF" starts at ABC. Without a blank the whole
  // value is used.
  start = start.substr(0, start.find(' '));
  core::PutFieldText(record, 121, Upper(start));
  // The record holds the starting code on the way in and the chosen one on the way out; it is read
  // only when the answer is 1.
  if (LookupList(core::kSecurity, 20, 5, 20, 45, LookupLayout(17), core::StringText(kLookupTitleId), record.data(), 0,
                 node->fieldId, 1) == 1) {
    SetValue(*node, value, Upper(core::GetFieldText(record, 121)));
    node->flags &= static_cast<std::uint16_t>(~kFieldValueChecked);
  }
  (void)w;
  return 0;
}

}  // namespace

// Format and enter prepare the field, while leave and final check test its value. An answer of -1
// refuses the value, with the reason in the message buffer.
int DocumentSecurityField(TextWindow* w, FieldNode* node, char* value, int operation) {
  if (node == nullptr) return 0;
  switch (operation) {
    case kOpFormat:
    case kOpEnter:
      if (!(node->flags & kFieldHidden)) FitLength(node);
      if (operation == kOpEnter && IsBlank(ValueOf(*node, value))) SetValue(*node, value, DefaultSecurity(*node));
      if (SecurityGroupMode()) ShowGroupName(w, *node, value);
      return 0;
    case kOpChoose:
      return ChooseSecurity(w, node, value);
    case kOpLeave:
    case kOpFinalCheck: {
      // The default is supplied here too, so that a field the user passed by does not stay blank
      // when a default exists.
      if (operation == kOpFinalCheck && IsBlank(ValueOf(*node, value))) SetValue(*node, value, DefaultSecurity(*node));
      if (node->flags & kFieldValueChecked) return 0;
      if (SecurityListMode()) {
        std::string message;
        // The limit is 64 characters, one less than the field can hold.
        const std::optional<std::string> list = RebuildSecurityList(ValueOf(*node, value), kListLength - 2, &message);
        if (!list) {
          SetMessageBuffer(message);
          return -1;
        }
        SetValue(*node, value, *list);
        node->flags |= kFieldValueChecked;
        return 0;
      }
      // A blank value, or one outside both modes, is accepted without a lookup and marked as
      // checked below.
      if (SecurityGroupMode() && !IsBlank(ValueOf(*node, value))) {
        std::vector<std::uint8_t> group(core::RecordLength(core::kSecurity), 0);
        core::PutFieldText(group, 121, Upper(TrimRight(ValueOf(*node, value))));
        if (!FindCodeRecord(core::kSecurity, group)) {
          SetMessageBuffer(core::StringText(kMissingId));
          return -1;
        }
        ShowGroupName(w, *node, value);
      }
      node->flags |= kFieldValueChecked;
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace ql::winclient
