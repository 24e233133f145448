// SCREENWNDPROC, the procedure of main screens and the other screen windows, and what it
// shares with the sub-window procedure: control colours, the caret of field controls and the
// keys posted for bar buttons.
#include "winclient/screen_window.h"

#include "core/dictionary_ids.h"
#include "core/hooks.h"
#include "platform/winsys/ansi_text.h"
#include "platform/winsys/help.h"
#include "platform/winsys/gdi.h"
#include "platform/winsys/message_box.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/system.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "winclient/cell_metrics.h"
#include "winclient/client_services.h"
#include "winclient/client_state.h"
#include "winclient/client_dialogs.h"
#include "winclient/commands.h"
#include "winclient/field_entry.h"
#include "winclient/prompt_popups.h"
#include "winclient/status_line.h"
#include "winclient/text_window.h"
#include "winclient/window_layer.h"
#include "winclient/window_procedures.h"

namespace ql::winclient {
namespace {

using namespace winsys;

constexpr const char* kHelpFile = "rurorera.hlp";
constexpr DWORD kHelpContentsContext = 3409;
constexpr int kRedrawCommand = 177;
// The one menu id that RunMenuCommand lets through even when its command is unavailable.
constexpr int kEscMenuId = 1144;
constexpr int kCopyCommand = 170;

// The keys bar and row buttons 1258..1266 stand for.
UINT KeyOfButton(int id) {
  // A 0 means that the button stands for no key, and the caller goes on to its other tests.
  switch (id) {
    case 1258: case 1264: return VK_PRIOR;
    case 1259: return VK_UP;
    case 1260: return VK_DOWN;
    case 1261: case 1265: return VK_NEXT;
    case 1262: return VK_INSERT;
    case 1263: return VK_DELETE;
    case 1266: return VK_RETURN;
    default: return 0;
  }
}

// These stay the current command after they have run without a further one; RunMenuCommand
// replaces the others with kRedrawCommand.
bool KeepsItsCommand(int command) { return command == 144 || command == 164 || command == 29; }

// The built-in commands, run when the screen-command dispatcher does not take one.
void RunBuiltInCommand(HWND hwnd, int menuId) {
  const HWND frame = Layer().frame;
  switch (menuId) {
    case 1106:
    case 1107:
    case 1108: {
      const int changed = menuId == 1106 ? core::hooks::RunCommand106()
                          : menuId == 1107 ? core::hooks::RunCommand107()
                                           : core::hooks::RunCommand108();
      if (changed != 0) {
        // The preferences are applied before the window is invalidated, so the repaint already
        // uses them.
        if (menuId == 1106) core::hooks::ApplyScreenPreferences();
        InvalidateRect(hwnd, nullptr, 1);
      }
      break;
    }
    case 1115:
    case 1116:
    case 1165:
      RunClientDialog(menuId);
      break;
    case 1166: WinHelp(frame, kHelpFile, HELP_INDEX, 0); break;
    case 1168: WinHelp(frame, kHelpFile, HELP_CONTEXT, kHelpContentsContext); break;
    case 1173: WinHelp(frame, kHelpFile, HELP_HELPONHELP, 0); break;
    case 1169:
      if (IsCommandAllowed(169)) core::hooks::CopyToClipboard(1);
      else MessageBeep(0);
      break;
    case 1170:
      // RunMenuCommand makes the command current before it gets here, so a copy from the menu or
      // WM_COPY passes 0 unless the dispatcher changed the current command meanwhile.
      if (IsCommandAllowed(170)) core::hooks::CopyToClipboard(CurrentCommand() == kCopyCommand ? 0 : -1);
      else MessageBeep(0);
      break;
    case 1171:
      if (IsCommandAllowed(171)) core::hooks::PasteFromClipboard();
      else MessageBeep(0);
      break;
    case 1172: {
      const FieldNode* field = Layer().field;
      core::hooks::ShowFieldHelp(field != nullptr ? field->fieldId : 0, field != nullptr ? field->handlerId : 0);
      break;
    }
    default:
      break;
  }
}

void ShowCommandHelp(int command) {
  WindowLayer& layer = Layer();
  const int mode = layer.helpMode;
  // Cleared before the help is shown, so help mode covers one command and the next menu choice
  // runs normally.
  layer.helpMode = 0;
  const int helpId = core::CommandHelpId(command);
  if (mode == 1) {
    WinHelp(layer.frame, kHelpFile, HELP_CONTEXT, static_cast<DWORD>(helpId));
    return;
  }
  FieldNode literal;
  // A negative field id makes the pop-up show a string: help id 3000 becomes -3000 and shows
  // string 3000. The id must be above 2700, because smaller ones would show the text argument,
  // which is null here.
  literal.fieldId = -helpId;
  ShowFieldPrompt(layer.mainScreen, &literal, nullptr, kPromptShow);
}

void RunMenuCommand(HWND hwnd, int menuId) {
  const int command = menuId - kMenuIdBase;
  // Tested before availability, so help can also be had for a command that cannot run now.
  if (Layer().helpMode != 0) {
    ShowCommandHelp(command);
    return;
  }
  const int byte = CommandAvailability(command);
  if ((byte == kNotNow || byte == kNotOffered) && menuId != kEscMenuId) return;
  SetCurrentCommand(command);
  const HWND frame = Layer().frame;
  // Posted with 0 before the command and with 1 after it, but the second is held back while a
  // further command is still to run.
  if (frame != 0) PostMessage(frame, kIndexStopMessage, 0, 0);
  int next = RunScreenCommandService(command, FindTextWindow(hwnd));
  // Only -1 means that the dispatcher did not take the command; the built-in one then counts as
  // ended with 0.
  if (next == -1) {
    RunBuiltInCommand(hwnd, menuId);
    next = 0;
  }
  if (next <= 0 && frame != 0) PostMessage(frame, kIndexStopMessage, 1, 0);
  RefreshCommandState(CommandsEnabled());
  // A further command becomes current at once. Otherwise 144 stays 144, while a copy, command 170,
  // leaves 177 behind.
  SetCurrentCommand(next > 0 ? next : (KeepsItsCommand(command) ? command : kRedrawCommand));
}

void OpenNextQueued(HWND hwnd) {
  // A queued document waits until no command is current. The command it brings is current only
  // while it runs and is cleared at the end.
  if (CurrentCommand() != 0) return;
  int command = 0;
  if (OpenNextQueuedDocumentService(&command) == 0 || command == 0) return;
  SetCurrentCommand(command);
  TextWindow* w = FindTextWindow(hwnd);
  RunScreenCommandService(command, w);
  if (command == 164) {
    CloseTextWindow(w);
  } else if (command == 160) {
    ProcessEndedLaunchesService();
    // Posted rather than sent: the message is handled after the current command has been cleared
    // below, so the next queued document passes the test at the top. A sent one would be turned
    // away there.
    PostMessage(hwnd, kCheckInMessage, 0, 0);
  } else {
    RefreshCommandState(CommandsEnabled());
  }
  SetCurrentCommand(0);
}

}  // namespace

bool IsFieldNotification(HWND control) {
  return EqualsNoCase(GetClassName(control), "edit") || EqualsNoCase(GetClassName(control), "static");
}

bool PickFromButton(HWND hwnd, HWND button) {
  TextWindow* w = FindTextWindow(hwnd);
  ControlEntry* e = FindControlEntry(w, button);
  // Only the second companion button counts; a click on another control of the field answers false
  // and is left to the caller.
  if (e == nullptr || e->field == nullptr || e->companion2 != button) return false;
  RequestFieldPick(w, e->field);
  return true;
}

HWND CurrentFieldControl() {
  const WindowLayer& layer = Layer();
  if (layer.field == nullptr || layer.fieldWindow == nullptr) return 0;
  const TextWindow* w = layer.fieldWindow;
  // Searched from the end, so the control added last wins when several entries belong to the
  // field. Entries without a control are passed over.
  for (int i = w->controlCount - 1; i >= 0; --i)
    if (w->controls[i].field == layer.field && w->controls[i].control != 0) return w->controls[i].control;
  return 0;
}

void PostKey(HWND target, UINT vk) {
  // The 1 is the repeat count in the low word of a key message.
  if (target != 0) PostMessage(target, WM_KEYDOWN, vk, 1);
}

LRESULT ControlColours(HWND hwnd, HDC dc, HWND control, int mode) {
  const WindowLayer& layer = Layer();
  TextWindow* w = FindTextWindow(hwnd);
  // Highlight mode goes before all other colours, whatever mode the caller asks for. Windows
  // paints the control's background with the returned brush and does not delete it, so the brushes
  // stay with the layer.
  if (w != nullptr && w->colourMode == 1) {
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    return static_cast<LRESULT>(layer.brushes[0]);
  }
  if (mode == kBarColours) {
    core::hooks::SetControlColors(dc, kBarColours, reinterpret_cast<std::uintptr_t>(w), control);
    return static_cast<LRESULT>(layer.greyBrush);
  }
  bool listRow = false;
  if (w != nullptr && (w->type == kLookupList || w->type == kListScreen)) {
    const ControlEntry* e = FindControlEntry(w, control);
    // With a first data row of 2 and an offset of 1, controls from row 3 down get the list colours
    // and those above, such as headings, the screen colours.
    listRow = e != nullptr && e->row >= w->firstDataRow + w->rowOffset;
  }
  core::hooks::SetControlColors(dc, listRow ? kListColours : kScreenColours, reinterpret_cast<std::uintptr_t>(w), control);
  return static_cast<LRESULT>(layer.brushes[listRow ? 1 : 0]);
}

void TrackFieldCaret(HWND hwnd, WORD notification, HWND control) {
  if (notification == EN_SETFOCUS) {
    POINT at;
    // The position is read first because CreateCaret destroys the edit control's own caret. The
    // new one is 2 pixels wide and 4 lower than a text row, and stays hidden until ShowCaret.
    GetCaretPos(&at);
    CreateCaret(control, 0, 2, RowsToPixels(1, FindTextWindow(hwnd)) - 4);
    SetCaretPos(at.x, at.y);
    ShowCaret(control);
  } else if (notification == EN_KILLFOCUS) {
    DestroyCaret();
  }
}

// Control notifications, keys and menu choices meet here: bar buttons are turned into key
// messages, which come back as WM_KEYDOWN, and menu choices go to RunMenuCommand.
LRESULT SCREENWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (TextWindow* w = FindTextWindow(hwnd); w != nullptr && w == Layer().mainScreen) UpdateScreenScrollBars(w);
      return 0;
    // Answered here because the default procedure would move the keyboard focus to this window and
    // away from the field control.
    case WM_ACTIVATE:
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      return ControlColours(hwnd, static_cast<HDC>(wParam), static_cast<HWND>(lParam), kScreenColours);
    case WM_KEYDOWN:
      if (SendScreenKeyCommand(wParam, hwnd)) return 0;
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const WORD notification = HIWORD(wParam);
      // Menu and accelerator commands carry no control handle and skip this block, as does a
      // notification code of 1.
      if (lParam != 0 && notification != 1) {
        if (notification == EN_SETFOCUS || notification == EN_KILLFOCUS) {
          TrackFieldCaret(hwnd, notification, static_cast<HWND>(lParam));
          return 0;
        }
        if (const UINT vk = KeyOfButton(id); vk != 0) {
          PostKey(hwnd, vk);
          return 0;
        }
        // Other edit and static notifications end here, so typing in a field does not reach the
        // button handling below.
        if (IsFieldNotification(static_cast<HWND>(lParam))) return 0;
        if (id < kMenuIdBase) {
          if (PickFromButton(hwnd, static_cast<HWND>(lParam))) return 0;
          // A button that belongs to no field acts as F3 in the current field; the focus goes back
          // there first, since the click may have taken it.
          if (const HWND field = CurrentFieldControl(); field != 0) {
            SetFocus(field);
            PostKey(field, VK_F3);
          }
          return 0;
        }
      }
      // Controls with an id in the menu range come through here too and run as menu commands.
      if (id >= kMenuIdBase && id <= kMenuIdBase + 255) RunMenuCommand(hwnd, id);
      return 0;
    }
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of this value itself, so they are masked off before the
      // comparison.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          // Closing does not destroy the window here: the current field gets an Esc key, and
          // without a field command 144 is set.
          if (const HWND field = CurrentFieldControl(); field != 0) PostKey(field, VK_ESCAPE);
          else SetCurrentCommand(144);
          return 0;
        case SC_RESTORE:
          return 0;
        default:
          return DefWindowProc(hwnd, message, wParam, lParam);
      }
    case WM_HSCROLL:
    case WM_VSCROLL:
      ScrollTextWindow(FindTextWindow(hwnd), message == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_SYSCHAR:
      // Alt key characters go to the parent window, whose answer is returned.
      return SendMessage(GetParent(hwnd), message, wParam, lParam);
    case WM_COPY:
      // Takes the same way as the menu item, so the availability test and help mode apply here
      // too.
      RunMenuCommand(hwnd, kMenuIdBase + kCopyCommand);
      return 0;
    case kCheckInMessage:
      OpenNextQueued(hwnd);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace ql::winclient
