// CodeLookupField: the code fields of a profile that name a record of a code table.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/custom_field_types.h"
#include "core/data_dictionary.h"
#include "core/dictionary_data.h"
#include "core/hooks.h"
#include "core/message_boxes.h"
#include "core/record_fields.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "fulltext/profile_indexing.h"
#include "storage/document_events.h"
#include "winclient/client_state.h"
#include "winclient/code_fields.h"
#include "winclient/dataset_control.h"
#include "winclient/field_engine.h"
#include "winclient/field_entry.h"
#include "winclient/field_list.h"
#include "winclient/format_field.h"
#include "winclient/handler_support.h"
#include "winclient/lookup_list.h"
#include "winclient/profile_handlers.h"
#include "winclient/prompt_popups.h"
#include "winclient/screen_record.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

constexpr int kApplicationField = 6;
constexpr int kOsTypeField = 39;
constexpr int kApplicationLetterField = 95;
constexpr int kFirstCustomField = 10;
constexpr int kLastCustomField = 25;
constexpr int kCustomValueField = 109;
constexpr int kCustomParentField = 111;
constexpr int kCustomSlotField = 113;
constexpr int kCustomDefaultMaskField = 177;
constexpr int kCustomRequiredMaskField = 179;
// Slots count from 1, so slot 1 has its link at byte 169 of the control record and slot 16 at byte
// 184.
constexpr int kLinkBase = 168;
constexpr int kEditCommand = 146;
constexpr int kExternalApplicationId = 3702;
constexpr int kExternalTypeId = 3656;
constexpr int kRegularLetterId = 3692;
constexpr int kRequiredId = 614;
constexpr int kIndexConfirmId = 1542;
constexpr int kLookupRow = 7;
constexpr int kLookupHeight = 18;

// A table of -1 marks a field without a code table, which CodeLookupField answers with 0 and no
// further work. nameWidth is the width ShowName pads the name to.
struct CodeTable {
  int table = -1;
  int keyField = 0;
  int nameField = 0;
  int layout = 0;
  std::size_t nameWidth = 30;
};

bool IsCustom(int field) { return field >= kFirstCustomField && field <= kLastCustomField; }
// Field 10 is slot 1 and field 25 is slot 16. The two control masks keep a slot's bit at slot - 1.
int SlotOf(int field) { return field - kFirstCustomField + 1; }

CodeTable TableOf(int field) {
  switch (field) {
    case 3: case 27: case 29: return {core::kUsers, 55, 56, 13, 30};
    case 5: return {core::kDocTypes, 98, 99, 14, 30};
    case 6: return {core::kApplicat, 87, 88, 16, 30};
    default:
      if (IsCustom(field)) return {core::kCustom, kCustomValueField, 110, 15, 50};
      return {};
  }
}

// The byte is the slot of the parent field, so a link of 3 means field 12. ProbeRecord takes a
// value outside 1 to 16 as no parent.
int LinkOf(int slot) { return core::CurrentRequestState().controlRecord[static_cast<std::size_t>(kLinkBase + slot)]; }

// A record of the code's table holding the value in its key (a CUSTOM record also holds the
// slot and the value of the field its list depends on).
std::vector<std::uint8_t> ProbeRecord(const CodeTable& t, const FieldNode& node, const char* value) {
  // The record starts as zeros, so key parts that are not filled below, such as the value of a
  // missing parent, stay zero.
  std::vector<std::uint8_t> probe(core::RecordLength(t.table), 0);
  if (t.table == core::kCustom) {
    const int slot = SlotOf(node.fieldId);
    probe[core::FieldOffset(kCustomSlotField)] = static_cast<std::uint8_t>(slot);
    // The type of a custom value goes by its slot, so this must run before the type and length of
    // field 109 are asked for further down.
    core::SetLookupValueTypes(slot);
    const int parent = LinkOf(slot);
    const std::uint8_t* edited = EditedRecord();
    if (parent >= 1 && parent <= 16 && edited != nullptr) {
      const int parentField = kFirstCustomField + parent - 1;
      // The parent's value is copied as raw bytes. The shorter of the two lengths bounds the copy,
      // so it neither reads past the parent's field nor writes past the key part.
      std::memcpy(probe.data() + core::FieldOffset(kCustomParentField), edited + core::FieldOffset(parentField),
                  std::min<std::size_t>(core::FieldLength(kCustomParentField), core::FieldLength(parentField)));
    }
    // A copy of the node takes the type and length of the table's value field, so the text is
    // parsed for the record it is written into and the screen's node stays unchanged.
    FieldNode valueNode = node;
    valueNode.type = core::FieldType(kCustomValueField);
    valueNode.length = core::FieldLength(kCustomValueField);
    if (core::IsTextType(valueNode.type)) core::PutFieldText(probe, kCustomValueField, TrimRight(ValueOf(node, value)));
    else ParseFieldText(&valueNode, reinterpret_cast<char*>(probe.data() + core::FieldOffset(kCustomValueField)), ValueOf(node, value));
    return probe;
  }
  // Keys of the other tables are looked up in upper case, while a custom text value above keeps
  // its case.
  core::PutFieldText(probe, t.keyField, Upper(TrimRight(ValueOf(node, value))));
  return probe;
}

