// The dialog manager: templates, modal loops, modeless dialogs, IsDialogMessage.
#include "platform/winsys/dialog.h"

#include <map>

#include "platform/winsys/ansi_text.h"
#include "platform/winsys/controls_internal.h"
#include "platform/winsys/message_box.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/ui_script.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys {

namespace detail {

// Builds dialogs from registered templates and runs them. MakeDialog creates the window and its
// controls, attaches a DialogData record and sends WM_INITDIALOG; DialogWindowProc then offers
// messages to the program's procedure first and falls back to DefDlgProc. A modal call pumps
// messages through IsDialogMessage until EndDialog marks the record as ended, and then destroys
// the window. A modeless dialog gets no loop here, so its program has to pass messages to
// IsDialogMessage itself.
char MnemonicOf(const std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    // A doubled ampersand is a literal one, so both characters are skipped: "A&&B &Copy" gives C.
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return AnsiUpperChar(text[i + 1]);
  }
  return 0;
}

// State of one dialog, held by shared pointer so that the modal loop can still read ended and
// result after the window is gone.
struct DialogData {
  DLGPROC proc;
  std::string templateName;
  bool modal = false;
  bool ended = false;
  int result = 0;
  // Starts as IDOK; a default push button in the template or DM_SETDEFID replaces it.
  int defaultId = IDOK;
  HWND savedFocus = 0;
};

namespace {

std::map<std::string, DialogTemplate>& Templates() {
  static std::map<std::string, DialogTemplate> templates;
  return templates;
}

std::shared_ptr<DialogData> DataOf(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? w->dialog : nullptr;
}

// For these messages the procedure's return value is itself the answer, such as a brush. For
// others it only says "handled", and the answer is read from DWL_MSGRESULT.
bool Answers(UINT msg) {
  return msg == WM_INITDIALOG || (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) || msg == WM_CTLCOLOR;
}

LRESULT DialogWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<DialogData> data = DataOf(hwnd);
  if (data && data->proc) {
    // The local copies of the record and the procedure outlive a handler that destroys the dialog.
    DLGPROC proc = data->proc;
    BOOL handled = proc(hwnd, msg, wParam, lParam);
    if (handled) return Answers(msg) ? handled : GetWindowLong(hwnd, DWL_MSGRESULT);
    if (msg == WM_INITDIALOG) return 0;  // the procedure chose no focus itself
  }
  return DefDlgProc(hwnd, msg, wParam, lParam);
}

// A control's own style decides, so that the dialog manager can pick one before it shows.
bool CanTakeFocus(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

HWND FirstTabStop(HWND dialog) {
  for (HWND c : ChildWindows(dialog)) {
    Window* w = Find(c);
    if (w && (w->style & WS_TABSTOP) && CanTakeFocus(c)) return c;
  }
  return 0;
}

// Focus a control as the dialog manager does: an edit gets its whole text selected.
void FocusControl(HWND control) {
  if (!control) return;
  if (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessage(control, EM_SETSEL, 0, -1);
  SetFocus(control);
}

// The direct child of dialog that holds hwnd.
HWND ControlOf(HWND dialog, HWND hwnd) {
  for (Window* w = Find(hwnd); w; w = Find(w->parent)) {
    if (w->parent == dialog) return w->handle;
    // A window without WS_CHILD is not contained in its parent, so the climb ends here.
    if (!(w->style & WS_CHILD)) break;
  }
  return 0;
}

// Alt+letter (or a letter where the focus takes no characters): the control marked with it.
bool PickMnemonic(HWND dialog, char letter) {
  const char wanted = AnsiUpperChar(letter);
  std::vector<HWND> kids = ChildWindows(dialog);
  for (std::size_t i = 0; i < kids.size(); ++i) {
    Window* w = Find(kids[i]);
    if (!w || !CanTakeFocus(kids[i]) || MnemonicOf(w->text) != wanted) continue;
    // A label cannot act itself, so its letter goes to the next usable tab stop after it in child
    // order.
    if (EqualsNoCase(w->className, "static")) {
      for (std::size_t j = i + 1; j < kids.size(); ++j) {
        Window* next = Find(kids[j]);
        if (next && (next->style & WS_TABSTOP) && CanTakeFocus(kids[j])) {
          FocusControl(kids[j]);
          return true;
        }
      }
      // No control follows the label, yet the letter matched and counts as used.
      return true;
    }
    if (EqualsNoCase(w->className, "button") || EqualsNoCase(w->className, "borbtn")) {
      SetFocus(kids[i]);
      ClickControl(kids[i]);
    } else {
      FocusControl(kids[i]);
    }
    return true;
  }
  return false;
}

// A focused push button wins over the default one. Otherwise DM_GETDEFID is sent to the dialog, so
// the program's procedure may answer it; without DC_HASDEFID in the high word the id stays IDOK.
void PressDefault(HWND dialog, HWND focused) {
  int id = IDOK;
  if (focused && IsPushButton(focused)) {
    id = GetDlgCtrlID(focused);
  } else {
    LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
    if (HIWORD(static_cast<std::uintptr_t>(def)) == DC_HASDEFID) id = LOWORD(static_cast<std::uintptr_t>(def));
  }
  HWND button = GetDlgItem(dialog, id);
  // A disabled button blocks the command, but a missing one does not: the command then goes out
  // with a zero handle.
  if (button && !IsWindowEnabled(button)) {
    MessageBeep(0);
    return;
  }
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), static_cast<LPARAM>(button));
}

