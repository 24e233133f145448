/*
 * Runs modal dialogs under a shared message filter that turns F1, F7 and F3 into messages for the
 * dialog or its combo box. RunModalDialog installs the hook if none is present, and QLFILTERFUNC
 * then sees each dialog message before it is dispatched. Returning 1 swallows the key, 0 lets it
 * through.
 */
#include "winclient/modal_dialog.h"

#include "platform/winsys/ansi_text.h"
#include "platform/winsys/dialog.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

using namespace winsys;

// Equal to VK_F7, so the dialog receives the key's own code.
constexpr WPARAM kF7Code = 118;

HHOOK& FilterHook() {
  static HHOOK hook = 0;
  return hook;
}

}  // namespace

LRESULT QLFILTERFUNC(int code, WPARAM wParam, LPARAM lParam) {
  if (code < 0) return CallNextHookEx(FilterHook(), code, wParam, lParam);
  if (code != MSGF_DIALOGBOX || lParam == 0) return 0;
  const MSG& msg = *reinterpret_cast<const MSG*>(lParam);
  if (msg.message != WM_KEYDOWN) return 0;
  HWND target = GetParent(msg.hwnd);
  bool comboBox = false;
  // In a combo box's edit field the parent is the combo box, so the dialog is one level higher.
  if (target != 0 && EqualsNoCase(GetClassName(target), "ComboBox")) {
    target = GetParent(target);
    comboBox = true;
  }
  if (target == 0) target = msg.hwnd;
  switch (msg.wParam) {
    case VK_F1:
      PostMessage(target, WM_COMMAND, kDialogHelpCommand, 0);
      return 1;
    case VK_F7:
      PostMessage(target, kDialogF7Message, kF7Code, 0);
      return 1;
    case VK_F3:
      if (!comboBox) return 0;
      PostMessage(msg.hwnd, WM_KEYDOWN, VK_F4, 1);
      return 1;
    default:
      return 0;
  }
}

int RunModalDialog(const char* templateName, const DLGPROC& procedure, LPARAM param) {
  HHOOK& hook = FilterHook();
  // A nested call finds the hook set and leaves it in place, so the outer dialog keeps its filter.
  const bool installedHere = hook == 0;
  if (installedHere) hook = SetWindowsHookEx(WH_MSGFILTER, QLFILTERFUNC, GetProgramInstance(), 0);
  // A dialog opened from another is owned by it, so that the outer one is active again after.
  const HWND active = GetActiveWindow();
  const HWND owner = active != 0 && IsDialogWindow(active) ? active : Layer().frame;
  const int result = DialogBoxParam(GetProgramInstance(), templateName != nullptr ? templateName : "", owner,
                                    procedure, param);
  if (installedHere && hook != 0) {
    UnhookWindowsHookEx(hook);
    hook = 0;
  }
  return result;
}

bool DialogFilterInstalled() { return FilterHook() != 0; }

}  // namespace ql::winclient