// The code a chosen record gives the field: its key, or a custom value as text.
std::string CodeOfRecord(const CodeTable& t, const std::vector<std::uint8_t>& record) {
  if (t.table != core::kCustom) return core::GetFieldText(record, t.keyField);
  // The record's own slot byte sets the value types again before its value is read as text.
  core::SetLookupValueTypes(record[core::FieldOffset(kCustomSlotField)]);
  if (core::IsTextType(core::FieldType(kCustomValueField))) return core::GetFieldText(record, kCustomValueField);
  char text[kFieldValueSize] = {};
  FormatFieldValue(kCustomValueField, reinterpret_cast<const char*>(record.data() + core::FieldOffset(kCustomValueField)), text,
                   sizeof text);
  // A formatted number can carry blanks on both sides; "   42 " becomes "42", and a text of blanks
  // only becomes "".
  const std::string shown = TrimRight(text);
  const std::size_t first = shown.find_first_not_of(' ');
  return first == std::string::npos ? "" : shown.substr(first);
}

// When nothing was found the padded empty name is painted, so no earlier name stays beside the
// field. The record is read only when found is true and may otherwise be empty.
void ShowName(TextWindow* w, const FieldNode& node, const CodeTable& t, const std::vector<std::uint8_t>& record, bool found) {
  const std::string name = found ? core::GetFieldText(record, t.nameField) : "";
  PaintDescription(w, node, Padded(name, t.nameWidth));
}

bool LookUp(const CodeTable& t, const FieldNode& node, const char* value, std::vector<std::uint8_t>& record) {
  // A blank value answers false before the record is filled, so the caller must not read the
  // record then.
  if (IsBlank(ValueOf(node, value))) return false;
  record = ProbeRecord(t, node, value);
  return FindCodeRecord(t.table, record);
}

// Every custom field whose list depends on this one is checked again.
void UncheckDependents(TextWindow* w, int slot) {
  if (w == nullptr) return;
  for (FieldNode* n = w->fieldHead; n != nullptr; n = n->next) {
    if (!IsCustom(n->fieldId) || LinkOf(SlotOf(n->fieldId)) != slot) continue;
    // The mark is cleared before the recursion and only marked fields are followed, so links that
    // form a circle still come to an end. With slots 1 and 2 linked to each other, the second
    // visit to a slot finds its mark gone and stops.
    if (n->flags & kFieldValueChecked) {
      n->flags &= static_cast<std::uint16_t>(~kFieldValueChecked);
      UncheckDependents(w, SlotOf(n->fieldId));
    }
  }
}