HWND MakeDialog(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM initParam,
                bool modal) {
  EnsureBuiltIns();
  // The visible bit is held back so that WM_INITDIALOG can set up the dialog before it shows; the
  // original bit is read from t.style at the end.
  const DWORD style = t.style & ~WS_VISIBLE & ~WS_CHILD;
  // One template unit is two pixels here: x 10 with cx 100 spans 20 to 220.
  RECT r{t.x * 2, t.y * 2, (t.x + t.cx) * 2, (t.y + t.cy) * 2};
  // The template gives the client area. This temporary Window serves only to learn the frame
  // insets for the style, which then enlarge the outer rectangle.
  Window probe;
  probe.className = "#32770";
  probe.style = style;
  RECT in = NonClientInsets(probe);
  r.left -= in.left;
  r.top -= in.top;
  r.right += in.right;
  r.bottom += in.bottom;
  // Template positions count from the owner's client area unless DS_ABSALIGN makes them screen
  // positions.
  if (owner && !(t.style & DS_ABSALIGN)) {
    POINT o = ClientOrigin(owner);
    r.left += o.x;
    r.right += o.x;
    r.top += o.y;
    r.bottom += o.y;
  }
  HWND dialog = CreateWindow("#32770", t.caption, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             owner, 0, instance);
  if (!dialog) return 0;
  auto data = std::make_shared<DialogData>();
  data->proc = std::move(proc);
  data->templateName = t.name;
  data->modal = modal;
  // Messages sent during CreateWindow find no record yet and go to DefDlgProc; the program's
  // procedure is reached from here on.
  Find(dialog)->dialog = data;
  WriteTranscript("dialog " + std::to_string(dialog) + " template=" + QuoteUiText(t.name) +
                  (modal ? " modal" : " modeless"));
  for (const DialogItem& item : t.items) {
    DWORD itemStyle = item.style | WS_CHILD | (item.hidden ? 0 : WS_VISIBLE);
    HWND c = CreateWindow(item.className, item.text, itemStyle, item.x * 2, item.y * 2, item.cx * 2, item.cy * 2,
                          dialog, static_cast<HMENU>(item.id), instance);
    // One control that cannot be created discards the whole dialog, and a modal caller then gets
    // -1.
    if (!c) {
      WriteTranscript("fail " + QuoteUiText("dialog " + t.name + ": no control class " + item.className));
      DestroyWindow(dialog);
      return 0;
    }
    SendMessage(c, WM_SETFONT, SystemFont(), 0);
    if (IsPushButton(c) && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) data->defaultId = item.id;
  }
  HWND first = FirstTabStop(dialog);
  // A nonzero answer asks for the default focus. The tab stop is looked up afresh because the
  // handler may have hidden or disabled controls, and it may also have ended or destroyed the
  // dialog.
  if (SendMessage(dialog, WM_INITDIALOG, first, initParam) && IsWindow(dialog) && !data->ended) {
    FocusControl(FirstTabStop(dialog));
  }
  // A modal dialog shows even without WS_VISIBLE in its template; a modeless one does not.
  if (IsWindow(dialog) && !data->ended && ((t.style & WS_VISIBLE) || modal)) ShowWindow(dialog, SW_SHOW);
  return IsWindow(dialog) ? dialog : 0;
}

}  // namespace

