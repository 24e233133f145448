// The find bar at the bottom of the previewer: a label, the search word's edit field and the
// buttons Find, Next and Close; the search through the document and its modal edit.
#include <string>

#include "core/string_files.h"
#include "previewer/control_file.h"
#include "previewer/display_lines.h"
#include "previewer/preview_state.h"

namespace ql::previewer {

using namespace winsys;

namespace {

constexpr int kSearchingText = 2257;
constexpr int kNotFoundText = 4003;
constexpr int kLabelText = 4007;
constexpr std::size_t kMaxLabel = 200;
constexpr int kWaitTimer = 1;
constexpr UINT kTimerInterval = 100;

void SetLabel(int id) {
  std::string text = core::StringText(id);
  if (text.size() > kMaxLabel) text.resize(kMaxLabel);
  SetWindowText(State().label, text);
}

void EnableButtons(bool find, bool next, bool close) {
  const PreviewState& s = State();
  EnableWindow(s.buttons[0], find);
  EnableWindow(s.buttons[1], next);
  EnableWindow(s.buttons[2], close);
}

}  // namespace

// Only the line and the Close button follow the width: at 640, Close spans 575 to 635, leaving 5
// pixels at the right edge.
void LayOutFindBar(int width) {
  PreviewState& s = State();
  MoveWindow(s.barLine, 0, 0, width, 2, 1);
  MoveWindow(s.barBox, 5, 3, 320, 20, 1);
  MoveWindow(s.label, 7, 5, 120, 16, 1);
  MoveWindow(s.edit, 128, 5, 195, 16, 1);
  MoveWindow(s.buttons[0], 340, 3, 60, 20, 1);
  MoveWindow(s.buttons[1], 410, 3, 60, 20, 1);
  MoveWindow(s.buttons[2], width - 65, 3, 60, 20, 1);
}

// Polls for the main window's WM_TIMER messages and counts those of its own timer, so other posted
// messages stay queued meanwhile. 1000 ms gives 10 ticks; anything under 100 gives none and
// returns without waiting.
void WaitPreviewTicks(int milliseconds) {
  const HWND main = State().mainWindow;
  SetTimer(main, kWaitTimer, kTimerInterval);
  int ticks = milliseconds / static_cast<int>(kTimerInterval);
  MSG msg;
  while (ticks > 0) {
    if (!PeekMessage(&msg, main, WM_TIMER, WM_TIMER, PM_REMOVE)) continue;
    DispatchMessage(&msg);
    if (msg.wParam == kWaitTimer) --ticks;
  }
  KillTimer(main, kWaitTimer);
}

// Runs its own message loop until NEWEDITCTLPROC stores a result in editResult. On cancel or quit
// it answers 0, leaves the buffer as it was and puts that text back into the field.
int EditPreviewSearchWord(std::string& buffer) {
  PreviewState& s = State();
  s.editResult = 0;
  // Must be set before SetFocus, because NEWEDITCTLPROC swallows WM_SETFOCUS while it is false.
  s.editing = true;
  SetFocus(s.edit);
  SendMessage(s.edit, EM_SETSEL, 0, 20);
  MSG msg;
  while (s.editResult == 0) {
    if (!GetMessage(&msg, 0, 0, 0)) {
      // The run is ending: leave the quit message for the main loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  const bool accepted = s.editResult == kEditAccepted;
  if (accepted) {
    buffer = GetWindowText(s.edit);
    if (buffer.size() > kSearchWordSize - 1) buffer.resize(kSearchWordSize - 1);
  }
  SetWindowText(s.edit, buffer);
  SetFocus(s.mainWindow);
  s.editing = false;
  return accepted ? 1 : 0;
}

// With next 0 the user edits the word first and the visible page is tried before the text;
// otherwise the stored word is sought from the reader's current place.
void FindInPreview(int next) {
  PreviewState& s = State();
  // The edit loop dispatches messages of all windows, so the buttons stay disabled until the end
  // to keep a click from starting a second search inside this one.
  EnableButtons(false, false, false);
  const HMENU system = GetSystemMenu(s.mainWindow, 0);
  EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);

  std::string copy = s.searchWord;
  if (next == 0) {
    if (EditPreviewSearchWord(copy)) s.searchWord = copy;
    else copy.clear();
  }

  bool onPage = false;
  bool found = false;
  if (!copy.empty()) {
    SetLabel(kSearchingText);
    if (next == 0) {
      // A hit on the visible page needs only a repaint; the reader and firstLine stay where they
      // are.
      for (int i = 0; i < s.linesPerPage && !onPage; ++i) onPage = LineHolds(PageLine(i), copy);
      if (onPage) InvalidateRect(s.viewWindow, nullptr, 1);
    }
    if (!onPage) {
      const ReaderPosition savedFirst = s.firstLine;
      const ReaderPosition savedReader = s.doc.current;
      bool moved = false;
      // Find starts at the top of the page; Next after its end.
      if (next == 0) {
        SetReaderPosition(s.doc, s.firstLine);
        moved = true;
      }
      std::string line;
      // If the page already reached the end of the text, atEnd is set and no line is read.
      while (!found && !s.atEnd) {
        // Moves along with the search, so that on a hit it already names the found line.
        s.firstLine = s.doc.current;
        bool atEnd = false;
        const ReaderPosition start = ReadLineForward(s.doc, line, nullptr, &atEnd);
        s.atEnd = atEnd;
        moved = true;
        if (line.empty()) break;
        NotePreviewLineLength(start);
        if (LineHolds(line.c_str(), copy)) {
          found = true;
          SetReaderPosition(s.doc, start);
          // The reader stands at the found line again, so the page can be read from it.
          s.atEnd = false;
        }
      }
      if (!found) {
        // A Next that read nothing leaves moved false, and atEnd then stays set.
        if (moved) {
          SetReaderPosition(s.doc, savedReader);
          s.atEnd = false;
        }
        s.firstLine = savedFirst;
        SetLabel(kNotFoundText);
        MessageBeep(0);
        WaitPreviewTicks(1000);
      }
    }
    s.highlight = onPage || found;
    SetLabel(kLabelText);
  }

  EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
  EnableButtons(true, !copy.empty(), true);

  if (onPage) return;
  if (found) {
    // Posted, so the view window gets the key only after this function has returned. The key-up
    // value holds repeat count 1 plus bits 30 and 31, which mark a key that was down and is now
    // released.
    PostMessage(s.viewWindow, WM_KEYDOWN, VK_NEXT, 1);
    PostMessage(s.viewWindow, WM_KEYUP, VK_NEXT, static_cast<LPARAM>(0xC0000001u));
  } else if (next == 0) {
    // A Find that was cancelled or failed empties the stored word; a failed Next keeps it.
    s.searchWord.clear();
  }
}

LRESULT SUBWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  PreviewState& s = State();
  switch (msg) {
    case WM_SIZE:
      // Sizes that arrive while the Close button's handle is still null are passed over.
      if (s.buttons[2] && (wParam == SIZE_MAXIMIZED || wParam == SIZE_RESTORED)) {
        LayOutFindBar(LOWORD(lParam));
        SetLabel(kLabelText);
        SetWindowText(s.edit, s.searchWord);
      }
      return 0;
    case WM_COMMAND: {
      const WORD notification = HIWORD(wParam);
      // Buttons send 0 for a click and accelerators send 1; other notifications, such as those of
      // the edit field, go to DefWindowProc.
      if (notification != 0 && notification != 1) break;
      switch (LOWORD(wParam)) {
        case kFindCommand: FindInPreview(0); return 0;
        case kNextCommand: FindInPreview(1); return 0;
        case kCloseCommand: PostMessage(s.mainWindow, WM_DESTROY, 0, 0); return 0;
        default: break;
      }
      break;
    }
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT NEWEDITCTLPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  PreviewState& s = State();
  if (msg == WM_SETFOCUS && !s.editing) return 0;
  if (msg == WM_KEYDOWN) {
    // Only records the outcome; the loop in EditPreviewSearchWord sees it once this message has
    // been dispatched.
    if (wParam == VK_RETURN || wParam == VK_F7) s.editResult = kEditAccepted;
    else if (wParam == VK_ESCAPE) s.editResult = kEditCancelled;
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return CallWindowProc(s.oldEditProc, hwnd, msg, wParam, lParam);
}

LRESULT NEWSTATICCTLPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return CallWindowProc(State().oldLabelProc, hwnd, msg, wParam, lParam);
}

}  // namespace ql::previewer