// Fills a blank value from the screen's profile defaults and leaves a typed one alone. 0 lets the
// caller go on; -1 comes from a refusal by the application hook or, on entering, from a default
// that is not text.
int TakeDefault(TextWindow*, FieldNode* node, char* value, int operation) {
  if (ProgramState() == 41 || !IsBlank(ValueOf(*node, value))) return 0;
  if (IsCustom(node->fieldId) && CurrentCommand() == kEditCommand) {
    // Slot 3 is tested at bit 2, value 4. In the edit command a custom field takes its default
    // only when its bit is set or the profile is already marked dirty.
    const bool masked = (ControlNumber(kCustomDefaultMaskField) >> (SlotOf(node->fieldId) - 1)) & 1u;
    const bool dirty = core::ContextExists() && core::GetContextWord(core::kCtxProfileDirty) != 0;
    if (!masked && !dirty) return 0;
  }
  const std::vector<std::uint8_t> defaults = ScreenProfileDefaults();
  // The defaults may be shorter than the field's place in the record, or empty; then there is no
  // default to take.
  if (node->recordOffset + node->length > static_cast<int>(defaults.size())) return 0;
  const char* bytes = reinterpret_cast<const char*>(defaults.data() + node->recordOffset);
  std::string text;
  if (core::IsTextType(node->type)) {
    // The last byte of a text field is left out, so a field of length 9 gives at most 8 characters
    // even without a terminator.
    text = std::string(bytes, strnlen(bytes, static_cast<std::size_t>(node->length - 1)));
  } else if (!IsAllZero(bytes, node->length)) {
    char formatted[kFieldValueSize] = {};
    FormatFieldValue(node, bytes, formatted, sizeof formatted);
    text = formatted;
  }
  if (IsBlank(text)) return 0;
  SetValue(*node, value, text);
  if (node->fieldId == kApplicationField && ClientMode() != 0 &&
      core::hooks::CheckApplicationField(TrimRight(text).c_str(), 1) == -1)
    return -1;
  // The value is already set here. The final check gets 0 and goes on to check the default like a
  // typed code.
  return !core::IsTextType(node->type) && operation == kOpEnter ? -1 : 0;
}

int CheckApplicationChange(TextWindow* w, FieldNode* node, const std::string& code) {
  const std::span<std::uint8_t> profile = ProfileSpan(EditedRecord());
  if (profile.empty()) return 0;
  const std::string external = core::StringText(kExternalApplicationId);
  const std::string externalType = core::StringText(kExternalTypeId);
  // The OS type follows the application: the external code sets the external type, and another
  // code clears the type only if it was the external one. This comes before the stored profile is
  // looked at, so it also holds for a profile not stored yet.
  if (code == external) {
    core::PutFieldText(profile, kOsTypeField, externalType);
  } else if (TrimRight(core::GetFieldText(profile, kOsTypeField)) == externalType) {
    core::PutFieldText(profile, kOsTypeField, "");
  }
  const std::uint8_t* stored = StoredProfile(w);
  if (stored == nullptr || code != external) return 0;
  const std::span<const std::uint8_t> row(stored, core::RecordLength(core::kProfiles));
  // Only a stored profile that changes to the external application goes on; one that had it
  // already needs no confirmation.
  if (TrimRight(core::GetFieldText(row, kApplicationField)) == code) return 0;
  const std::uint32_t number = core::GetFieldNumber(row, 1);
  const auto version = static_cast<std::uint16_t>(core::GetFieldNumber(row, 38));
  storage::FileInfoRecord info{};
  storage::DocumentEventArea area;
  area.info = &info;
  // The order matters: the user is asked only after event 7 succeeded, event 6 runs only after the
  // user agreed, and the index request is queued only after event 6 succeeded. Each failure or
  // refusal answers -1, which keeps the user in the field.
  if (storage::RunDocumentEvent(7, number, version, area) != 0) return -1;
  if (!core::NeedConfirm(kIndexConfirmId)) return -1;
  if (storage::RunDocumentEvent(6, number, version, storage::DocumentEventArea{}) != 0) return -1;
  fulltext::QueueIndexRequest(3, stored);
  (void)node;
  return 0;
}

}  // namespace

