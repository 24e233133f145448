// The "listbox" and "combobox" controls: entries with texts and item data, kept in order
// of insertion or sorted without regard to case, one current selection (and a selected flag
// per entry for multiple-selection list boxes).
#include <algorithm>

#include "platform/winsys/ansi_text.h"
#include "platform/winsys/controls_internal.h"
#include "platform/winsys/ui_script.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys::detail {

namespace {

// State shared in shape by both controls; a list box uses just the list.
struct ListData : ControlData {
  ItemList list;
  bool dropped = false;          // combo boxes
  std::size_t limit = 30000;     // combo box edit text
};

// The sort style counts when the data is first made. A later style change does not reorder the
// list or alter how entries are added.
ListData* DataOf(Window* w, bool sorted) {
  if (!w->control) {
    auto d = std::make_unique<ListData>();
    d->list.sorted = sorted;
    w->control = std::move(d);
  }
  return static_cast<ListData*>(w->control.get());
}

// A null text pointer reads as an empty string.
const char* TextParam(LPARAM lParam) { return lParam ? reinterpret_cast<const char*>(lParam) : ""; }

// A row cut off at the bottom does not count. The answer is at least 1, so a very low window still
// pages and scrolls by one entry.
int VisibleRows(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  int rows = r.bottom / kCellHeight;
  return rows < 1 ? 1 : rows;
}

// Records a change of the selection and asks for a repaint. It does not tell the parent; callers
// send the notice when the user made the change, while a selection set by message stays silent.
void Select(HWND hwnd, ItemList& list, int index) {
  if (list.current == index) return;
  list.current = index;
  WriteTranscript("select " + std::to_string(hwnd) + " " + std::to_string(index));
  InvalidateRect(hwnd, nullptr, 1);
}

// The list's own scroll bar shows where its top entry is.
void ShowScrollPlace(HWND hwnd, const ItemList& list) {
  Window* w = Find(hwnd);
  if (!w) return;
  w->vscroll.min = 0;
  // The last place is the one where the final entry fills the bottom row: 12 entries and 5 rows
  // give a maximum of 7. A list that fits has maximum 0.
  w->vscroll.max = std::max(0, static_cast<int>(list.items.size()) - VisibleRows(hwnd));
  w->vscroll.pos = std::min(list.top, w->vscroll.max);
}

// Scrolls just far enough to show the current entry. With 5 rows, top 0 and current 7 the top
// becomes 3, so rows show 3 to 7. Without a selection the top stays, but the scroll bar is still
// brought up to date, as the number of entries may have changed.
void KeepVisible(HWND hwnd, ItemList& list) {
  const int rows = VisibleRows(hwnd);
  if (list.current >= 0) {
    if (list.current < list.top) list.top = list.current;
    if (list.current >= list.top + rows) list.top = list.current - rows + 1;
  }
  ShowScrollPlace(hwnd, list);
}

// Messages both controls answer the same way, by their own numbers. Answers true when
// handled, with the answer in *result.
struct ListMessages {
  // The two tables below fill these fields by position, so a field added or moved here needs the
  // same change in both.
  UINT add, insert, remove, reset, setCur, getCur, getText, getTextLen, count, find, findExact,
      selectString, getData, setData, dir;
  LRESULT err;
};

// List boxes and combo boxes number the same requests differently; the tables let one handler
// serve both.
constexpr ListMessages kListBoxMessages{LB_ADDSTRING,    LB_INSERTSTRING,   LB_DELETESTRING, LB_RESETCONTENT,
                                        LB_SETCURSEL,    LB_GETCURSEL,      LB_GETTEXT,      LB_GETTEXTLEN,
                                        LB_GETCOUNT,     LB_FINDSTRING,     LB_FINDSTRINGEXACT, LB_SELECTSTRING,
                                        LB_GETITEMDATA,  LB_SETITEMDATA,    LB_DIR,          LB_ERR};
constexpr ListMessages kComboMessages{CB_ADDSTRING,   CB_INSERTSTRING,  CB_DELETESTRING, CB_RESETCONTENT,
                                      CB_SETCURSEL,   CB_GETCURSEL,     CB_GETLBTEXT,    CB_GETLBTEXTLEN,
                                      CB_GETCOUNT,    CB_FINDSTRING,    CB_FINDSTRINGEXACT, CB_SELECTSTRING,
                                      CB_GETITEMDATA, CB_SETITEMDATA,   CB_DIR,          CB_ERR};

// Compares msg with the table in an if chain, because the numbers are not constants here and a
// switch cannot take them. selectionChanged tells the caller whether the current index moved,
// which a combo box needs for its text. Nothing here notifies the parent.
bool HandleListMessage(HWND hwnd, ItemList& list, const ListMessages& m, UINT msg, WPARAM wParam,
                       LPARAM lParam, LRESULT* result, bool* selectionChanged) {
  // Read as a signed index whatever the message is; branches whose wParam means something else do
  // not use it.
  const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
  *selectionChanged = false;
  if (msg == m.add) {
    *result = list.Add(TextParam(lParam));
  } else if (msg == m.insert) {
    *result = list.Insert(index, TextParam(lParam));
  } else if (msg == m.remove) {
    // Removing an entry can move the current index, so it is compared before and after.
    int before = list.current;
    *result = list.Remove(index);
    if (*result < 0) *result = m.err;
    *selectionChanged = before != list.current;
  } else if (msg == m.reset) {
    // Clearing bypasses Select, so no "select" line is written for it; the repaint comes at the
    // end.
    list.items.clear();
    *selectionChanged = list.current != -1;
    list.current = -1;
    list.top = 0;
    *result = 0;
  } else if (msg == m.setCur) {
    int before = list.current;
    // -1 takes the selection away. The answer for it is still the error value, because it names no
    // entry.
    if (index == -1 || list.Valid(index)) Select(hwnd, list, index);
    *selectionChanged = before != list.current;
    *result = list.Valid(index) ? index : m.err;
  } else if (msg == m.getCur) {
    *result = list.current;
  } else if (msg == m.getText) {
    *result = list.Valid(index) ? CopyText(list.items[static_cast<std::size_t>(index)].text,
                                           reinterpret_cast<char*>(lParam), static_cast<std::size_t>(-1))
                                : m.err;
  } else if (msg == m.getTextLen) {
    *result = list.Valid(index) ? static_cast<LRESULT>(list.items[static_cast<std::size_t>(index)].text.size()) : m.err;
  } else if (msg == m.count) {
    *result = static_cast<LRESULT>(list.items.size());
  } else if (msg == m.find || msg == m.findExact) {
    // wParam gives the place to search from, not the entry wanted.
    int found = list.Find(index, TextParam(lParam), msg == m.findExact);
    *result = found < 0 ? m.err : found;
  } else if (msg == m.selectString) {
    int found = list.Find(index, TextParam(lParam), false);
    // Without a match the selection stays as it was.
    if (found >= 0) {
      int before = list.current;
      Select(hwnd, list, found);
      *selectionChanged = before != list.current;
    }
    *result = found < 0 ? m.err : found;
  } else if (msg == m.getData) {
    *result = list.Valid(index) ? list.items[static_cast<std::size_t>(index)].data : m.err;
  } else if (msg == m.setData) {
    if (list.Valid(index)) list.items[static_cast<std::size_t>(index)].data = lParam;
    *result = list.Valid(index) ? 0 : m.err;
  } else if (msg == m.dir) {
    // Answers the index of the last entry added, or the error value when that is negative.
    int last = list.AddDirectory(static_cast<UINT>(wParam), TextParam(lParam));
    *result = last < 0 ? m.err : last;
  } else {
    // Left before the repaint below, with *result untouched, so the caller goes on with its own
    // messages.
    return false;
  }
  // Messages that just read leave the window alone. The others repaint, even when they failed.
  if (msg != m.getCur && msg != m.getText && msg != m.getTextLen && msg != m.count && msg != m.find &&
      msg != m.findExact && msg != m.getData)
    InvalidateRect(hwnd, nullptr, 1);
  return true;
}

// Arrow and paging keys move the selection; answers the new index (or the old one).
int MoveByKey(const ItemList& list, WPARAM key, int page) {
  const int n = static_cast<int>(list.items.size());
  if (n == 0) return -1;
  int at = list.current;
  switch (key) {
    case VK_UP: at = at <= 0 ? 0 : at - 1; break;
    case VK_DOWN: at = at < 0 ? 0 : (at + 1 < n ? at + 1 : at); break;
    case VK_PRIOR: at = at - page < 0 ? 0 : at - page; break;
    case VK_NEXT: at = at < 0 ? 0 : (at + page < n ? at + page : n - 1); break;
    case VK_HOME: at = 0; break;
    case VK_END: at = n - 1; break;
    default: break;
  }
  return at;
}

void PaintRows(HWND hwnd, const ItemList& list, HDC hdc) {
  const int rows = VisibleRows(hwnd);
  RECT r;
  GetClientRect(hwnd, &r);
  for (int i = list.top; i < static_cast<int>(list.items.size()) && i < list.top + rows; ++i) {
    // Current entry and flagged entries look the same.
    const bool selected = i == list.current || list.items[static_cast<std::size_t>(i)].selected;
    COLORREF oldText = 0, oldBack = 0;
    if (selected) {
      // The colours in force are saved and put back after the row, since the following rows must
      // keep those set before painting.
      oldText = SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      oldBack = SetBkColor(hdc, GetSysColor(COLOR_HIGHLIGHT));
    }
    TextOut(hdc, 0, (i - list.top) * kCellHeight, list.items[static_cast<std::size_t>(i)].text, -1);
    if (selected) {
      SetTextColor(hdc, oldText);
      SetBkColor(hdc, oldBack);
    }
  }
}

}  // namespace

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  ListData* d = DataOf(w, (w->style & LBS_SORT) != 0);
  ItemList& list = d->list;
  // Without LBS_NOTIFY the parent hears nothing of selection, double clicks or focus.
  const bool notify = (w->style & LBS_NOTIFY) != 0;
  LRESULT result = 0;
  bool changed = false;
  // Shared messages come first. KeepVisible then fits the top entry and the scroll range to the
  // list as it is now.
  if (HandleListMessage(hwnd, list, kListBoxMessages, msg, wParam, lParam, &result, &changed)) {
    KeepVisible(hwnd, list);
    return result;
  }
  switch (msg) {
    case LB_GETTOPINDEX: return list.top;
    case LB_SETTOPINDEX:
      // An index outside the list changes nothing.
      if (!list.Valid(static_cast<int>(wParam))) return LB_ERR;
      list.top = static_cast<int>(wParam);
      ShowScrollPlace(hwnd, list);
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case WM_VSCROLL: {
      // The list's own bar moves the entries shown, not the selection.
      const int rows = VisibleRows(hwnd), last = std::max(0, static_cast<int>(list.items.size()) - rows);
      int top = list.top;
      switch (LOWORD(wParam)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= rows; break;
        case SB_PAGEDOWN: top += rows; break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = last; break;
        case SB_THUMBPOSITION: top = HIWORD(wParam); break;
        default: return 0;
      }
      // Steps above may overshoot and are held here: 12 entries and 5 rows give last 7, so a page
      // down from 4 reaches 9 and becomes 7.
      top = std::clamp(top, 0, last);
      if (top != list.top) {
        list.top = top;
        ShowScrollPlace(hwnd, list);
        InvalidateRect(hwnd, nullptr, 1);
      }
      return 0;
    }
    case LB_SETSEL: {
      // Here the index is in lParam and wParam says on or off, the reverse of most list messages.
      // -1 flags or clears all entries and leaves the current one where it is.
      int index = static_cast<int>(lParam);
      if (index == -1) {
        for (auto& item : list.items) item.selected = wParam != 0;
      } else if (list.Valid(index)) {
        list.items[static_cast<std::size_t>(index)].selected = wParam != 0;
        if (wParam) Select(hwnd, list, index);
      } else {
        return LB_ERR;
      }
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    }
    case LB_GETSEL: {
      int index = static_cast<int>(wParam);
      if (!list.Valid(index)) return LB_ERR;
      // The current entry counts as selected even without a flag.
      return (list.items[static_cast<std::size_t>(index)].selected || index == list.current) ? 1 : 0;
    }
    case LB_GETSELCOUNT: {
      int n = 0;
      // Counts flags alone; a current entry without one is not included.
      for (const auto& item : list.items) n += item.selected ? 1 : 0;
      return n;
    }
    case WM_KEYDOWN: {
      int at = MoveByKey(list, wParam, VisibleRows(hwnd));
      // An unknown key gives back the current index and ends here. Otherwise the list is fully up
      // to date before the parent is told, as its handler may change or destroy the control.
      if (at != list.current && at >= 0) {
        Select(hwnd, list, at);
        KeepVisible(hwnd, list);
        if (notify) NotifyParent(hwnd, LBN_SELCHANGE);
      }
      return 0;
    }
    case WM_CHAR: {
      // A typed character looks for an entry beginning with it, searching from the current one.
      int at = list.Find(list.current, std::string(1, static_cast<char>(wParam)), false);
      if (at >= 0 && at != list.current) {
        Select(hwnd, list, at);
        KeepVisible(hwnd, list);
        if (notify) NotifyParent(hwnd, LBN_SELCHANGE);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd);
      // The focus change may have run code that destroyed the window, and the list with it.
      if (!(w = Find(hwnd))) return 0;
      // Counts rows from the top entry: with top 3, a click in the third row shown gives 5. Clicks
      // below the last entry are dropped next.
      int at = list.top + GET_Y_LPARAM(lParam) / kCellHeight;
      if (!list.Valid(at)) return 0;
      // A click on the current entry sends no LBN_SELCHANGE. On a double click a change is told
      // before LBN_DBLCLK, so the parent knows the entry by then.
      if (at != list.current) {
        Select(hwnd, list, at);
        if (notify) NotifyParent(hwnd, LBN_SELCHANGE);
      }
      if (msg == WM_LBUTTONDBLCLK && notify) NotifyParent(hwnd, LBN_DBLCLK);
      return 0;
    }
    case WM_SETFOCUS:
      if (notify) NotifyParent(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (notify) NotifyParent(hwnd, LBN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      RECT r;
      GetClientRect(hwnd, &r);
      HBRUSH brush = ControlColours(hwnd, hdc, WM_CTLCOLORLISTBOX);
      // Fills the whole client area, rows without entries included, which is why WM_ERASEBKGND has
      // nothing left to do.
      FillRect(hdc, &r, brush ? brush : static_cast<HBRUSH>(COLOR_WINDOW + 1));
      PaintRows(hwnd, list, hdc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

namespace {

// The low two bits hold the combo box kind. Simple and drop-down kinds have text the user can
// change; a drop-down list shows an entry of its list.
bool HasEdit(const Window& w) { return (w.style & 0x03) != CBS_DROPDOWNLIST; }

// Copies the current entry into the window text, or empties it when nothing is selected. It sends
// no notice, so callers decide whether the parent hears of it.
void ShowSelectionText(HWND hwnd, ListData* d) {
  Window* w = Find(hwnd);
  if (!w) return;
  std::string text = d->list.Valid(d->list.current) ? d->list.items[static_cast<std::size_t>(d->list.current)].text : "";
  if (text != w->text) {
    w->text = text;
    TranscriptWindowText(*w);
    InvalidateRect(hwnd, nullptr, 1);
  }
}

void SetDropped(HWND hwnd, ListData* d, bool dropped) {
  if (d->dropped == dropped) return;
  // Told before the list opens, so the program can fill it in the handler. That handler may also
  // destroy the window, hence the new lookup and the fresh d. Closing goes the other way round:
  // the state changes first and CBN_CLOSEUP follows.
  if (dropped) NotifyParent(hwnd, CBN_DROPDOWN);
  Window* w = Find(hwnd);
  if (!w) return;
  d = static_cast<ListData*>(w->control.get());
  d->dropped = dropped;
  if (!dropped) NotifyParent(hwnd, CBN_CLOSEUP);
}

}  // namespace

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  ListData* d = DataOf(w, (w->style & CBS_SORT) != 0);
  ItemList& list = d->list;
  LRESULT result = 0;
  bool changed = false;
  if (HandleListMessage(hwnd, list, kComboMessages, msg, wParam, lParam, &result, &changed)) {
    // CB_SETCURSEL refreshes the text even when the index stays the same, which brings back an
    // entry's text after the user typed over it.
    if (changed || msg == CB_SETCURSEL) ShowSelectionText(hwnd, d);
    return result;
  }
  switch (msg) {
    case WM_SETTEXT: {
      // Without an edit part the text must be that of an entry: an exact match is selected, and
      // anything else is refused with the list unchanged.
      if (!HasEdit(*w)) {
        int at = list.Find(-1, TextParam(lParam), true);
        if (at < 0) return CB_ERR;
        Select(hwnd, list, at);
        ShowSelectionText(hwnd, d);
        return 1;
      }
      return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case kTypeText: {
      if (!HasEdit(*w)) return 0;
      std::string text = TextParam(lParam);
      // Text over the limit is cut, without a notice about it.
      if (text.size() > d->limit) text.resize(d->limit);
      if (text != w->text) {
        // Stored before the two notices, so a handler that reads the text gets the new one.
        w->text = text;
        TranscriptWindowText(*w);
        InvalidateRect(hwnd, nullptr, 1);
        NotifyParent(hwnd, CBN_EDITUPDATE);
        NotifyParent(hwnd, CBN_EDITCHANGE);
      }
      return 1;
    }
    case CB_LIMITTEXT:
      // Text already longer than a new limit stays until the next change.
      d->limit = wParam == 0 ? 30000 : static_cast<std::size_t>(wParam);
      return 1;
    case CB_SHOWDROPDOWN:
      SetDropped(hwnd, d, wParam != 0);
      return 1;
    case CB_GETDROPPEDSTATE:
      return d->dropped ? 1 : 0;
    case CB_GETEDITSEL:
      // No selection is kept for the edit part. The answer covers the whole text, from 0 to its
      // length: "abc" gives 0x00030000.
      return static_cast<LRESULT>((w->text.size() & 0xFFFF) << 16);
    case CB_SETEDITSEL:
      return HasEdit(*w) ? 1 : CB_ERR;
    case WM_KEYDOWN: {
      const bool alt = GetKeyState(VK_MENU) < 0;
      // F4 or Alt with an arrow opens and closes the list; this is tested first so that the arrow
      // does not also move the selection.
      if (wParam == VK_F4 || (alt && (wParam == VK_DOWN || wParam == VK_UP))) {
        SetDropped(hwnd, d, !d->dropped);
        return 0;
      }
      // Paging goes by a fixed 8 entries, independent of the window's height. Home and End are
      // left out below and do not change the selection.
      int at = MoveByKey(list, wParam, 8);
      if (at != list.current && at >= 0 && wParam != VK_HOME && wParam != VK_END) {
        Select(hwnd, list, at);
        ShowSelectionText(hwnd, d);
        NotifyParent(hwnd, CBN_SELCHANGE);
      }
      return 0;
    }
    // With Alt held, keys normally arrive as system keys, so the arrows toggle the list here too.
    case WM_SYSKEYDOWN:
      if (wParam == VK_DOWN || wParam == VK_UP) {
        SetDropped(hwnd, d, !d->dropped);
        return 0;
      }
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_CHAR: {
      if (HasEdit(*w)) {
        // Typing works at the end of the text: code 8 removes the last character and codes from 32
        // up append one. The whole new text then goes through kTypeText, which applies the limit,
        // writes the transcript and notifies in one place. The pointer holds because the call
        // returns before text goes away.
        std::string text = w->text;
        if (wParam == 8) {
          if (!text.empty()) text.pop_back();
        } else if (wParam >= 32) {
          text += static_cast<char>(wParam);
        } else {
          return 0;
        }
        return ComboBoxProc(hwnd, kTypeText, 0, reinterpret_cast<LPARAM>(text.c_str()));
      }
      // With no edit part a character picks an entry by its beginning, as in a list box.
      int at = list.Find(list.current, std::string(1, static_cast<char>(wParam)), false);
      if (at >= 0 && at != list.current) {
        Select(hwnd, list, at);
        ShowSelectionText(hwnd, d);
        NotifyParent(hwnd, CBN_SELCHANGE);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      if ((w = Find(hwnd))) SetDropped(hwnd, static_cast<ListData*>(w->control.get()), !d->dropped);
      return 0;
    case WM_SETFOCUS:
      NotifyParent(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (d->dropped) SetDropped(hwnd, d, false);
      // Closing the list may have told the parent, whose handler can destroy the window, so it is
      // checked before the last notice.
      if (Find(hwnd)) NotifyParent(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      RECT r;
      GetClientRect(hwnd, &r);
      HBRUSH brush = ControlColours(hwnd, hdc, WM_CTLCOLOREDIT);
      // The shown entry's row, and the list below it only while it is dropped down.
      RECT shown{0, 0, r.right, d->dropped ? r.bottom : std::min(r.bottom, kCellHeight)};
      // While the list is closed just the first row is filled, and the area below keeps what was
      // drawn there.
      FillRect(hdc, &shown, brush ? brush : static_cast<HBRUSH>(COLOR_WINDOW + 1));
      if (!w->text.empty()) TextOut(hdc, 0, 0, w->text, -1);
      if (d->dropped) {
        // Painted from a copy that starts at the first entry. Row 0 holds the shown text, so entry
        // i goes to row i + 1: entry 0 stands directly below it.
        ItemList shown = list;
        shown.top = 0;
        for (int i = 0; i < static_cast<int>(shown.items.size()); ++i) {
          const bool selected = i == shown.current;
          if (selected) SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
          TextOut(hdc, 0, (i + 1) * kCellHeight, shown.items[static_cast<std::size_t>(i)].text, -1);
          // Puts the window text colour back, or the entries after the current one would be drawn
          // highlighted too.
          if (selected) SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
        }
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace ql::winsys::detail