void RegisterDialogClass() {
  ClassRecord rec;
  rec.wc.style = CS_GLOBALCLASS;
  rec.wc.lpfnWndProc = DialogWindowProc;
  rec.wc.cbWndExtra = 12;
  rec.wc.lpszClassName = "#32770";
  rec.wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
  rec.builtIn = true;
  Sys().classes["#32770"] = rec;
}

void ResetDialogs() { Templates().clear(); }

}  // namespace detail

using detail::Find;

void RegisterDialogTemplate(DialogTemplate dialogTemplate) {
  // The key is taken before the template is moved from. Registering a name again replaces the
  // earlier template.
  const std::string key = AnsiUpper(dialogTemplate.name);
  detail::Templates()[key] = std::move(dialogTemplate);
}

// The pointer leads into the map and holds until ResetDialogs clears it; registering the same name
// again changes what it points to.
const DialogTemplate* FindDialogTemplate(const std::string& name) {
  auto& t = detail::Templates();
  auto it = t.find(AnsiUpper(name));
  return it == t.end() ? nullptr : &it->second;
}

int DialogBox(HINSTANCE instance, const std::string& templateName, HWND owner, DLGPROC proc) {
  return DialogBoxParam(instance, templateName, owner, std::move(proc), 0);
}

int DialogBoxParam(HINSTANCE instance, const std::string& templateName, HWND owner, DLGPROC proc,
                   LPARAM initParam) {
  const DialogTemplate* t = FindDialogTemplate(templateName);
  if (!t) {
    WriteTranscript("fail " + QuoteUiText("no dialog template " + templateName));
    return -1;
  }
  DialogTemplate copy = *t;  // the program may register templates while the dialog runs
  return DialogBoxIndirectParam(instance, copy, owner, std::move(proc), initParam);
}