// Answers 0 when the operation may go on and -1 when the value is refused. kFieldValueChecked ties
// the operations together: leaving and the final check set it once a value has passed, and
// choosing from the list or changing a parent field clears it.
int CodeLookupField(TextWindow* w, FieldNode* node, char* value, int operation) {
  if (node == nullptr) return 0;
  const CodeTable t = TableOf(node->fieldId);
  if (t.table < 0) return 0;
  switch (operation) {
    case kOpFormat: {
      std::vector<std::uint8_t> record;
      const bool found = LookUp(t, *node, value, record);
      ShowName(w, *node, t, record, found);
      return 0;
    }
    case kOpChoose: {
      if (IsHostMode()) return ShowFieldPrompt(w, node, value, kPromptShow);
      const LayoutEntry* layout = LookupLayout(t.layout);
      int width = LayoutWidth(layout) + 2;
      // A layout 73 wide gives 75 and stays; one of 74 gives 76 and becomes 78, which puts the
      // list at column 40 - 39 = 1.
      if (width > 75) width = 78;
      std::vector<std::uint8_t> record = ProbeRecord(t, *node, value);
      int prefix = 0;
      // The prefix covers the slot byte and the parent's value, the parts ProbeRecord filled
      // besides the code itself.
      if (t.table == core::kCustom) prefix = 1 + core::FieldLength(kCustomParentField);
      // The profile's application is one of the regular applications: its list is not the
      // help key's list of applications to launch.
      const bool helpKeyMode = node->fieldId != kApplicationField;
      if (core::ContextExists()) core::SetContextWord(core::kCtxLookupMode, helpKeyMode ? 1 : 0);
      const int chosen = LookupList(t.table, 40 - width / 2, kLookupRow, kLookupHeight, width, layout,
                                    core::StringText(kLookupTitleId), record.data(), prefix, node->fieldId, 1);
      // The mode is put back to 0 whatever the list answered, so it does not outlast this call.
      if (core::ContextExists()) core::SetContextWord(core::kCtxLookupMode, 0);
      if (chosen == 1) {
        SetValue(*node, value, CodeOfRecord(t, record));
        // A chosen code is not taken as checked; it goes through the same tests as a typed one
        // when the field is left.
        node->flags &= static_cast<std::uint16_t>(~kFieldValueChecked);
        ShowName(w, *node, t, record, true);
      }
      return 0;
    }
    case kOpEnter:
      return TakeDefault(w, node, value, operation);
    case kOpLeave:
    case kOpFinalCheck: {
      if (operation == kOpFinalCheck && TakeDefault(w, node, value, operation) == -1) return -1;
      if (node->flags & kFieldValueChecked) return 0;
      const std::string code = Upper(TrimRight(ValueOf(*node, value)));
      // A required custom field may be left blank while the user moves about; only the final check
      // refuses it.
      if (IsCustom(node->fieldId) && operation == kOpFinalCheck && IsBlank(code) &&
          ((ControlNumber(kCustomRequiredMaskField) >> (SlotOf(node->fieldId) - 1)) & 1u)) {
        SetMessageBuffer(core::StringText(kRequiredId));
        return -1;
      }
      std::vector<std::uint8_t> record = ProbeRecord(t, *node, value);
      if (CheckCodeInTable(t.table, node, value, record.data()) != 0) return -1;
      // A missing record can pass CheckCodeInTable with the buffer zeroed, so success alone does
      // not mean found. A custom record that exists has a slot of at least 1, and one of another
      // table has a key that is not blank.
      const bool found = !IsBlank(code) && (t.table == core::kCustom ? record[core::FieldOffset(kCustomSlotField)] != 0
                                                                      : !IsBlank(core::GetFieldText(record, t.keyField)));
      if (node->fieldId == kApplicationField && !IsBlank(code)) {
        if (ProgramState() == 32 && code == core::StringText(kExternalApplicationId)) return -1;
        const std::string letter = core::GetFieldText(record, kApplicationLetterField);
        // An application that was found must carry the regular letter, and an empty letter is
        // refused too. A code without a record is not refused here.
        if (found && (letter.empty() || Upper(letter)[0] != FirstLetterOf(kRegularLetterId))) return -1;
        // Run only on leaving, so the final check does not ask for the confirmation or run the
        // document events again.
        if (operation == kOpLeave && CheckApplicationChange(w, node, code) != 0) return -1;
        if (ClientMode() != 0 && core::hooks::CheckApplicationField(code.c_str(), 0) == -1) return -1;
      }
      // Set after the last possible refusal, so a refused value is tested again the next time.
      node->flags |= kFieldValueChecked;
      ShowName(w, *node, t, record, found);
      if (IsCustom(node->fieldId) && operation == kOpLeave) UncheckDependents(w, SlotOf(node->fieldId));
      return 0;
    }
    case kOpRestore:
      return RestoreStoredValue(w, node, value);
    default:
      return 0;
  }
}

}  // namespace ql::winclient
