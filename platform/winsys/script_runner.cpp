// Runs the UI script's next action when the program waits for input.
#include "platform/clock/clock.h"
#include "platform/winsys/ansi_text.h"
#include "platform/winsys/controls_internal.h"
#include "platform/winsys/dialog.h"
#include "platform/winsys/menu.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/ui_script.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys::detail {

namespace {

// Plays one action of a UI script each time the program would wait for input. RunScriptWait takes
// the next action, writes it to the transcript, and then carries it out by sending or posting
// messages to the window model. The helpers find the window or control that the action means,
// mostly starting from the active window, and end the run with a description of the situation when
// the action does not fit. A wait with no script, or with no action left, also ends the run, so
// that it cannot hang.
std::string Describe(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return "no window";
  std::string d = "window " + std::to_string(hwnd) + " " + QuoteUiText(w->text);
  std::string name = DialogTemplateName(hwnd);
  if (!name.empty()) d += " (dialog " + name + ")";
  return d;
}

std::string WhileShown() {
  HWND active = GetActiveWindow();
  return active ? " while " + Describe(active) + " is active" : " with no active window";
}

// Does not return, and callers rely on it: they use a handle right after the check that would have
// refused it.
[[noreturn]] void Refuse(const ScriptAction& a, const std::string& why) {
  FailRun(DescribeScriptAction(a) + ": " + why);
}

HWND ActiveOrFail(const ScriptAction& a) {
  HWND active = GetActiveWindow();
  if (!active) Refuse(a, "no active window to act on");
  return active;
}

// All direct children are tried before any grandchild, so when an id occurs twice the one nearer
// to root wins. Returns 0 when there is none.
HWND FindById(HWND root, int id) {
  for (HWND c : ChildWindows(root))
    if (Window* w = Find(c); w && static_cast<int>(w->id) == id) return c;
  for (HWND c : ChildWindows(root))
    if (HWND found = FindById(c, id)) return found;
  return 0;
}

HWND ControlOrFail(const ScriptAction& a, const std::string& idWord, bool mustBeEnabled) {
  long id = 0;
  ParseScriptNumber(idWord, &id);
  HWND active = ActiveOrFail(a);
  HWND c = FindById(active, static_cast<int>(id));
  if (!c) Refuse(a, "no control " + idWord + " in " + Describe(active));
  if (mustBeEnabled && (!IsWindowVisible(c) || !IsWindowEnabled(c)))
    Refuse(a, "control " + idWord + " of " + Describe(active) + " is hidden or disabled");
  return c;
}

HWND TargetOrFail(const ScriptAction& a) {
  // No target means the focus window, or the active one if nothing has the focus. "@class:"
  // searches all windows, not just the active one's. Otherwise the first character is dropped and
  // the rest is a control id, and hidden or disabled controls are accepted.
  const std::string& t = a.target;
  if (t.empty() || t == "@focus") {
    HWND f = GetFocus();
    if (!f) f = ActiveOrFail(a);
    return f;
  }
  if (t.rfind("@class:", 0) == 0) {
    const std::string name = t.substr(7);
    for (auto& [h, w] : Sys().windows)
      if (EqualsNoCase(w->className, name) && IsWindowVisible(h)) return h;
    Refuse(a, "no visible window of class " + name);
  }
  return ControlOrFail(a, t.substr(1), false);
}

bool IsPasswordEdit(HWND h) {
  return h && EqualsNoCase(GetClassName(h), "edit") && (GetWindowLong(h, GWL_STYLE) & ES_PASSWORD);
}

// What a text or type action would put into a password edit is echoed as asterisks.
bool HidesTyping(const ScriptAction& a) {
  // Looks the control up without Refuse, because the echo is written before the action runs and
  // must not end the run itself.
  HWND active = GetActiveWindow();
  if (a.verb == ScriptVerb::Text) {
    long id = 0;
    return active && ParseScriptNumber(a.words[0], &id) && IsPasswordEdit(FindById(active, static_cast<int>(id)));
  }
  if (a.verb != ScriptVerb::Type) return false;
  if (a.target.empty() || a.target == "@focus") return IsPasswordEdit(GetFocus());
  long id = 0;
  return active && ParseScriptNumber(a.target.substr(1), &id) && IsPasswordEdit(FindById(active, static_cast<int>(id)));
}

std::string Echo(const ScriptAction& a) {
  // Indexed by the verb's numeric value, so the order must follow ScriptVerb; a new verb needs its
  // name at the same place.
  static const char* const kVerbs[] = {"box",  "file", "dialog", "text", "check", "select", "press",
                                       "menu", "key",  "type",   "click", "advance", "quit", "stop",
                                       "endsession"};
  std::string line = std::string("script ") + kVerbs[static_cast<int>(a.verb)];
  if (!a.target.empty()) line += " " + a.target;
  const bool hide = HidesTyping(a);
  for (std::size_t i = 0; i < a.words.size(); ++i) {
    // Just the last word is masked, as that is the typed text; for a text action the control's id
    // before it stays readable.
    const bool secret = hide && i + 1 == a.words.size();
    line += " " + QuoteUiText(secret ? std::string(a.words[i].size(), '*') : a.words[i]);
  }
  return line;
}

bool IsListBox(HWND h) { return EqualsNoCase(GetClassName(h), "listbox"); }
bool IsComboBox(HWND h) { return EqualsNoCase(GetClassName(h), "combobox"); }

void SelectEntry(const ScriptAction& a) {
  HWND c = ControlOrFail(a, a.words[0], true);
  const bool list = IsListBox(c);
  if (!list && !IsComboBox(c)) Refuse(a, "control " + a.words[0] + " is not a list or combo box");
  long index = -1;
  // A word that reads as a number is an index, even if an entry has that very text. Other words
  // must match a whole entry, and the start of -1 searches from the first one.
  if (!ParseScriptNumber(a.words[1], &index)) {
    index = SendMessage(c, list ? LB_FINDSTRINGEXACT : CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(a.words[1].c_str()));
    if (index < 0) Refuse(a, "no entry " + QuoteUiText(a.words[1]) + " in control " + a.words[0]);
  }
  const LRESULT count = SendMessage(c, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
  if (index < 0 || index >= count) Refuse(a, "entry " + a.words[1] + " is beyond the list's " + std::to_string(count));
  SendMessage(c, list ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // Setting the selection by message does not notify the parent, unlike a user's choice, so the
  // notification is sent here. A list box without LBS_NOTIFY sends none.
  if (!list || (GetWindowLong(c, GWL_STYLE) & LBS_NOTIFY)) NotifyParent(c, list ? LBN_SELCHANGE : CBN_SELCHANGE);
}

void CheckButton(const ScriptAction& a) {
  HWND c = ControlOrFail(a, a.words[0], true);
  const long wanted = a.words.size() > 1 ? a.words[1][0] - '0' : 1;
  // The state is read before each click, so a button already right is not clicked. Three clicks
  // take a three-state button through its whole cycle; more would repeat it. A click may also
  // destroy the control, hence IsWindow.
  for (int clicks = 0; clicks < 3 && IsWindow(c); ++clicks) {
    if (SendMessage(c, BM_GETCHECK, 0, 0) == wanted) return;
    ClickControl(c);
  }
  if (!IsWindow(c) || SendMessage(c, BM_GETCHECK, 0, 0) != wanted)
    Refuse(a, "control " + a.words[0] + " does not come to state " + std::to_string(wanted));
}

void ChooseMenu(const ScriptAction& a) {
  HWND active = ActiveOrFail(a);
  long id = 0;
  ParseScriptNumber(a.words[0], &id);
  // System commands such as SC_CLOSE (0xF060) lie from 0xF000 up, and they go to the system menu
  // as WM_SYSCOMMAND.
  const bool system = id >= 0xF000;
  HMENU menu = system ? GetSystemMenu(active, 0) : GetMenu(active);
  if (!menu) Refuse(a, Describe(active) + " has no menu");
  // Programs often grey or enable items in answer to these messages, so they must be sent before
  // IsMenuItemUsable looks at the item.
  SendMessage(active, WM_INITMENU, menu, 0);
  for (int i = 0; i < GetMenuItemCount(menu); ++i)
    if (HMENU sub = GetSubMenu(menu, i))
      if (GetMenuState(sub, static_cast<UINT>(id), MF_BYCOMMAND) != 0xFFFFFFFFu)
        SendMessage(active, WM_INITMENUPOPUP, sub, i);
  bool found = false;
  if (!IsMenuItemUsable(menu, static_cast<UINT>(id), &found))
    Refuse(a, found ? "menu item " + a.words[0] + " is grey" : "no menu item " + a.words[0]);
  // Posted rather than sent, so the command runs from the program's own message loop and not
  // inside this call.
  if (system)
    PostMessage(active, WM_SYSCOMMAND, static_cast<WPARAM>(id), 0);
  else
    PostMessage(active, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
}

}  // namespace

void RunScriptWait(const char* where) {
  const std::string waiting = std::string("the program waits for input in ") + where;
  if (!HasUiScript()) FailRun("unscripted wait: " + waiting + WhileShown() + " (no UI script: set QL_UI_SCRIPT)");
  const ScriptAction* next = PeekScriptAction();
  if (!next) FailRun("unscripted wait: " + waiting + WhileShown() + " (the UI script is used up)");
  // The action is only peeked at so far. An answer to a message box is out of place in any other
  // wait.
  if (next->verb == ScriptVerb::Box)
    FailRun(DescribeScriptAction(*next) + " answers a message box, but " + waiting + WhileShown());
  // Taken out of the script before it runs, because a message sent below can open a dialog that
  // waits for input again, and that wait must get the following action.
  ScriptAction a = TakeScriptAction();
  // Echoed first, since the action may move the focus, destroy its control or end the run.
  WriteTranscript(Echo(a));
  // An action that acted at once still wakes the waiting loop, so that it sees what changed
  // (a dialog ended by a press, a flag a control set): WM_NULL is posted, as input would be.
  const bool postsInput = a.verb == ScriptVerb::Key || a.verb == ScriptVerb::Type ||
                          a.verb == ScriptVerb::Click || a.verb == ScriptVerb::Quit;
  if (!postsInput) PostMessage(0, WM_NULL, 0, 0);
  switch (a.verb) {
    case ScriptVerb::Box:
      break;
    case ScriptVerb::File: {
      HWND active = ActiveOrFail(a);
      // Control 1152 both marks the window as a file dialog and receives the name typed below.
      if (!IsDialogWindow(active) || !GetDlgItem(active, 1152))
        Refuse(a, "no file dialog is open, but " + Describe(active));
      if (a.words[0] == "cancel") {
        ClickControl(GetDlgItem(active, IDCANCEL));
      } else {
        SendMessage(GetDlgItem(active, 1152), kTypeText, 0, reinterpret_cast<LPARAM>(a.words[0].c_str()));
        ClickControl(GetDlgItem(active, IDOK));
      }
      break;
    }
    case ScriptVerb::Dialog: {
      HWND active = ActiveOrFail(a);
      // Checks which dialog is active and does nothing to it, so a script can pin down where it
      // is.
      if (!EqualsNoCase(DialogTemplateName(active), a.words[0]))
        Refuse(a, "expected dialog " + a.words[0] + ", but " + Describe(active) + " is active");
      break;
    }
    case ScriptVerb::Text: {
      HWND c = ControlOrFail(a, a.words[0], true);
      // A result of 0 means the control did not take the text as typing, so it is set directly.
      if (!SendMessage(c, kTypeText, 0, reinterpret_cast<LPARAM>(a.words[1].c_str())))
        SetWindowText(c, a.words[1]);
      break;
    }
    case ScriptVerb::Check:
      CheckButton(a);
      break;
    case ScriptVerb::Select:
      SelectEntry(a);
      break;
    case ScriptVerb::Press:
      ClickControl(ControlOrFail(a, a.words[0], true));
      break;
    case ScriptVerb::Menu:
      ChooseMenu(a);
      break;
    case ScriptVerb::Key: {
      // Found once for all the keys. They are posted, so none of them has moved the focus yet.
      HWND target = TargetOrFail(a);
      for (const std::string& word : a.words) {
        ScriptKey k;
        ParseScriptKey(word, &k);
        PostKeyPress(target, k);
      }
      break;
    }
    case ScriptVerb::Type: {
      HWND target = TargetOrFail(a);
      // One message per byte, with a repeat count of 1. The unsigned type keeps bytes from 0x80 up
      // from turning negative.
      for (unsigned char c : a.words[0]) PostMessage(target, WM_CHAR, c, 1);
      break;
    }
    case ScriptVerb::Click: {
      long x = 0, y = 0;
      ParseScriptNumber(a.words[0], &x);
      ParseScriptNumber(a.words[1], &y);
      // The click lands on the window under the point, as a real one would.
      POINT pt{static_cast<int>(x), static_cast<int>(y)};
      // The script's point is in the target's client coordinates. It goes to the screen to find
      // the window there, then into that window's own coordinates for the message.
      ClientToScreen(TargetOrFail(a), &pt);
      HWND target = WindowFromPoint(pt);
      if (!target) Refuse(a, "no window at " + a.words[0] + "," + a.words[1]);
      ScreenToClient(target, &pt);
      const LPARAM at = MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y));
      const std::string kind = a.words.size() > 2 ? a.words[2] : "";
      if (kind == "right") {
        PostMessage(target, WM_RBUTTONDOWN, MK_RBUTTON, at);
        PostMessage(target, WM_RBUTTONUP, 0, at);
      } else {
        PostMessage(target, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessage(target, WM_LBUTTONUP, 0, at);
        // A double click follows the Windows order: down, up, double-click, up.
        if (kind == "double") {
          PostMessage(target, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
          PostMessage(target, WM_LBUTTONUP, 0, at);
        }
      }
      break;
    }
    case ScriptVerb::Advance: {
      long ms = 0;
      ParseScriptNumber(a.words[0], &ms);
      if (ms > 0) clock::Advance(static_cast<std::uint64_t>(ms));
      break;
    }
    case ScriptVerb::Quit: {
      long code = 0;
      if (!a.words.empty()) ParseScriptNumber(a.words[0], &code);
      PostQuitMessage(static_cast<int>(code));
      break;
    }
    case ScriptVerb::EndSession: {
      // Asking stops at the first refusal, and each window asked then learns the outcome. If the
      // second of three refuses, the first two get WM_ENDSESSION with 0 and the third hears
      // nothing. A window may be gone by then, hence IsWindow.
      std::vector<HWND> asked;
      HWND refusedBy = 0;
      for (HWND top : TopLevelWindows()) {
        if (!IsWindowVisible(top)) continue;
        asked.push_back(top);
        if (SendMessage(top, WM_QUERYENDSESSION, 0, 0) == 0) {
          refusedBy = top;
          break;
        }
      }
      for (HWND top : asked)
        if (IsWindow(top)) SendMessage(top, WM_ENDSESSION, refusedBy == 0 ? 1 : 0, 0);
      WriteTranscript(refusedBy == 0 ? std::string("endsession allowed") : "endsession refused " + std::to_string(refusedBy));
      break;
    }
    case ScriptVerb::Stop: {
      long code = 0;
      if (!a.words.empty()) ParseScriptNumber(a.words[0], &code);
      StopRun(static_cast<int>(code));
    }
  }
}

}  // namespace ql::winsys::detail
