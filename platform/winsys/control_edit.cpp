// The "edit" control: one line (or several with ES_MULTILINE) of text with a caret and a
// selection, a length limit, and the password, upper-case, lower-case and read-only styles.
// EM_SETSEL takes the start in wParam and the end in lParam (-1: the end of the text);
// EM_GETSEL answers MAKELONG(start, end).
#include "platform/winsys/ansi_text.h"
#include "platform/winsys/controls_internal.h"
#include "platform/winsys/message_box.h"
#include "platform/winsys/system.h"
#include "platform/winsys/ui_script.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys::detail {

namespace {

// Applies from the start and again when EM_LIMITTEXT passes 0.
constexpr std::size_t kDefaultLimit = 30000;

// Positions are byte offsets into the window text. selStart may lie after selEnd when the
// selection was extended to the left, so code that cuts text goes through Low and High. The anchor
// is the end that stays put while Shift extends the selection.
struct EditData : ControlData {
  std::size_t limit = kDefaultLimit;
  std::size_t selStart = 0;
  std::size_t selEnd = 0;   // the caret stands here
  std::size_t anchor = 0;
  bool modified = false;
  char passwordChar = '*';
};

EditData* DataOf(Window* w) {
  if (!w->control) w->control = std::make_unique<EditData>();
  return static_cast<EditData*>(w->control.get());
}

// Upper case wins when both styles are set.
std::string Cased(const Window& w, std::string text) {
  if (w.style & ES_UPPERCASE) return AnsiUpper(std::move(text));
  if (w.style & ES_LOWERCASE) return AnsiLower(std::move(text));
  return text;
}

// Pulls the stored offsets back inside the text. Callers do this before cutting, since substr
// throws when its start lies beyond the end.
void ClampSelection(Window* w) {
  EditData* d = DataOf(w);
  const std::size_t n = w->text.size();
  if (d->selStart > n) d->selStart = n;
  if (d->selEnd > n) d->selEnd = n;
  if (d->anchor > n) d->anchor = n;
}

std::size_t Low(const EditData* d) { return d->selStart < d->selEnd ? d->selStart : d->selEnd; }
std::size_t High(const EditData* d) { return d->selStart < d->selEnd ? d->selEnd : d->selStart; }

// The caret stands where the selection ends, while this edit has it.
void PlaceCaret(const Window* w) {
  // The control data is read directly here, so DataOf must have run for this window before.
  if (GetCaretWindow() == w->handle)
    SetCaretPos(static_cast<int>(static_cast<const EditData*>(w->control.get())->selEnd) * kCellWidth, 0);
}

// Text equal to the present one changes nothing and sends no notice. Otherwise the text is stored
// before EN_UPDATE and EN_CHANGE, so handlers that read the control see the new text. The parent
// may destroy the window in either handler, hence no use of w after them.
void StoreText(HWND hwnd, const std::string& text, bool notify) {
  Window* w = Find(hwnd);
  if (!w || w->text == text) return;
  w->text = text;
  TranscriptWindowText(*w);
  InvalidateRect(hwnd, nullptr, 1);
  if (notify) {
    NotifyParent(hwnd, EN_UPDATE);
    NotifyParent(hwnd, EN_CHANGE);
  }
}

// Replaces the selection with text as typing does: cased, held to the limit (a text that does
// not fit is refused and the parent told EN_MAXTEXT). Answers false when refused.
bool ReplaceSelection(HWND hwnd, const std::string& typed, bool userTyping) {
  Window* w = Find(hwnd);
  if (!w) return false;
  EditData* d = DataOf(w);
  ClampSelection(w);
  std::string insert = Cased(*w, typed);
  const std::size_t lo = Low(d), hi = High(d);
  std::string next = w->text.substr(0, lo) + insert + w->text.substr(hi);
  if (next.size() > d->limit) {
    // Room is the limit less what stays after the selection is gone. With limit 10, 8 characters
    // and 1 of them selected, 7 stay and room is 3, so "abcde" goes in as "abc". Typing with no
    // room is refused as a whole, while text set by the program is cut to nothing and still
    // removes the selection.
    const std::size_t room = d->limit > (w->text.size() - (hi - lo)) ? d->limit - (w->text.size() - (hi - lo)) : 0;
    if (userTyping && room == 0) {
      NotifyParent(hwnd, EN_MAXTEXT);
      return false;
    }
    insert = insert.substr(0, room);
    next = w->text.substr(0, lo) + insert + w->text.substr(hi);
    NotifyParent(hwnd, EN_MAXTEXT);
    // The EN_MAXTEXT handler may have destroyed the window, so both pointers are fetched again.
    if (!(w = Find(hwnd))) return false;
    d = DataOf(w);
  }
  // Selection and caret are settled before StoreText, whose notices can lead back into this
  // control. The caret ends up behind the inserted text.
  d->selStart = d->selEnd = d->anchor = lo + insert.size();
  d->modified = true;
  PlaceCaret(w);
  StoreText(hwnd, next, true);
  return true;
}

// Without extend the anchor moves along and the selection is empty. With it the anchor stays: from
// 5, two Shift+Left steps give selStart 5 and selEnd 3, which Low and High read as 3 to 5.
void MoveCaret(Window* w, std::size_t to, bool extend) {
  EditData* d = DataOf(w);
  if (!extend) d->anchor = to;
  d->selStart = d->anchor;
  d->selEnd = to;
  PlaceCaret(w);
  InvalidateRect(w->handle, nullptr, 0);
}

std::string SelectedText(Window* w) {
  EditData* d = DataOf(w);
  ClampSelection(w);
  return w->text.substr(Low(d), High(d) - Low(d));
}

void Copy(Window* w) {
  if (w->style & ES_PASSWORD) return;  // a password is never handed to the clipboard
  std::string sel = SelectedText(w);
  // An empty selection leaves the clipboard's present content alone.
  if (sel.empty()) return;
  if (OpenClipboard(w->handle)) {
    EmptyClipboard();
    SetClipboardText(sel);
    CloseClipboard();
  }
}

void Paste(HWND hwnd) {
  std::string text;
  if (OpenClipboard(hwnd)) {
    text = GetClipboardText();
    CloseClipboard();
  }
  // The clipboard is closed by now, so handlers run by the insertion can open it themselves.
  Window* w = Find(hwnd);
  if (!w || text.empty() || (w->style & ES_READONLY)) return;
  if (!(w->style & ES_MULTILINE)) {
    // A single-line edit takes the text up to the first line break and drops the rest.
    std::size_t cut = text.find_first_of("\r\n");
    if (cut != std::string::npos) text.resize(cut);
  }
  ReplaceSelection(hwnd, text, true);
}

void Paint(HWND hwnd) {
  Window* w = Find(hwnd);
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  HBRUSH brush = ControlColours(hwnd, hdc, WM_CTLCOLOREDIT);
  FillRect(hdc, &r, brush ? brush : static_cast<HBRUSH>(COLOR_WINDOW + 1));
  if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
  std::string shown = w->text;
  // The mask replaces a local copy, one character for one, so the stored text stays as it is and
  // the caret's column still fits.
  if (w->style & ES_PASSWORD) shown.assign(shown.size(), DataOf(w)->passwordChar);
  UINT format = DT_NOPREFIX;
  if (!(w->style & ES_MULTILINE)) format |= DT_SINGLELINE;
  if (w->style & ES_CENTER) format |= DT_CENTER;
  if (w->style & ES_RIGHT) format |= DT_RIGHT;
  if (!shown.empty()) DrawText(hdc, shown, -1, &r, format);
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  EditData* d = DataOf(w);
  switch (msg) {
    case WM_CREATE:
      // Text given at creation did not pass through WM_SETTEXT, so the case style is applied here.
      w->text = Cased(*w, w->text);
      return 0;
    case WM_SETTEXT: {
      std::string text = Cased(*w, lParam ? reinterpret_cast<const char*>(lParam) : "");
      // Text set by the program starts unmodified with the caret at the front, and the length
      // limit is not applied to it.
      d->selStart = d->selEnd = d->anchor = 0;
      d->modified = false;
      PlaceCaret(w);
      StoreText(hwnd, text, true);
      return 1;
    }
    case kTypeText: {
      if (w->style & ES_READONLY) return 0;
      // Typing a whole text means selecting everything and replacing it, so case, limit and
      // notices work as for keys.
      d->selStart = d->anchor = 0;
      d->selEnd = w->text.size();
      ReplaceSelection(hwnd, lParam ? reinterpret_cast<const char*>(lParam) : "", false);
      return 1;
    }
    case WM_CHAR: {
      const unsigned char c = static_cast<unsigned char>(wParam);
      if (w->style & ES_READONLY) {
        MessageBeep(0);
        return 0;
      }
      // Backspace. Without a selection it first selects the character before the caret: at 3 in
      // "abcd" the range is 2 to 3 and "c" goes. At the start of the text there is nothing to
      // remove.
      if (c == 8) {
        ClampSelection(w);
        if (Low(d) == High(d)) {
          if (d->selEnd == 0) return 0;
          d->selStart = d->selEnd - 1;
        }
        ReplaceSelection(hwnd, "", true);
        return 0;
      }
      // Control codes as the keyboard sends them: 3 is Ctrl+C, 22 Ctrl+V and 24 Ctrl+X.
      if (c == 3) { Copy(w); return 0; }
      if (c == 22) { Paste(hwnd); return 0; }
      if (c == 24) {
        Copy(w);
        ReplaceSelection(hwnd, "", true);
        return 0;
      }
      if (c == '\r' && (w->style & ES_MULTILINE)) {
        ReplaceSelection(hwnd, "\r\n", true);
        return 0;
      }
      // Other control codes, such as Tab and Escape, and DEL are dropped; bytes from 128 up are
      // letters and signs of the code page and pass.
      if (c < 32 || c == 127) return 0;
      ReplaceSelection(hwnd, std::string(1, static_cast<char>(c)), true);
      return 0;
    }
    case WM_KEYDOWN: {
      const bool shift = GetKeyState(VK_SHIFT) < 0;
      const bool ctrl = GetKeyState(VK_CONTROL) < 0;
      ClampSelection(w);
      switch (wParam) {
        case VK_LEFT: MoveCaret(w, d->selEnd > 0 ? d->selEnd - 1 : 0, shift); break;
        case VK_RIGHT: MoveCaret(w, d->selEnd < w->text.size() ? d->selEnd + 1 : d->selEnd, shift); break;
        case VK_HOME: MoveCaret(w, 0, shift); break;
        case VK_END: MoveCaret(w, w->text.size(), shift); break;
        case VK_DELETE:
          if (w->style & ES_READONLY) break;
          // Shift+Delete cuts. With nothing selected Copy does nothing and the key deletes the
          // character after the caret, by making a selection one character long.
          if (shift) Copy(w);
          if (Low(d) == High(d)) {
            if (d->selEnd >= w->text.size()) break;
            d->selStart = d->selEnd + 1;
          }
          ReplaceSelection(hwnd, "", true);
          break;
        case VK_INSERT:
          if (ctrl) Copy(w);
          else if (shift) Paste(hwnd);
          break;
        default: break;
      }
      return 0;
    }
    case WM_COPY: Copy(w); return 0;
    case WM_PASTE: Paste(hwnd); return 0;
    case WM_CUT:
    case WM_CLEAR:
      if (w->style & ES_READONLY) return 0;
      if (msg == WM_CUT) Copy(w);
      ReplaceSelection(hwnd, "", true);
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      if (!(w = Find(hwnd))) return 0;
      // A click left of the text counts as column 0, and one beyond its end is held to the end
      // below.
      std::size_t at = static_cast<std::size_t>(GET_X_LPARAM(lParam) < 0 ? 0 : GET_X_LPARAM(lParam) / kCellWidth);
      if (at > w->text.size()) at = w->text.size();
      MoveCaret(w, at, false);
      return 0;
    }
    case EM_SETSEL: {
      const std::size_t n = w->text.size();
      long start = static_cast<long>(static_cast<std::intptr_t>(wParam));
      long end = static_cast<long>(lParam);
      // A negative start drops the selection and leaves the caret where it is. Otherwise both ends
      // are held to the text: in "hello", 0 and -1 select 0 to 5, and 2 and 99 select 2 to 5.
      if (start < 0) {
        d->selStart = d->anchor = d->selEnd;
      } else {
        d->selStart = d->anchor = static_cast<std::size_t>(start) > n ? n : static_cast<std::size_t>(start);
        d->selEnd = (end < 0 || static_cast<std::size_t>(end) > n) ? n : static_cast<std::size_t>(end);
      }
      PlaceCaret(w);
      InvalidateRect(hwnd, nullptr, 0);
      return 1;
    }
    case EM_GETSEL: {
      ClampSelection(w);
      // Both pointers are optional and receive the full offsets, while the answer has 16 bits for
      // each end: 2 to 5 answers 0x00050002.
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(Low(d));
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(High(d));
      return static_cast<LRESULT>((Low(d) & 0xFFFF) | ((High(d) & 0xFFFF) << 16));
    }
    case EM_REPLACESEL:
      if (lParam) ReplaceSelection(hwnd, reinterpret_cast<const char*>(lParam), false);
      return 0;
    case EM_LIMITTEXT:
      // A new limit does not shorten text already there; it counts at the next insertion.
      d->limit = wParam == 0 ? kDefaultLimit : static_cast<std::size_t>(wParam);
      return 0;
    case EM_GETMODIFY:
      return d->modified ? 1 : 0;
    case EM_SETMODIFY:
      d->modified = wParam != 0;
      return 0;
    case EM_SETREADONLY:
      if (wParam) w->style |= ES_READONLY;
      else w->style &= ~ES_READONLY;
      return 1;
    case EM_SETPASSWORDCHAR:
      if (wParam) {
        w->style |= ES_PASSWORD;
        d->passwordChar = static_cast<char>(wParam);
      } else {
        w->style &= ~ES_PASSWORD;
      }
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      // Asks for all keys, so that Enter reaches the edit as a line break instead of pressing the
      // dialog's default button.
      if ((w->style & ES_MULTILINE) && (w->style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETFOCUS:
      // A new caret starts hidden, so it is placed first and then shown. PlaceCaret works from
      // here until WM_KILLFOCUS destroys it.
      CreateCaret(hwnd, 0, 1, kCellHeight);
      SetCaretPos(static_cast<int>(d->selEnd) * kCellWidth, 0);
      ShowCaret(hwnd);
      NotifyParent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      DestroyCaret();
      NotifyParent(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace ql::winsys::detail
