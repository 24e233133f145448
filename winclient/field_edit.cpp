// EditField: the modal edit of one field. The field's control takes the focus and the
// message loop runs until the control procedure leaves a key behind (NEWCTLPROC turns the
// keys that end a field into the pending field key); then the typed text is read back and
// fitted to the field's type.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/data_dictionary.h"
#include "core/hooks.h"
#include "core/message_boxes.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "platform/winsys/message_box.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "winclient/client_state.h"
#include "winclient/field_engine.h"
#include "winclient/field_entry.h"
#include "winclient/field_list.h"
#include "winclient/format_field.h"
#include "winclient/key_model.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

using namespace winsys;

constexpr int kRestoreFailedId = 731;
constexpr int kLeaveChangedId = 1502;
constexpr int kLeaveId = 1501;
constexpr int kQueryCommand = 153;

// The same field can have a control on several list rows, so the field id alone does not decide:
// the control must also sit at the window's cursor and be visible. The caller has to place the
// cursor on the field first.
ControlEntry* ControlAtCursor(TextWindow* w, const FieldNode& node) {
  for (int i = w->controlCount - 1; i >= 0; --i) {
    ControlEntry& e = w->controls[i];
    if (e.field == nullptr || e.field->fieldId != node.fieldId || e.control == 0) continue;
    if (e.column == w->cursorColumn && e.row == w->cursorRow && IsWindowVisible(e.control)) return &e;
  }
  return nullptr;
}

// EditField uses just the length of this text, as the least number of characters the control
// accepts. An amount gets one place more than its placeholders: six placeholders give seven.
std::string EditingPicture(const FieldNode& node) {
  const std::string picture = node.picture != nullptr ? node.picture : "";
  if (core::IsTextType(node.type)) return picture;
  if (node.type == 'C') return std::string(static_cast<std::size_t>(CountPlaceholders(picture) + 1), '_');
  if (node.type == 'D') return std::string(static_cast<std::size_t>(DatePlaces()), '_');
  return std::string(picture.size(), '_');
}

// A negative limit is raised to 0 first, since the cast would turn it into a huge length and
// nothing would be cut.
void StoreValue(const FieldNode& node, char* value, const std::string& text, int limit) {
  StoreFieldValue(node, value, text.substr(0, static_cast<std::size_t>(std::max(0, limit))));
}

// What the control shows while the field is edited.
std::string ControlTextOf(const FieldNode& node, const char* value) {
  const std::string text = FieldValueText(node, value);
  return node.type == 'C' ? ShowAmountText(text) : text;
}

// The typed text fitted to the field: 0, or the message id of an amount error.
int FitTypedText(const FieldNode& node, std::string& text) {
  if (core::IsTextType(node.type)) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return 0;
  }
  const std::string picture = node.picture != nullptr ? node.picture : "";
  // An amount is put into normal form first and then also goes through the number picture below.
  // On an error the text goes back without that second step.
  if (node.type == 'C') {
    const int error = NormaliseAmountText(text);
    if (error != 0) return error;
  }
  if (node.type == 'Z') text = ZeroFillText(picture, text);
  else if (node.type == 'N' || node.type == 'n' || node.type == 'C') text = FormatNumberPicture(picture, text);
  return 0;
}

// Counts from 0, as FieldAtIndex does, because the index travels to it inside the jump key.
int NodeIndex(const TextWindow& w, int fieldId, FieldNode** found) {
  int index = 0;
  for (FieldNode* n = w.fieldHead; n != nullptr; n = n->next, ++index) {
    if (n->fieldId == fieldId) {
      *found = n;
      return index;
    }
  }
  *found = nullptr;
  return -1;
}

