// The stand-in viewer control: the window class "SCCVIEWER59" and the messages of
// previewer/viewer_protocol.h. Each window shows one document a page at a time (as many
// display lines as its client area holds); PgDn, PgUp, Home and End and the commands of its
// own popup (next, previous, first and last page) turn the pages.
#include <map>
#include <string>

#include "core/byte_order.h"
#include "core/code_pages.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/winsys.h"
#include "previewer/standins/standins.h"
#include "previewer/standins/viewer_display.h"
#include "previewer/viewer_protocol.h"

namespace ql::previewer::standins {

using namespace winsys;
using namespace viewer;

namespace {

constexpr char kFindDialog[] = "SccFindDlg";
constexpr int kFindEditId = 101;
constexpr std::size_t kCopyShown = 60;  // characters of a copied text the transcript shows

// The state of one viewer window, from WM_CREATE to WM_DESTROY. The popup is created with the
// first file shown, and its item numbers are commandBase plus the viewer's command.
struct ViewerWindow {
  ViewerDisplay display;
  int commandBase = 5000;
  HMENU popup = 0;
};

// A map keeps references to its entries valid while other windows are added or removed. Handlers
// rely on this, since Find holds its entry while the dialog runs.
std::map<HWND, ViewerWindow>& Windows() {
  static std::map<HWND, ViewerWindow> windows;
  return windows;
}

// Set by LibMain; the find dialog and WEP need the same instance later.
HINSTANCE& ModuleInstance() {
  static HINSTANCE instance = 0;
  return instance;
}

void Record(const std::string& what) { WriteTranscript("viewer " + what); }

int LineHeight(HWND hwnd) {
  HDC hdc = GetDC(hwnd);
  TEXTMETRIC tm;
  GetTextMetrics(hdc, &tm);
  ReleaseDC(hwnd, hdc);
  // The fallback keeps FitPage from dividing by a zero height.
  return tm.tmHeight > 0 ? tm.tmHeight : kCellHeight;
}

void FitPage(HWND hwnd, ViewerWindow& w) {
  RECT r;
  GetClientRect(hwnd, &r);
  // Only whole lines count: 100 pixels at a height of 16 hold 6. A client area lower than one line
  // gives 0, which SetLinesPerPage raises to 1.
  w.display.SetLinesPerPage(r.bottom / LineHeight(hwnd));
}

// Greys the commands that could not move the page, so a document of one page has all four grey. It
// must run after the line count, page size or page has been settled.
void UpdatePopupItems(ViewerWindow& w) {
  if (!w.popup) return;
  const bool first = w.display.Page() == 0;
  const bool last = w.display.Page() == w.display.PageCount() - 1;
  auto set = [&](int command, bool usable) {
    EnableMenuItem(w.popup, static_cast<UINT>(w.commandBase + command), MF_BYCOMMAND | (usable ? MF_ENABLED : MF_GRAYED));
  };
  set(kNextPageCommand, !last);
  set(kLastPageCommand, !last);
  set(kPreviousPageCommand, !first);
  set(kFirstPageCommand, !first);
}

// Runs once per window, and later files reuse the menu. The item numbers are fixed here from
// commandBase, so kSetCommandBase has to come before the first file.
void MakePopup(ViewerWindow& w) {
  if (w.popup) return;
  w.popup = CreatePopupMenu();
  AppendMenu(w.popup, MF_STRING, static_cast<UINT>(w.commandBase + kNextPageCommand), "&Next page\tPgDn");
  AppendMenu(w.popup, MF_STRING, static_cast<UINT>(w.commandBase + kPreviousPageCommand), "&Previous page\tPgUp");
  AppendMenu(w.popup, MF_STRING, static_cast<UINT>(w.commandBase + kFirstPageCommand), "&First page\tHome");
  AppendMenu(w.popup, MF_STRING, static_cast<UINT>(w.commandBase + kLastPageCommand), "&Last page\tEnd");
}

// The page or the match changed: repaint and tell the parent its status texts changed.
void ShowChange(HWND hwnd, ViewerWindow& w) {
  UpdatePopupItems(w);
  InvalidateRect(hwnd, nullptr, 1);
  // Posted rather than sent, so the parent asks for the new status after the current message has
  // been handled.
  PostMessage(GetParent(hwnd), kRefresh, 0, 0);
}

// GoToPage clamps the page, so callers may pass one before the first or past the last. Comparing
// afterwards means PgDn on the last page neither repaints nor notifies the parent.
void TurnPage(HWND hwnd, ViewerWindow& w, int page) {
  if (!w.display.IsOpen()) return;
  const int before = w.display.Page();
  w.display.GoToPage(page);
  if (w.display.Page() != before) ShowChange(hwnd, w);
}

// Takes the command number without the base. The result is 0 for a known command, even if the page
// could not move, and 1 for an unknown one.
int RunViewerCommand(HWND hwnd, ViewerWindow& w, int command) {
  const ViewerDisplay& d = w.display;
  switch (command) {
    case kNextPageCommand: TurnPage(hwnd, w, d.Page() + 1); return 0;
    case kPreviousPageCommand: TurnPage(hwnd, w, d.Page() - 1); return 0;
    case kFirstPageCommand: TurnPage(hwnd, w, 0); return 0;
    case kLastPageCommand: TurnPage(hwnd, w, d.PageCount() - 1); return 0;
    default: return 1;
  }
}

// Moves x on by the drawn width, so that successive pieces of a line join up.
void DrawPiece(HDC hdc, int& x, int y, const std::string& text, bool highlighted) {
  if (text.empty()) return;
  SetTextColor(hdc, GetSysColor(highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  SetBkColor(hdc, GetSysColor(highlighted ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  TextOut(hdc, x, y, text, static_cast<int>(text.size()));
  SIZE extent;
  GetTextExtentPoint(hdc, text, static_cast<int>(text.size()), &extent);
  x += extent.cx;
}

void Paint(HWND hwnd, const ViewerWindow& w) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  const ViewerDisplay& d = w.display;
  const int height = LineHeight(hwnd);
  const auto& lines = d.Lines();
  for (int i = 0; i < d.LinesPerPage(); ++i) {
    const int index = d.TopLine() + i;
    // The last page may have fewer lines than fit.
    if (index >= static_cast<int>(lines.size())) break;
    const std::string& line = lines[static_cast<std::size_t>(index)];
    int x = 0;
    const int y = i * height;
    const FindMatch& m = d.Match();
    if (m.line == index) {
      // Three pieces: a match of 3 characters at column 4 of "the cat sat" draws "the ", then
      // "cat" highlighted, then " sat". The substr calls stay in range because upper-casing works
      // character by character and keeps columns and lengths.
      DrawPiece(hdc, x, y, line.substr(0, m.column), false);
      DrawPiece(hdc, x, y, line.substr(m.column, m.length), true);
      DrawPiece(hdc, x, y, line.substr(m.column + m.length), false);
    } else {
      DrawPiece(hdc, x, y, line, d.AllSelected());
    }
  }
  EndPaint(hwnd, &ps);
}

BOOL FindDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* block = reinterpret_cast<FindBlock*>(lParam);
      // Only WM_INITDIALOG carries the block, so it is kept as a window property for the OK
      // button. The block must outlive the dialog.
      SetProp(dialog, "FindBlock", reinterpret_cast<std::uintptr_t>(block));
      SetDlgItemText(dialog, kFindEditId, FieldText(block->bytes.data(), FindBlock::kTextSize));
      return 1;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        auto* block = reinterpret_cast<FindBlock*>(GetProp(dialog, "FindBlock"));
        // Only OK writes to the caller's block; Cancel leaves the earlier text there, and the next
        // dialog starts with whatever the block holds.
        PutFieldText(block->bytes.data(), FindBlock::kTextSize, GetDlgItemText(dialog, kFindEditId));
        EndDialog(dialog, 1);
        return 1;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

// Registers the template under the name that Find passes to DialogBoxParam, so this has to run
// before the first find. The dialog procedure reaches the text through kFindEditId.
void RegisterFindDialog() {
  DialogTemplate t;
  t.name = kFindDialog;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.x = 30;
  t.y = 30;
  t.cx = 200;
  t.cy = 50;
  t.caption = "Find";
  t.items = {
      {"static", -1, "Find &what:", 6, 8, 44, 8, SS_LEFT},
      {"edit", kFindEditId, "", 52, 6, 140, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
      {"button", IDOK, "OK", 52, 28, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {"button", IDCANCEL, "Cancel", 100, 28, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
  };
  RegisterDialogTemplate(t);
}

// The find text asked for in the viewer's own dialog; 0 when found or cancelled.
LRESULT Find(HWND hwnd, ViewerWindow& w, HWND owner, FindBlock* block) {
  if (!block) return 1;
  // Any result but 1 counts as cancelled and returns 0, so the caller cannot tell it from a
  // successful find.
  if (DialogBoxParam(ModuleInstance(), kFindDialog, owner ? owner : hwnd, FindDialogProc,
                     reinterpret_cast<LPARAM>(block)) != 1)
    return 0;
  const std::string text = FieldText(block->bytes.data(), FindBlock::kTextSize);
  // Starts at the top of the page shown, not at the earlier match, and does not wrap to the
  // beginning. FindFrom has already turned to the page of the match when it returns true.
  const bool found = w.display.FindFrom(text, w.display.TopLine(), 0);
  if (found) {
    Record("found " + QuoteUiText(text) + " line " + std::to_string(w.display.Match().line + 1));
    ShowChange(hwnd, w);
  }
  return found ? 0 : 1;
}

// Repeats the last find without a dialog. When nothing more is found it returns 1 and leaves the
// page, the match and the transcript as they were.
LRESULT FindNext(HWND hwnd, ViewerWindow& w) {
  if (!w.display.FindNext()) return 1;
  Record("found " + QuoteUiText(w.display.FindText()) + " line " + std::to_string(w.display.Match().line + 1));
  ShowChange(hwnd, w);
  return 0;
}

void Copy(HWND hwnd, const ViewerWindow& w) {
  if (!w.display.IsOpen()) return;
  const std::string text = w.display.CopyText();
  if (OpenClipboard(hwnd)) {
    EmptyClipboard();
    SetClipboardText(text);
    CloseClipboard();
  }
  // Recorded even if the clipboard could not be opened. The number is the full length, while the
  // quoted text stops at kCopyShown characters.
  Record("copy " + std::to_string(text.size()) + " " + QuoteUiText(text.substr(0, kCopyShown)));
}

LRESULT ViewFile(HWND hwnd, ViewerWindow& w, const char* path) {
  if (!path) return dosfs::kErrFileNotFound;
  // The path arrives in the ANSI code page and Open takes a DOS path in OEM. Open closes the
  // earlier document first, so after a failure the window has none.
  const int failure = w.display.Open(core::AnsiToOem(path));
  if (failure != 0) return failure;
  // The page size must be set before the popup items are updated, because the page count depends
  // on it.
  FitPage(hwnd, w);
  MakePopup(w);
  UpdatePopupItems(w);
  InvalidateRect(hwnd, nullptr, 1);
  PostMessage(GetParent(hwnd), kDisplayChanged, 0, 0);
  PostMessage(GetParent(hwnd), kRefresh, 0, 0);
  return 0;
}

void FillStatus(const ViewerWindow& w, StatusBlock* block) {
  // The caller puts the block's size in its first 16 bits; a null or smaller block is left
  // untouched, which keeps the writes below within its memory.
  if (!block || core::GetLe16(block->bytes.data()) < StatusBlock::kSize) return;
  const ViewerDisplay& d = w.display;
  // Pages count from 0 inside and from 1 in the text. Without a document both texts are empty,
  // which clears what the caller had.
  const std::string page = d.IsOpen() ? "Page " + std::to_string(d.Page() + 1) + " of " + std::to_string(d.PageCount()) : "";
  PutFieldText(block->bytes.data() + StatusBlock::kPageText, StatusBlock::kTextSize, page);
  PutFieldText(block->bytes.data() + StatusBlock::kKindText, StatusBlock::kTextSize, d.KindText());
}

void FillDisplayState(const ViewerWindow& w, DisplayStateBlock* block) {
  if (!block) return;
  const bool open = w.display.IsOpen();
  // The menu outlives a closed file, but its handle is given out only while a document is open.
  core::PutLe32(block->bytes.data() + DisplayStateBlock::kPopup, open ? w.popup : 0);
  core::PutLe16(block->bytes.data() + DisplayStateBlock::kType, static_cast<std::uint16_t>(w.display.DisplayType()));
  core::PutLe16(block->bytes.data() + DisplayStateBlock::kFlag, 0);
}

LRESULT ViewerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    // The entry must exist before any other message is handled. Messages that arrive before
    // WM_CREATE or after WM_DESTROY find none and go to DefWindowProc.
    Windows()[hwnd] = ViewerWindow{};
    FitPage(hwnd, Windows()[hwnd]);
    return 0;
  }
  auto it = Windows().find(hwnd);
  if (it == Windows().end()) return DefWindowProc(hwnd, msg, wParam, lParam);
  ViewerWindow& w = it->second;
  switch (msg) {
    case kSetCommandBase:
      w.commandBase = static_cast<int>(wParam);
      return 0;
    case kSetDisplayMode:
    // Accepted without effect.
    case kSetOptions:
      return 0;
    case kViewFile:
      return ViewFile(hwnd, w, reinterpret_cast<const char*>(lParam));
    case kCloseFile:
      w.display.Close();
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case kGetStatus:
      FillStatus(w, reinterpret_cast<StatusBlock*>(lParam));
      return 0;
    case kGetDisplayState:
      FillDisplayState(w, reinterpret_cast<DisplayStateBlock*>(lParam));
      return 0;
    case kRunCommand:
      // The parent sends the number of the menu item, so with the base at 5000 a wParam of 5003 is
      // command 3.
      return RunViewerCommand(hwnd, w, static_cast<int>(wParam) - w.commandBase);
    case kCopy:
      Copy(hwnd, w);
      return 0;
    case kFindNext:
      return FindNext(hwnd, w);
    case kPrint:
      Record("print " + std::to_string(w.display.PageCount()) + " pages");
      return 0;
    case kPrintSetup:
      Record("print setup");
      return 0;
    case kSelectAll:
      w.display.SelectAll();
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case kFind:
      return Find(hwnd, w, static_cast<HWND>(wParam), reinterpret_cast<FindBlock*>(lParam));
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_NEXT: return RunViewerCommand(hwnd, w, kNextPageCommand);
        case VK_PRIOR: return RunViewerCommand(hwnd, w, kPreviousPageCommand);
        case VK_HOME: return RunViewerCommand(hwnd, w, kFirstPageCommand);
        case VK_END: return RunViewerCommand(hwnd, w, kLastPageCommand);
        default: return DefWindowProc(hwnd, msg, wParam, lParam);
      }
    case WM_SIZE: {
      const int page = w.display.Page();
      FitPage(hwnd, w);
      if (w.display.Page() != page) UpdatePopupItems(w);
      return 0;
    }
    case WM_PAINT:
      Paint(hwnd, w);
      return 0;
    case WM_DESTROY:
      w.display.Close();
      // The parent can get this handle through kGetDisplayState, so it is checked to be still a
      // menu before it is destroyed.
      if (w.popup && IsMenu(w.popup)) DestroyMenu(w.popup);
      // Comes last, because w refers into this entry.
      Windows().erase(it);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// Runs when the module is loaded. The instance is stored first, and the window class and the find
// dialog are registered before a viewer window can exist.
BOOL LibMain(HINSTANCE instance) {
  ModuleInstance() = instance;
  WNDCLASS wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = ViewerProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = GetStockObject(WHITE_BRUSH);
  wc.lpszClassName = kViewerClass;
  RegisterClass(wc);
  RegisterFindDialog();
  return 1;
}

// Takes back the window class under the instance it was registered with.
int WEP(int) {
  UnregisterClass(kViewerClass, ModuleInstance());
  return 1;
}

}  // namespace

void RegisterViewerStandIn() {
  // Only the entry and exit functions are listed, since everything else is reached through the
  // window class and its messages.
  RegisterModule("SC59VW", {{"LibMain", 0, AsFarProc(&LibMain)}, {"WEP", 0, AsFarProc(&WEP)}});
}

}  // namespace ql::previewer::standins
