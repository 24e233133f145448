// The "button" control: push buttons, check boxes, radio buttons and group boxes.
#include "platform/winsys/ansi_text.h"
#include "platform/winsys/controls_internal.h"
#include "platform/winsys/ui_script.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys::detail {

namespace {

struct ButtonData : ControlData {
  int check = BST_UNCHECKED;
  bool pushed = false;
  bool focused = false;
};

ButtonData* DataOf(Window* w) {
  // The state is made on first use, so it does not matter which message arrives first. The cast
  // below relies on this slot holding no other control's data.
  if (!w->control) w->control = std::make_unique<ButtonData>();
  return static_cast<ButtonData*>(w->control.get());
}

DWORD KindOf(const Window& w) { return w.style & BS_TYPEMASK; }

bool IsRadio(DWORD kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }
bool IsCheck(DWORD kind) {
  return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE;
}
bool IsPush(DWORD kind) { return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || kind == BS_OWNERDRAW; }

void SetCheck(HWND hwnd, int state) {
  Window* w = Find(hwnd);
  if (!w) return;
  ButtonData* d = DataOf(w);
  // An unchanged state ends here, which keeps the transcript to real changes and saves a repaint.
  if (d->check == state) return;
  d->check = state;
  WriteTranscript("check " + std::to_string(hwnd) + " " + std::to_string(state));
  InvalidateRect(hwnd, nullptr, 1);
}

// An automatic radio button checks itself and clears the other radio buttons of its group
// (the siblings from the last WS_GROUP control before it up to the next one).
void CheckInGroup(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  std::vector<HWND> siblings = ChildWindows(w->parent);
  std::size_t me = 0;
  while (me < siblings.size() && siblings[me] != hwnd) ++me;
  // The walk back starts at the button itself, so one that carries WS_GROUP begins its own group.
  // With siblings A (WS_GROUP), B, C, D (WS_GROUP) and C clicked, first goes 2, 1, 0; the loop
  // below then clears A and B and stops at D.
  std::size_t first = me;
  while (first > 0) {
    Window* s = Find(siblings[first]);
    if (s && (s->style & WS_GROUP)) break;
    --first;
  }
  for (std::size_t i = first; i < siblings.size(); ++i) {
    Window* s = Find(siblings[i]);
    if (!s) continue;
    if (i > first && (s->style & WS_GROUP)) break;
    if (EqualsNoCase(s->className, "button") && IsRadio(KindOf(*s)) && siblings[i] != hwnd)
      SetCheck(siblings[i], BST_UNCHECKED);
  }
  SetCheck(hwnd, BST_CHECKED);
}

// The check changes before BN_CLICKED goes out, so a parent that asks BM_GETCHECK in its handler
// gets the new value. Kinds that are not automatic send the notice alone and leave the check to
// the program.
void Click(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  ButtonData* d = DataOf(w);
  switch (KindOf(*w)) {
    case BS_AUTOCHECKBOX: SetCheck(hwnd, d->check ? BST_UNCHECKED : BST_CHECKED); break;
    // Steps unchecked 0, checked 1, indeterminate 2 and back to 0.
    case BS_AUTO3STATE: SetCheck(hwnd, (d->check + 1) % 3); break;
    case BS_AUTORADIOBUTTON: CheckInGroup(hwnd); break;
    case BS_GROUPBOX: return;
    default: break;
  }
  NotifyParent(hwnd, BN_CLICKED);
}

void Paint(HWND hwnd) {
  Window* w = Find(hwnd);
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  const DWORD kind = KindOf(*w);
  ButtonData* d = DataOf(w);
  HBRUSH brush = ControlColours(hwnd, hdc, WM_CTLCOLORBTN);
  // A group box frames what lies under it; the others erase their cells first, a push button
  // with the button face.
  if (kind != BS_GROUPBOX)
    FillRect(hdc, &r, brush ? brush : static_cast<HBRUSH>((IsPush(kind) ? COLOR_BTNFACE : COLOR_WINDOW) + 1));
  // Button colours apply when ControlColours gave no brush; with one, the colours already in the
  // DC stay. The grey of a disabled control is set afterwards and so wins in both cases.
  if (IsPush(kind) && !brush) {
    SetBkColor(hdc, GetSysColor(COLOR_BTNFACE));
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
  }
  if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
  if (IsCheck(kind) || IsRadio(kind)) {
    const char* mark = IsRadio(kind) ? (d->check ? "(*)" : "( )")
                                     : (d->check == BST_CHECKED ? "[X]" : d->check ? "[-]" : "[ ]");
    TextOut(hdc, 0, 0, mark, -1);
    // The mark takes three cells and the fourth is left blank before the label.
    RECT label{4 * kCellWidth, 0, r.right, r.bottom};
    if (!w->text.empty()) DrawText(hdc, w->text, -1, &label, DT_SINGLELINE);
  } else if (kind == BS_GROUPBOX) {
    FrameRect(hdc, &r, GetStockObject(BLACK_BRUSH));
    // Drawn after the frame and one cell in, so the caption breaks the top line but leaves the
    // corner.
    RECT label{kCellWidth, 0, r.right, r.bottom};
    if (!w->text.empty()) DrawText(hdc, w->text, -1, &label, DT_SINGLELINE);
  } else {
    FrameRect(hdc, &r, GetStockObject(BLACK_BRUSH));
    if (!w->text.empty()) DrawText(hdc, w->text, -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  ButtonData* d = DataOf(w);
  const DWORD kind = KindOf(*w);
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!IsWindowEnabled(hwnd) || kind == BS_GROUPBOX) return 0;
      if (msg == WM_LBUTTONDBLCLK && (IsRadio(kind) || kind == BS_OWNERDRAW)) {
        NotifyParent(hwnd, BN_DOUBLECLICKED);
        return 0;
      }
      SetFocus(hwnd);
      // Taking the focus sends messages to the program, which may destroy this window; it is
      // looked up again before its state is touched.
      if (Find(hwnd)) {
        DataOf(Find(hwnd))->pushed = true;
        SetCapture(hwnd);
      }
      return 0;
    case WM_LBUTTONUP:
      if (!d->pushed) return 0;
      // Cleared before the click, because the parent's handler may send this button more messages
      // or destroy it. Neither d nor w is used after Click.
      d->pushed = false;
      ReleaseCapture();
      Click(hwnd);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && IsWindowEnabled(hwnd)) d->pushed = true;
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE && d->pushed) {
        d->pushed = false;
        Click(hwnd);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      d->focused = msg == WM_SETFOCUS;
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case BM_GETCHECK:
      return d->check;
    case BM_SETCHECK:
      // A check set by message is not reported to the parent, unlike one made by a click.
      if (IsCheck(kind) || IsRadio(kind)) SetCheck(hwnd, static_cast<int>(wParam));
      return 0;
    case BM_GETSTATE:
      // The check value fills the low two bits, with 0x04 for pushed and 0x08 for focus: a checked
      // button held down with the focus answers 1 + 4 + 8 = 13.
      return d->check | (d->pushed ? 0x04 : 0) | (d->focused ? 0x08 : 0);
    case BM_SETSTATE:
      d->pushed = wParam != 0;
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case BM_SETSTYLE:
      // The button kind lives in the low 16 bits. The high half holds the WS_ styles, WS_GROUP
      // among them, and must survive the change or radio groups would fall apart.
      w->style = (w->style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFFu);
      if (lParam) InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case WM_GETDLGCODE:
      if (kind == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (kind == BS_PUSHBUTTON || kind == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (IsRadio(kind)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (kind == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      // Claims the erasing as done, since Paint fills the background itself.
      return 1;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

bool IsPushButton(HWND hwnd) {
  Window* w = Find(hwnd);
  // The class is tested first because the same low style bits mean other things in other classes.
  return w && EqualsNoCase(w->className, "button") && IsPush(KindOf(*w));
}

}  // namespace ql::winsys::detail