// Waits for the control procedure's key; 0 after the quit message (posted again).
std::uint32_t WaitForFieldKey() {
  WindowLayer& layer = Layer();
  while (layer.pendingFieldKey == 0) {
    MSG msg;
    // The quit message is posted again so that the message loops further out see it too; Esc is
    // what brings this edit to its end.
    if (!GetMessage(&msg, 0, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return key::kEsc;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  // The key is taken out before returning, or the next wait would end at once with the same key.
  const std::uint32_t word = layer.pendingFieldKey;
  layer.pendingFieldKey = 0;
  return word;
}

}  // namespace

// Answers the key that ended the edit, or 0 when there is no control to edit in; EditRecordFields
// then walks on in the direction of the last move. The value is written back on every key, not
// just at the end.
int EditField(TextWindow* w, FieldNode* node, char* value) {
  if (w == nullptr || node == nullptr || value == nullptr || w->controls == nullptr) return 0;
  ControlEntry* entry = ControlAtCursor(w, *node);
  if (entry == nullptr) return 0;
  WindowLayer& layer = Layer();
  const HWND control = entry->control;
  const std::string picture = EditingPicture(*node);
  const int pictureLength = static_cast<int>(picture.size());
  // A fixed-width field may take more than its picture shows: length 11 with a picture of 8 gives
  // 10. With length 5 and the same picture the limit stays 8.
  const int limit = ((node->flags & kFieldFixedWidth) && node->length - 1 >= pictureLength) ? node->length - 1 : pictureLength;

  layer.field = node;
  layer.fieldWindow = w;
  // A key left over from before would otherwise end the first wait at once.
  layer.pendingFieldKey = 0;
  SetFocus(control);
  SendMessage(control, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
  SetWindowText(control, ControlTextOf(*node, value));
  SendMessage(control, EM_SETSEL, 0, -1);

  int result = 0;
  for (;;) {
    std::uint32_t word = 0;
    // A pick asked for before this field was open is carried out as F3 first, without waiting for
    // a key.
    if (layer.pickRequest == node) {
      layer.pickRequest = nullptr;
      word = key::kF3;
    } else {
      word = WaitForFieldKey();
    }
    DWORD selStart = 0, selEnd = 0;
    // Read before the text is replaced, because SetWindowText loses the selection; it is put back
    // at the end of the round.
    SendMessage(control, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
    std::string text = GetWindowText(control).substr(0, static_cast<std::size_t>(limit));
    const int amountError = FitTypedText(*node, text);
    // Stored before the key is looked at, so that the handlers called below work on what was
    // typed.
    StoreValue(*node, value, text, limit);
    if (amountError != 0) {
      core::hooks::ShowErrorBox(core::StringText(amountError).c_str(), 2);
      SetWindowText(control, "");
      SetFocus(control);
      continue;
    }
    if (!core::IsTextType(node->type)) SetWindowText(control, ControlTextOf(*node, value));

    bool ends = false;
    // A high word means that another field's control was chosen: it holds the control id, and
    // taking off the base gives the field id. The answer carries the list index above the low
    // byte, so index 3 gives kJumpKey | 0x300.
    if (word >> 16 != 0) {
      FieldNode* target = nullptr;
      const int index = NodeIndex(*w, static_cast<int>(word >> 16) - kFieldControlIdBase, &target);
      if (target != nullptr && target != node && IsEditableNode(*target, CurrentCommand() == kQueryCommand)) {
        result = kJumpKey | (index << 8);
        ends = true;
      } else {
        MessageBeep(0);
      }
    } else {
      const int code = static_cast<int>(word);
      if (code == key::kF1) {
        core::hooks::ShowFieldHelp(node->fieldId, node->handlerId);
      } else if (code == key::kF3) {
        CallNodeHandler(w, node, value, kOpChoose);
        if (!(node->flags & kFieldPassword)) SetWindowText(control, ControlTextOf(*node, value));
      } else if (code == key::kF4) {
        // The handler is given an empty value to fill. If it is still empty afterwards, the old
        // text is put back and the failure is reported.
        const std::string old = FieldValueText(*node, value);
        StoreValue(*node, value, "", limit);
        CallNodeHandler(w, node, value, kOpRestore);
        if (value[0] == '\0') {
          StoreValue(*node, value, old, limit);
          core::hooks::ShowErrorBox(core::StringText(kRestoreFailedId).c_str(), 0);
        } else {
          node->flags &= static_cast<std::uint16_t>(~kFieldValueChecked);
        }
        SetWindowText(control, ControlTextOf(*node, value));
      } else if (code == key::kEsc) {
        // The wording for changed data is chosen when the profile is dirty and no record check is
        // set. A refused confirmation keeps the edit open.
        const bool changed = core::GetContextWord(core::kCtxProfileDirty) != 0 && !HasRecordCheck();
        if (core::NeedConfirm(changed ? kLeaveChangedId : kLeaveId)) {
          node->flags |= kFieldLeftWithEsc;
          result = key::kEsc;
          ends = true;
        }
      } else if (TestExitKey(code, 0)) {
        result = code;
        ends = true;
      } else {
        // A key that does not end the field may have changed the text, so an earlier check of the
        // value no longer counts.
        node->flags &= static_cast<std::uint16_t>(~kFieldValueChecked);
      }
    }
    if (ends) break;
    // A handler may have closed the window in the meantime, so the control is tested before it
    // gets the focus and selection back.
    if (IsWindow(control)) {
      SetFocus(control);
      SendMessage(control, EM_SETSEL, selStart, static_cast<LPARAM>(selEnd));
    }
  }
  if (IsWindow(w->window)) SetFocus(w->window);
  return result;
}

void RequestFieldPick(TextWindow* w, FieldNode* node) {
  WindowLayer& layer = Layer();
  if (w == nullptr || node == nullptr) return;
  // The request stays set unless the field is already being edited. EditField finds it when it
  // opens this node and turns it into F3.
  layer.pickRequest = node;
  if (layer.field == node && layer.fieldWindow == w) {
    layer.pickRequest = nullptr;
    layer.pendingFieldKey = key::kF3;
  } else if (layer.field != nullptr) {
    // Another field is open: its wait ends with a jump to this node, in the same high-word form
    // that EditField decodes. The pick follows once the node is opened.
    layer.pendingFieldKey = static_cast<std::uint32_t>(kFieldControlIdBase + node->fieldId) << 16;
  }
}

}  // namespace ql::winclient
