// NEWCTLPROC, the subclass procedure of field controls: it turns the keys that end a field
// into the pending field key of the field loop, filters what numeric fields accept, opens a
// field's lookup, and turns a click into a field into the field loop's next stop.
#include <cctype>
#include <map>
#include <string>

#include "core/hooks.h"
#include "core/settings_table.h"
#include "core/string_files.h"
#include "platform/winsys/ansi_text.h"
#include "platform/winsys/message_box.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "winclient/client_state.h"
#include "winclient/commands.h"
#include "winclient/field_entry.h"
#include "winclient/field_list.h"
#include "winclient/format_field.h"
#include "winclient/key_model.h"
#include "winclient/text_window.h"
#include "winclient/window_layer.h"
#include "winclient/window_procedures.h"

namespace ql::winclient {
namespace {

using namespace winsys;

constexpr int kThreeKeysSetting = 13;
constexpr int kProtectedFieldId = 732;
constexpr int kRejectedCharacterId = 610;
constexpr int kSelectHandler = 22;
constexpr int kEditCommand = 146;
constexpr int kSelectCommand = 163;
constexpr int kFirstFieldCode = 4;
constexpr int kLastFieldCode = 5;

// The class procedures of the standard controls, by class name.
WNDPROC ClassProcedure(const std::string& className) {
  static std::map<std::string, WNDPROC> procedures;
  const std::string key = AnsiUpper(className);
  auto it = procedures.find(key);
  if (it == procedures.end()) {
    WNDCLASS wc;
    // Read from the class and not from the window, so it is the control's own procedure even
    // though the window now has NEWCTLPROC. The upper-case key makes "edit" and "EDIT" share one
    // cached entry.
    GetClassInfo(0, className, &wc);
    it = procedures.emplace(key, wc.lpfnWndProc).first;
  }
  return it->second;
}

bool IsNumericType(char type) { return type == 'N' || type == 'n' || type == 'C'; }

// Digits, control characters and the amount separator pass in numeric fields; a separator of 0
// means there is none. Fields 142 and 184 also take M and K in either case.
bool AcceptsCharacter(const FieldNode& node, unsigned char c) {
  // The control characters of the keys that end a field (Tab, Enter, Esc) are no typing.
  if (std::isdigit(c) || c < ' ') return true;
  const char separator = AmountSeparator();
  if (separator != 0 && c == static_cast<unsigned char>(separator)) return true;
  const char upper = static_cast<char>(std::toupper(c));
  return (node.fieldId == 142 || node.fieldId == 184) && (upper == 'M' || upper == 'K');
}

bool IsProtected(const FieldNode& node) {
  return (node.flags & (kFieldHidden | kFieldDisplayOnly | kFieldSkipped)) != 0;
}

// Whether the entry belongs to the current record of its window (all of them for a window
// showing one record).
bool InCurrentRecord(const TextWindow& w, const ControlEntry& e) {
  if (w.listRows <= 1) return true;
  const int lines = w.linesPerRecord > 0 ? w.linesPerRecord : 1;
  // With two lines per record, first data row 3, no offset and current row 2, the record starts at
  // 3 + 2 * 1 = 5 and covers rows 5 and 6.
  const int first = w.firstDataRow + w.rowOffset + lines * (w.currentRow - 1);
  return e.row >= first && e.row < first + lines;
}

// Row in the high byte, column in the low one: row 5, column 12 gives 5 * 256 + 12 = 1292. Either
// value is cut to 0 to 255.
std::uint32_t CellWord(const ControlEntry& e) { return static_cast<std::uint32_t>((e.row & 0xFF) * 256 + (e.column & 0xFF)); }

// Decides what a focus change means. 1 tells NEWCTLPROC to swallow the message because the field
// may not be entered; 0 lets the control take the focus.
LRESULT FocusArrives(HWND hwnd, WPARAM previous) {
  WindowLayer& layer = Layer();
  TextWindow* w = FindTextWindow(GetParent(hwnd));
  ControlEntry* e = FindControlEntry(w, hwnd);
  if (w == nullptr || e == nullptr || e->field == nullptr || !InCurrentRecord(*w, *e)) {
    // The previous window may have been destroyed in the meantime, so it is tested before it gets
    // the focus back.
    if (previous != 0 && IsWindow(static_cast<HWND>(previous))) SetFocus(static_cast<HWND>(previous));
    return 1;
  }
  FieldNode& node = *e->field;
  if (&node == layer.field && w == layer.fieldWindow) return 0;  // the edit of this field focuses it
  // The field in the high word, its cell in the low one: field 31 at row 5, column 12 has 1031
  // above and 1292 below. The 1000 added keeps the high word filled even for small field numbers.
  const std::uint32_t target = (static_cast<std::uint32_t>(1000 + node.fieldId) << 16) | CellWord(*e);
  // A command is already running, so no new one is started: the click is left as the pending key,
  // in the same place where a typed field key would be.
  if (CurrentCommand() != 0) {
    layer.pendingFieldKey = target;
    PostMessage(hwnd, kFocusContinueMessage, 0, 0);
    return 0;
  }
  const int needed = node.handlerId == kSelectHandler ? kSelectCommand : kEditCommand;
  const HWND main = MainScreenHandle();
  // Without the right to the command there is only a beep; the control keeps the focus, but no
  // edit begins.
  if (!IsCommandAllowed(needed)) {
    MessageBeep(0);
  } else if (IsProtected(node)) {
    core::hooks::ShowErrorBox(core::StringText(kProtectedFieldId).c_str(), 0);
    if (previous != 0 && IsWindow(static_cast<HWND>(previous))) SetFocus(static_cast<HWND>(previous));
    return 1;
  } else if (node.handlerId == kSelectHandler) {
    if (main != 0) PostMessage(main, WM_COMMAND, 1000 + kSelectCommand, 0);
  } else {
    // Field, window and clicked cell are stored before the command is posted, as the edit starts
    // later, from the message queue. From here on a further focus on this field takes the early
    // return above.
    layer.field = &node;
    layer.fieldWindow = w;
    layer.clickWord = target;
    PostMessage(hwnd, kFocusContinueMessage, 0, 0);
    if (main != 0) PostMessage(main, WM_COMMAND, 1000 + kEditCommand, 0);
  }
  return 0;
}

}  // namespace

bool ThreeKeysOn() {
  WindowLayer& layer = Layer();
  // A negative value means the setting has not been read yet; it is read once and then kept. A
  // setting without a value counts as on.
  if (layer.threeKeys < 0) {
    char value[16] = {};
    const int length = core::ReadSetting(kThreeKeysSetting, value, sizeof value);
    layer.threeKeys = length == 0 || EqualsNoCase(value, "TRUE") ? 1 : 0;
  }
  return layer.threeKeys == 1;
}

// Replaces the remembered value only, so the stored setting is no longer consulted afterwards.
void SetThreeKeys(bool on) { Layer().threeKeys = on ? 1 : 0; }

// Turns a virtual key into a field key, or 0 for a key that stays with the control. With three
// keys on, Tab and Enter are themselves; with them off, Tab gives Enter and Enter gives F7.
int MapFieldKey(unsigned vk, bool shift, bool ctrl, bool alt) {
  WindowLayer& layer = Layer();
  switch (vk) {
    case VK_TAB:
      if (shift) return key::kShiftTab;
      // Works for a single Tab: the flag is cleared as it is used. Shift+Tab is answered before
      // and leaves it set.
      if (layer.tabGivesEnterOnce) {
        layer.tabGivesEnterOnce = false;
        return key::kEnter;
      }
      return ThreeKeysOn() ? key::kTab : key::kEnter;
    case VK_RETURN: return ThreeKeysOn() ? key::kEnter : key::kF7;
    case VK_F7: return key::kF7;
    case VK_ESCAPE: return key::kEsc;
    case VK_PRIOR: return key::kPgUp;
    case VK_NEXT: return ctrl ? key::kCtrlPgDn : key::kPgDn;
    case VK_CLEAR: return key::kCtrlPgDn;
    // End and Home count only with Alt; alone they still move the caret within the edit control.
    case VK_END: return alt ? kLastFieldCode : 0;
    case VK_HOME: return alt ? kFirstFieldCode : 0;
    case VK_UP: return key::kUp;
    case VK_DOWN: return key::kDown;
    case VK_F1: return key::kF1;
    case VK_F3: return key::kF3;
    case VK_F4: return key::kF4;
    default: return 0;
  }
}

// Every message not swallowed here ends in the class procedure, so a key that sets the pending
// field key also reaches the control. The entry, and with it the node, may be null when the
// control is not in its window's list.
LRESULT NEWCTLPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowLayer& layer = Layer();
  TextWindow* w = FindTextWindow(GetParent(hwnd));
  ControlEntry* entry = FindControlEntry(w, hwnd);
  FieldNode* node = entry != nullptr ? entry->field : nullptr;
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      // Bit 29 of lParam is set when Alt is held; a system key can also arrive without it, as F10
      // does.
      const bool alt = message == WM_SYSKEYDOWN && (lParam & (1 << 29));
      if (alt && wParam == VK_DOWN) {
        RequestFieldPick(w, node);
        return 0;
      }
      const int code = MapFieldKey(static_cast<unsigned>(wParam), GetKeyState(VK_SHIFT) < 0,
                                   GetKeyState(VK_CONTROL) < 0, alt);
      // F1, F3 and F4 are kept whatever TestExitKey says; another code becomes pending only when
      // it passes that test.
      if (code != 0 && (TestExitKey(code, 0) || code == key::kF1 || code == key::kF3 || code == key::kF4))
        layer.pendingFieldKey = static_cast<std::uint32_t>(code);
      break;
    }
    case WM_CHAR:
      if (node != nullptr) {
        const auto c = static_cast<unsigned char>(wParam);
        // Changed in wParam itself, so the class procedure receives the capital.
        if (node->type == 'A') wParam = static_cast<unsigned char>(AnsiUpperChar(static_cast<char>(c)));
        if (IsNumericType(node->type) && !AcceptsCharacter(*node, c)) {
          core::hooks::ShowErrorBox(core::StringText(kRejectedCharacterId).c_str(), 0);
          return 0;
        }
        // Typing makes the earlier check of the value void. With a field key pending, the
        // character belongs to that key, as the one following Tab does, and the mark must stay.
        if (layer.pendingFieldKey == 0) node->flags &= static_cast<std::uint16_t>(~kFieldValueChecked);
      }
      break;
    case WM_LBUTTONDBLCLK:
      RequestFieldPick(w, node);
      return 0;
    case WM_SETFOCUS:
      if (FocusArrives(hwnd, wParam) != 0) return 0;
      break;
    default:
      break;
  }
  // Looked up by class on every call, since this one procedure serves edit controls and pick
  // buttons alike.
  return CallWindowProc(ClassProcedure(GetClassName(hwnd)), hwnd, message, wParam, lParam);
}

void SubclassFieldControl(HWND control) {
  if (control != 0) SubclassWindow(control, NEWCTLPROC);
}

}  // namespace ql::winclient