int DialogBoxIndirectParam(HINSTANCE instance, const DialogTemplate& dialogTemplate, HWND owner,
                           DLGPROC proc, LPARAM initParam) {
  // Climbs from a child control to its top-level window, since that is the one to disable while
  // the dialog runs.
  HWND top = owner;
  while (Find(top) && (Find(top)->style & WS_CHILD)) top = Find(top)->parent;
  // Only a window that this call disabled is enabled again later, so an owner that was already
  // disabled stays so.
  const bool disableOwner = top && IsWindowEnabled(top);
  if (disableOwner) EnableWindow(top, 0);
  HWND dialog = detail::MakeDialog(instance, dialogTemplate, top, std::move(proc), initParam, true);
  std::shared_ptr<detail::DialogData> data = dialog ? Find(dialog)->dialog : nullptr;
  // Ends through EndDialog, through destruction of the window, or through WM_QUIT below.
  while (data && !data->ended && IsWindow(dialog)) {
    MSG m;
    if (!GetMessage(&m, 0, 0, 0)) {
      PostQuitMessage(static_cast<int>(m.wParam));  // the program's own loop must see it too
      break;
    }
    if (!IsDialogMessage(dialog, &m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  // Only EndDialog supplies a result; quitting or destroying the dialog gives -1.
  const int result = data && data->ended ? data->result : -1;
  // The owner is enabled before the dialog is destroyed, so that it can take the activation back.
  if (disableOwner && IsWindow(top)) EnableWindow(top, 1);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  if (dialog) WriteTranscript("enddialog " + std::to_string(dialog) + " " + std::to_string(result));
  if (IsWindow(top) && IsWindowVisible(top) && IsWindowEnabled(top)) SetActiveWindow(top);
  return result;
}

HWND CreateDialog(HINSTANCE instance, const std::string& templateName, HWND owner, DLGPROC proc) {
  return CreateDialogParam(instance, templateName, owner, std::move(proc), 0);
}

HWND CreateDialogParam(HINSTANCE instance, const std::string& templateName, HWND owner, DLGPROC proc,
                       LPARAM initParam) {
  const DialogTemplate* t = FindDialogTemplate(templateName);
  if (!t) return 0;
  DialogTemplate copy = *t;
  return CreateDialogIndirectParam(instance, copy, owner, std::move(proc), initParam);
}

HWND CreateDialogIndirectParam(HINSTANCE instance, const DialogTemplate& dialogTemplate, HWND owner,
                               DLGPROC proc, LPARAM initParam) {
  return detail::MakeDialog(instance, dialogTemplate, owner, std::move(proc), initParam, false);
}

// Marks and hides the dialog but does not destroy it. The modal loop notices the flag and cleans
// up; a modeless dialog remains until the program destroys it, and its transcript line is written
// here because no loop will do so.
BOOL EndDialog(HWND dialog, int result) {
  std::shared_ptr<detail::DialogData> data = detail::DataOf(dialog);
  if (!data) return 0;
  data->ended = true;
  data->result = result;
  ShowWindow(dialog, SW_HIDE);
  if (!data->modal) WriteTranscript("enddialog " + std::to_string(dialog) + " " + std::to_string(result));
  return 1;
}

LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<detail::DialogData> data = detail::DataOf(dialog);
  switch (msg) {
    case WM_CLOSE: {
      // Closing becomes an IDCANCEL command, and the program decides what follows. A disabled
      // Cancel button makes the close do nothing.
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      if (!cancel || IsWindowEnabled(cancel))
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDCANCEL), BN_CLICKED), static_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_ACTIVATE:
      if (!data) return 0;
      if (LOWORD(wParam) == WA_INACTIVE) {
        if (IsChild(dialog, GetFocus())) data->savedFocus = GetFocus();
      } else {
        // The remembered control may have been destroyed since, in which case the first tab stop
        // gets the focus.
        HWND to = IsWindow(data->savedFocus) && IsChild(dialog, data->savedFocus) ? data->savedFocus
                                                                                  : detail::FirstTabStop(dialog);
        if (to) SetFocus(to);
      }
      return 0;
    case WM_SETFOCUS:
      if (HWND to = detail::FirstTabStop(dialog)) SetFocus(to);
      return 0;
    case DM_GETDEFID:
      return data ? MAKELPARAM(static_cast<WORD>(data->defaultId), DC_HASDEFID) : 0;
    // The old button loses its default style before defaultId changes, because that id is the
    // record of which button it was.
    case DM_SETDEFID: {
      if (!data) return 0;
      HWND old = GetDlgItem(dialog, data->defaultId);
      if (old && detail::IsPushButton(old)) SendMessage(old, BM_SETSTYLE, BS_PUSHBUTTON, 1);
      data->defaultId = static_cast<int>(wParam);
      HWND next = GetDlgItem(dialog, data->defaultId);
      if (next && detail::IsPushButton(next)) SendMessage(next, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
      return 1;
    }
    // With lParam set, wParam is the handle of the control to focus; otherwise it is a direction,
    // nonzero meaning backwards.
    case WM_NEXTDLGCTL:
      if (lParam)
        detail::FocusControl(static_cast<HWND>(wParam));
      else
        detail::FocusControl(GetNextDlgTabItem(dialog, GetFocus(), wParam != 0));
      return 0;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(dialog, &r);
      FillRect(static_cast<HDC>(wParam), &r, static_cast<HBRUSH>(COLOR_WINDOW + 1));
      return 1;
    }
    // Zero means no brush from the dialog, so a control such as the static one falls back to its
    // own.
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
      return 0;
    default:
      return DefWindowProc(dialog, msg, wParam, lParam);
  }
}

// Answers 1 when the message has been dealt with, including when it was dispatched here, so the
// caller must not dispatch it again. Messages for windows outside the dialog answer 0 and stay
// with the caller.
BOOL IsDialogMessage(HWND dialog, MSG* msg) {
  if (!msg || !Find(dialog)) return 0;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return 0;
  if (CallMsgFilter(msg, MSGF_DIALOGBOX)) return 1;
  const HWND focus = GetFocus();
  switch (msg->message) {
    case WM_KEYDOWN: {
      // The target window says which keys it wants for itself; those leave the switch and are
      // dispatched normally at the end.
      const LRESULT code = SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
      if (code & DLGC_WANTALLKEYS) break;
      switch (msg->wParam) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) break;
          // GetKeyState is negative while the key is down, so Shift+Tab goes backwards.
          detail::FocusControl(GetNextDlgTabItem(dialog, detail::ControlOf(dialog, focus), GetKeyState(VK_SHIFT) < 0));
          return 1;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) break;
          const bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
          HWND next = GetNextDlgGroupItem(dialog, detail::ControlOf(dialog, focus), back);
          if (next) {
            SetFocus(next);
            // A radio button is clicked as well as focused, so the arrow keys move the choice too.
            if (SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) detail::ClickControl(next);
          }
          return 1;
        }
        case VK_RETURN:
          detail::PressDefault(dialog, detail::ControlOf(dialog, focus));
          return 1;
        case VK_ESCAPE: {
          HWND cancel = GetDlgItem(dialog, IDCANCEL);
          // A disabled Cancel button only beeps; a dialog with no such button still receives the
          // command.
          if (cancel && !IsWindowEnabled(cancel)) {
            MessageBeep(0);
            return 1;
          }
          SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDCANCEL), BN_CLICKED), static_cast<LPARAM>(cancel));
          return 1;
        }
        default:
          break;
      }
      break;
    }
    case WM_CHAR: {
      const LRESULT code = SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
      // Values up to 32 are control characters and the space, which mark no control. A letter
      // picks a control only if the target did not ask for characters.
      if (!(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) && msg->wParam > 32 &&
          detail::PickMnemonic(dialog, static_cast<char>(msg->wParam)))
        return 1;
      break;
    }
    // The target is not asked here, so Alt with a letter works even from a control that takes
    // characters.
    case WM_SYSCHAR:
      if (detail::PickMnemonic(dialog, static_cast<char>(msg->wParam))) return 1;
      break;
    default:
      break;
  }
  TranslateMessage(msg);
  DispatchMessage(msg);
  return 1;
}

