/*
 * Handles the fields of the choice form: the mode, the directories and the table slots. The form
 * engine calls CallRebuildFieldHandler with a field and an operation, and it passes them to the
 * handler named by the field's handlerId. The handlers keep the user's choices in State().choice,
 * which the rebuild steps read afterwards. Leaving the mode field reshapes the rest of the form,
 * so the order of the nodes after it matters.
 */
#include "rebuild/field_handlers.h"

#include <cstring>
#include <string>

#include "core/data_dictionary.h"
#include "core/error_state.h"
#include "core/hooks.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "rebuild/rebuild_state.h"
#include "storage/document_directory.h"
#include "winclient/client_state.h"
#include "winclient/field_engine.h"
#include "winclient/field_entry.h"
#include "winclient/field_list.h"
#include "winclient/handler_support.h"
#include "winclient/window_layer.h"

namespace ql::rebuild {
namespace {

using namespace winclient;

constexpr int kFirstModeId = 4010;
constexpr int kPromptTextId = 4014;
constexpr int kRepeatedTableId = 616;
constexpr int kPromptWindowType = 6;
constexpr int kPromptAttribute = 0x7F;

std::string ValueText(const FieldNode& node, const char* value) { return FieldValueText(node, value); }

// Returns a reference to one pointer shared by the path fields, so the handler can both set it on
// entry and clear it on leaving.
TextWindow*& PromptWindow() {
  static TextWindow* window = nullptr;
  return window;
}

// The n-th node after `node` (null when the list ends first).
FieldNode* After(FieldNode* node, int n) {
  for (int i = 0; i < n && node != nullptr; ++i) node = node->next;
  return node;
}

// The form shows its record again (the form's own texts; the choices are in the block).
void ShowBlock(TextWindow* w) {
  if (w != nullptr && Layer().currentRecord != nullptr) ShowRecordFields(w, 1, Layer().currentRecord);
}

// The form follows the mode: "S" and "D" take every table away, "A" and "N" offer them; only
// "D" asks for the second directory.
void ShapeFormForMode(TextWindow* w, FieldNode* modeField, char mode) {
  if (w == nullptr || modeField == nullptr) return;
  ChoiceBlock& choice = State().choice;
  // Relies on the form's node order: counted from the mode field, the directory is node 2 and the
  // table fields start at node 3.
  FieldNode* firstTable = After(modeField, 3);
  if (mode == 'S' || mode == 'D') {
    // The slots are emptied before the redraw so that the form shows blank table fields, and only
    // then are the nodes hidden.
    choice.FillSlots(-1);
    ShowBlock(w);
    for (FieldNode* n = firstTable; n != nullptr; n = n->next) n->flags = kFieldHidden;
    if (firstTable != nullptr) PrintAt(w, firstTable->row, firstTable->column, core::StringText(core::TableLabelId(0)).c_str());
  } else if (mode == 'A' || mode == 'N') {
    int i = 0;
    // Only nodes 0, 2, 4 and so on from the first table field are opened for entry; the nodes
    // between them keep their flags.
    for (FieldNode* n = firstTable; n != nullptr; n = n->next, ++i)
      if (i % 2 == 0) n->flags = 0;
    // Mode A fills every slot with its own number, so slot 3 holds table 3. Mode N leaves the
    // slots as they are for the user to choose.
    if (mode == 'A') {
      for (int k = 0; k < kTableSlots; ++k) choice.SetSlot(k, static_cast<std::int16_t>(k));
      ShowBlock(w);
    }
  }
  if (FieldNode* directory = After(modeField, 2)) {
    if (mode == 'D') {
      directory->flags = kFieldRequired;
    } else {
      // Hiding the field does not clear what is on the screen, so blanks of the field's length are
      // printed over it.
      directory->flags = kFieldHidden;
      PrintAt(w, directory->row, directory->column, std::string(static_cast<std::size_t>(directory->length), ' ').c_str());
    }
  }
}

}  // namespace

// The node points into this object's own picture string, so that string must live, and not be
// reallocated, as long as the form uses the node.
ChoiceField::ChoiceField(int fieldId, int handler) : picture(kPickTextLength + 1, '_') {
  node.fieldId = fieldId;
  node.handlerId = handler;
  node.type = 'a';
  node.length = kPickTextLength + 2;
  node.picture = picture.data();
}

// The order of the letters must match the strings from 4010 on: 4010 gives A and 4013 gives D.
std::vector<PickEntry> ModeEntries() {
  constexpr char kModes[] = {'A', 'N', 'S', 'D'};
  std::vector<PickEntry> entries;
  for (int i = 0; i < 4; ++i) entries.push_back({core::StringText(kFirstModeId + i), kModes[i]});
  return entries;
}

// Each table's code is its number. The last entry reuses the first mode text and carries
// kAllTablesCode, which TableFieldHandler expands into all slots.
std::vector<PickEntry> TableEntries() {
  std::vector<PickEntry> entries;
  for (int t = 0; t < core::kTableCount; ++t) entries.push_back({core::StringText(core::TableLabelId(t)), t});
  entries.push_back({core::StringText(kFirstModeId), kAllTablesCode});
  return entries;
}

int ModeFieldHandler(TextWindow* w, FieldNode* node, char* value, int operation) {
  if (node == nullptr) return 0;
  if (operation == kOpRestore) return RestoreStoredValue(w, node, value);
  int code = static_cast<unsigned char>(State().choice.Mode());
  const int answer = PickListField(w, node, value, operation, ModeEntries(), &code);
  // The mode is stored and the form reshaped only on an accepted leave without the value-checked
  // flag. Reshaping refills or empties the table slots, so doing it at other times would discard
  // the user's choices.
  if (operation == kOpLeave && answer == 0 && !(node->flags & kFieldValueChecked)) {
    State().choice.SetMode(static_cast<char>(code));
    ShapeFormForMode(w, node, static_cast<char>(code));
  }
  return answer;
}

int PathFieldHandler(TextWindow*, FieldNode* node, char* value, int operation) {
  if (node == nullptr) return 0;
  const bool secondDirectoryMode = State().choice.Mode() == 'D';
  // Fills only an empty kDirectoryField, with the session's data directory; a typed value or
  // another path field is left alone.
  const auto takeDefault = [&] {
    if (node->fieldId == kDirectoryField && ValueText(*node, value).empty() && core::ContextExists())
      StoreFieldValue(*node, value, core::GetContextText(core::kCtxDataDirectory));
  };
  switch (operation) {
    case kOpEnter:
      if (secondDirectoryMode) {
        TextWindow*& prompt = PromptWindow();
        prompt = core::hooks::CreateTextWindow(8, 10, 4, 80, kPromptWindowType, nullptr, kPromptAttribute);
        // In mode D the window is created for any path field, but it gets its text and is shown
        // only for the prompt field.
        if (node->fieldId == kDirectoryPromptField) {
          core::hooks::PrintWindowFormatted(prompt, core::StringText(kPromptTextId).c_str());
          core::hooks::ShowTextWindow(prompt);
        }
      }
      takeDefault();
      return 0;
    case kOpLeave:
    case kOpFinalCheck: {
      // Leave and final check may both arrive for one entry; clearing the pointer keeps the window
      // from being closed twice.
      if (PromptWindow() != nullptr) {
        core::hooks::CloseTextWindow(PromptWindow());
        PromptWindow() = nullptr;
      }
      takeDefault();
      // A hidden directory field is not part of the chosen mode, so it passes without a directory
      // test.
      if (node->flags & kFieldHidden) return 0;
      std::string directory = ValueText(*node, value);
      return storage::TestDocumentDirectory(directory, false, 0, 0) == 0 ? 0 : -1;
    }
    default:
      return 0;
  }
}

int TableFieldHandler(TextWindow* w, FieldNode* node, char* value, int operation) {
  if (node == nullptr) return 0;
  ChoiceBlock& choice = State().choice;
  // Table fields are numbered downward from -5: field -5 is slot 0 and field -8 is slot 3.
  const int k = -5 - node->fieldId;
  const std::int16_t slot = choice.Slot(k);
  // An empty slot holds -1, which is not a table number, so the field is blanked here without
  // going through the pick list.
  if (slot == -1 && (operation == kOpFormat || operation == kOpEnter || operation == kOpFinalCheck)) {
    StoreFieldValue(*node, value, "");
    return 0;
  }
  // Blanking the field and leaving it frees the slot, and this counts as a valid answer.
  if (operation == kOpLeave && ValueText(*node, value).find_first_not_of(' ') == std::string::npos) {
    choice.SetSlot(k, -1);
    return 0;
  }
  // The pick list works on an int, so the 16-bit slot is copied out and the code written back
  // afterwards, whatever the answer.
  int code = slot;
  const int answer = PickListField(w, node, value, operation, TableEntries(), &code);
  choice.SetSlot(k, static_cast<std::int16_t>(code));
  if (operation != kOpLeave || answer != 0) return answer;
  // A table may stand in one slot only. If slot 0 holds 4 and the user picks 4 in slot 1, leaving
  // is refused with -1 and the message is set.
  for (int other = 0; other < kTableSlots; ++other) {
    if (other != k && choice.Slot(other) == code) {
      core::SetLastErrorText(core::StringText(kRepeatedTableId));
      SetMessageBuffer(core::StringText(kRepeatedTableId));
      return -1;
    }
  }
  // The choice of all tables is replaced by slot i holding table i, then the form is redrawn to
  // show them.
  if (code == kAllTablesCode) {
    for (int i = 0; i < kTableSlots; ++i) choice.SetSlot(i, static_cast<std::int16_t>(i));
    ShowBlock(w);
  }
  return 0;
}

// A missing node or an unknown handlerId gives -1, while the handlers themselves return 0 for a
// missing node.
int CallRebuildFieldHandler(TextWindow* w, FieldNode* node, char* value, int operation) {
  if (node == nullptr) return -1;
  switch (node->handlerId) {
    case kModeHandler: return ModeFieldHandler(w, node, value, operation);
    case kPathHandler: return PathFieldHandler(w, node, value, operation);
    case kTableHandler: return TableFieldHandler(w, node, value, operation);
    default: return -1;
  }
}

}  // namespace ql::rebuild