std::string DialogTemplateName(HWND dialog) {
  std::shared_ptr<detail::DialogData> data = detail::DataOf(dialog);
  return data ? data->templateName : "";
}

bool IsDialogWindow(HWND hwnd) { return detail::DataOf(hwnd) != nullptr; }

HWND GetDlgItem(HWND dialog, int id) {
  for (HWND c : ChildWindows(dialog)) {
    detail::Window* w = Find(c);
    // Ids are compared as signed 16-bit values, so 65535 and -1 name the same control. The first
    // match in child order wins.
    if (w && static_cast<int>(static_cast<std::int16_t>(w->id)) == static_cast<int>(static_cast<std::int16_t>(id))) return c;
  }
  return 0;
}

int GetDlgCtrlID(HWND control) {
  detail::Window* w = Find(control);
  return w ? static_cast<int>(w->id) : 0;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessage(c, msg, wParam, lParam) : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, const std::string& text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowText(c, text) : 0;
}

std::string GetDlgItemText(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? GetWindowText(c) : "";
}

UINT GetDlgItemText(HWND dialog, int id, char* out, int size) {
  if (!out || size <= 0) return 0;
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    out[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowText(c, out, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The same bits print differently: 0xFFFFFFFF gives "-1" when signed and "4294967295" when not.
  std::string text = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  return SetDlgItemText(dialog, id, text);
}

// Accepts spaces, a minus if signed, digits and trailing spaces, and nothing else. Failure answers
// 0, which is also a valid number, so translated is what tells them apart.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  std::string text = GetDlgItemText(dialog, id);
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (isSigned && i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  long long v = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    digits = true;
    v = v * 10 + (text[i] - '0');
    // Stopping at the first value beyond 32 bits keeps v from overflowing on long input; clearing
    // digits makes the result fail.
    if (v > 0xFFFFFFFFLL) {
      digits = false;
      break;
    }
  }
  while (i < text.size() && text[i] == ' ') ++i;
  const bool ok = digits && i == text.size() && (!isSigned || v <= 0x7FFFFFFFLL);
  if (translated) *translated = ok ? 1 : 0;
  if (!ok) return 0;
  // A negative number comes back as its 32-bit pattern: "-5" gives 0xFFFFFFFB.
  return static_cast<UINT>(negative ? -v : v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return 0;
  SendMessage(c, BM_SETCHECK, check, 0);
  return 1;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(SendMessage(c, BM_GETCHECK, 0, 0)) : 0;
}

// Covers every id from firstId to lastId; ids with no control are skipped by CheckDlgButton.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  for (int id = firstId; id <= lastId; ++id) CheckDlgButton(dialog, id, id == checkId ? 1 : 0);
  return 1;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> kids = ChildWindows(dialog);
  const int n = static_cast<int>(kids.size());
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (kids[static_cast<std::size_t>(i)] == control) at = i;
  for (int step = 1; step <= n; ++step) {
    // Adding n before the second remainder keeps the index from going negative: from 0 backwards
    // among five, (-1 + 5) % 5 is 4. If control is not a child, the search starts at the first or,
    // going backwards, the last one.
    int i = at < 0 ? (previous ? n - step : step - 1) : ((at + (previous ? -step : step)) % n + n) % n;
    HWND c = kids[static_cast<std::size_t>(i)];
    detail::Window* w = Find(c);
    if (w && (w->style & WS_TABSTOP) && detail::CanTakeFocus(c)) return c;
  }
  return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> kids = ChildWindows(dialog);
  const int n = static_cast<int>(kids.size());
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (kids[static_cast<std::size_t>(i)] == control) at = i;
  if (at < 0) return control;
  // A group runs from the nearest WS_GROUP control at or before this one up to the next such
  // control. With the style on children 0 and 3, child 1 gives first 0 and last 3.
  int first = at;
  while (first > 0 && !(Find(kids[static_cast<std::size_t>(first)])->style & WS_GROUP)) --first;
  int last = at + 1;
  while (last < n && !(Find(kids[static_cast<std::size_t>(last)])->style & WS_GROUP)) ++last;
  const int size = last - first;
  // Fewer steps than the size, so the search wraps inside the group without returning to control;
  // if no other can take the focus, control is the answer.
  for (int step = 1; step < size; ++step) {
    int i = first + (((at - first) + (previous ? -step : step)) % size + size) % size;
    HWND c = kids[static_cast<std::size_t>(i)];
    if (detail::CanTakeFocus(c)) return c;
  }
  return control;
}

// Uses the same two pixels per unit as MakeDialog, and the two have to stay in step.
void MapDialogRect(HWND, RECT* rect) {
  if (!rect) return;
  rect->left *= 2;
  rect->right *= 2;
  rect->top *= 2;
  rect->bottom *= 2;
}

// Width of a character cell in the low word, height in the high word.
DWORD GetDialogBaseUnits() { return static_cast<DWORD>(kCellWidth) | (static_cast<DWORD>(kCellHeight) << 16); }

}  // namespace ql::winsys
