// The main and view windows of the previewer: the page buffer, painting with the search word
// highlighted, the keys and the scroll bar, and scrolling through the document.
#include <algorithm>
#include <cstring>

#include "core/collation.h"
#include "previewer/display_lines.h"
#include "previewer/preview_state.h"

namespace ql::previewer {

using namespace winsys;

PreviewState& State() {
  static PreviewState state;
  return state;
}

char* PageLine(int i) { return State().pageBuffer + i * kPageLineSize; }

// Keeps at most 79 characters, so the terminator always fits in the 80-byte line; a longer text is
// cut without notice. The bytes after the terminator keep their old contents, so readers must stop
// at the first zero.
void SetPageLine(int i, const std::string& text) {
  char* line = PageLine(i);
  const std::size_t n = std::min<std::size_t>(text.size(), kPageLineSize - 1);
  std::memcpy(line, text.data(), n);
  line[n] = '\0';
}

void ClearPage() { std::memset(State().pageBuffer, 0, kMaxPageLines * kPageLineSize); }

// The position is clamped first, so the bar never gets one beyond its range. The range is set
// without a redraw and the position with one, which draws the bar once.
void ShowScrollState() {
  PreviewState& s = State();
  if (s.scrollPosition > s.scrollMaximum) s.scrollPosition = s.scrollMaximum;
  SetScrollRange(s.viewWindow, SB_VERT, 0, s.scrollMaximum, 0);
  SetScrollPos(s.viewWindow, SB_VERT, s.scrollPosition, 1);
  WriteTranscript("scroll " + std::to_string(s.viewWindow) + " " + std::to_string(s.scrollPosition) + "/" +
                  std::to_string(s.scrollMaximum));
}

// The length test keeps the comparison from running past the end of the line: at offset 5 of a
// 7-character line a 3-letter word cannot match. An empty word matches nowhere. The offset must
// not lie beyond the line's terminator.
bool WordAt(const char* line, std::size_t at, const std::string& word) {
  return !word.empty() && std::strlen(line + at) >= word.size() &&
         core::CollateCompareNoCaseN(line + at, word.c_str(), word.size()) == 0;
}

bool LineHolds(const char* line, const std::string& word) {
  for (std::size_t i = 0; line[i] != '\0'; ++i)
    if (WordAt(line, i, word)) return true;
  return false;
}

// The new maximum stays in a local until the position has been converted, because the conversion
// needs the old maximum as well.
void RescalePreviewScroll() {
  PreviewState& s = State();
  const std::int16_t newMaximum = ScrollMaximumFor(s.textLength, s.linesPerPage, s.meanLineLength);
  s.scrollPosition = RescaledScrollPosition(s.scrollPosition, s.scrollMaximum, newMaximum);
  s.scrollMaximum = newMaximum;
}

// Feeds the mean line length that the scroll range is computed from. Only a line starting beyond
// the furthest sampled position counts, so rereading earlier text leaves the mean alone: with 400
// sampled, a start at 460 adds a length of 60. After a thumb jump the gap would span many lines,
// so it is not sampled.
void NotePreviewLineLength(const ReaderPosition& start) {
  PreviewState& s = State();
  const std::uint32_t at = static_cast<std::uint32_t>(start.position);
  if (s.thumbJump || at <= s.furthestSampled) return;
  s.meanLineLength = NextMeanLineLength(s.meanLineLength, s.samples, at - s.furthestSampled);
  ++s.samples;
  RescalePreviewScroll();
  s.furthestSampled = at;
}

namespace {

// Reads from wherever the document's reader stands and moves it on. atEnd is overwritten by each
// read, so after a loop it tells about the last line read.
std::string ReadLine(ReaderPosition* start = nullptr) {
  PreviewState& s = State();
  std::string line;
  bool atEnd = false;
  const ReaderPosition begin = ReadLineForward(s.doc, line, nullptr, &atEnd);
  s.atEnd = atEnd;
  if (start) *start = begin;
  return line;
}

void InvalidateView() { InvalidateRect(State().viewWindow, nullptr, 1); }

}  // namespace

// The sign of n gives the direction. 1 and -1 shift the picture by a line, other amounts refill
// the page, and anything larger than a page jumps to the end or start of the text. With 20 lines,
// 21 places the reader at the end and becomes -20, so the last page is read backwards from there.
// Each branch reads on through the page, because a later page down starts where the reader
// stopped.
void ScrollPreviewPage(int n) {
  PreviewState& s = State();
  const int L = s.linesPerPage;
  if (n > L) {
    s.atEnd = false;
    for (int i = 0; i < L; ++i) SetPageLine(i, "");
    s.firstLine = TopLevelPosition(static_cast<std::int32_t>(s.textEnd));
    SetReaderPosition(s.doc, s.firstLine);
    n = -L;
  } else if (n < -L) {
    s.firstLine = TopLevelPosition(static_cast<std::int32_t>(s.textStart));
    SetReaderPosition(s.doc, s.firstLine);
    n = L;
  }

  // The reader stands below the page, so it is put back to the first line and taken through the
  // whole page again to reach the new bottom line.
  if (n == 1) {
    SetReaderPosition(s.doc, s.firstLine);
    std::string line;
    bool atEnd = false;
    ReadLineForward(s.doc, line, &s.firstLine, &atEnd);
    s.atEnd = atEnd;
    for (int i = 0; i < L - 1; ++i) ReadLine();
    ReaderPosition start;
    const std::string bottom = ReadLine(&start);
    NotePreviewLineLength(start);
    if (!bottom.empty()) {
      ScrollWindow(s.viewWindow, 0, -s.lineHeight, nullptr, nullptr);
      // The band runs from the last line to the bottom of the client area, including any strip too
      // low for a whole line. With 20 lines of 16 pixels it starts at 304.
      RECT band{0, (L - 1) * s.lineHeight, 0, 0};
      RECT client;
      GetClientRect(s.viewWindow, &client);
      band.right = client.right;
      band.bottom = client.bottom;
      InvalidateRect(s.viewWindow, &band, 1);
      // Source and target overlap, hence memmove. Painting waits for UpdateWindow at the end, when
      // the buffer already matches the shifted picture.
      std::memmove(PageLine(0), PageLine(1), static_cast<std::size_t>(L - 1) * kPageLineSize);
      SetPageLine(L - 1, bottom);
    }
  } else if (n > 1) {
    // The next page begins where the reader stopped, so whoever moves the reader decides what is
    // shown here; JumpToThumb and the jump to the start rely on that.
    s.firstLine = s.doc.current;
    ClearPage();
    for (int i = 0; i < L; ++i) {
      ReaderPosition start;
      std::string line = ReadLine(&start);
      NotePreviewLineLength(start);
      // A single space stands for an empty line, since PaintView skips lines without characters.
      if (line.empty()) line = " ";
      SetPageLine(i, line);
    }
    InvalidateView();
  } else if (n == -1) {
    ReadLineBackward(s.doc, 1, &s.firstLine);
    const std::string top = ReadLine();
    if (!top.empty()) {
      ScrollWindow(s.viewWindow, 0, s.lineHeight, nullptr, nullptr);
      std::memmove(PageLine(1), PageLine(0), static_cast<std::size_t>(L - 1) * kPageLineSize);
      SetPageLine(0, top);
    }
    // These lines are already on the page; they are read only to bring the reader back below it.
    for (int i = 0; i < L - 1; ++i) ReadLine();
  } else if (n < -1) {
    ClearPage();
    ReadLineBackward(s.doc, -n, &s.firstLine);
    for (int i = 0; i < L; ++i) {
      std::string line = ReadLine();
      if (line.empty()) line = " ";
      SetPageLine(i, line);
    }
    InvalidateView();
  }

  // The subtraction is done in 64 bits, so a first line before textStart gives a negative offset
  // instead of wrapping to a huge one.
  s.scrollPosition = ScrollPositionOf(static_cast<long long>(s.firstLine.position) - s.textStart,
                                      s.textLength, s.scrollMaximum);
  ShowScrollState();
  UpdateWindow(s.viewWindow);
}

namespace {

// A line at a depth other than 0 never counts as the start, whatever its position number.
bool AtTextStart() {
  const PreviewState& s = State();
  return s.firstLine.depth == 0 && static_cast<std::uint32_t>(s.firstLine.position) <= s.textStart;
}

// Paints only the rows touched by the update rectangle, plus one row above it. With 16-pixel lines
// and a rectangle from 40 to 100, rows 1 to 6 are drawn. lineHeight must not be zero.
void PaintView(HWND hwnd) {
  PreviewState& s = State();
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(hdc, GetSysColor(COLOR_WINDOW));
  const int first = std::max(0, ps.rcPaint.top / s.lineHeight - 1);
  const int last = std::min<int>(s.linesPerPage - 1, ps.rcPaint.bottom / s.lineHeight);
  for (int i = first; i <= last; ++i) {
    // Line ends are blanked in a copy, so the page buffer keeps the text as it was read.
    char work[kPageLineSize];
    std::memcpy(work, PageLine(i), kPageLineSize);
    for (char& c : work) if (c == '\n') c = ' ';
    for (char& c : work) if (c == '\r') c = ' ';
    const std::string line(work);
    if (line.empty()) continue;
    const int y = i * s.lineHeight;
    int x = s.charWidth;
    if (!s.highlight || s.searchWord.empty()) {
      TextOut(hdc, x, y, line, static_cast<int>(line.size()));
      continue;
    }
    // Every occurrence of the word in the highlight colours, the rest as usual.
    std::size_t from = 0;
    // Draws one piece and moves x on by its measured width, so pieces join up in a proportional
    // font too. An empty piece draws nothing, and the usual colours are restored after a marked
    // one.
    auto draw = [&](std::size_t begin, std::size_t end, bool marked) {
      if (end <= begin) return;
      const std::string piece = line.substr(begin, end - begin);
      if (marked) {
        SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        SetBkColor(hdc, GetSysColor(COLOR_HIGHLIGHT));
      }
      TextOut(hdc, x, y, piece, static_cast<int>(piece.size()));
      if (marked) {
        WriteTranscript("highlight " + std::to_string(hwnd) + " " + std::to_string(x) + "," +
                        std::to_string(y) + " " + QuoteUiText(piece));
        SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(hdc, GetSysColor(COLOR_WINDOW));
      }
      SIZE extent;
      GetTextExtentPoint(hdc, piece, static_cast<int>(piece.size()), &extent);
      x += extent.cx;
    };
    std::size_t at = 0;
    // In "a cat sat" with the word "cat", this draws "a " plain and "cat" marked, and the call
    // after the loop draws " sat". The scan resumes behind a match, so matches never overlap.
    while (at < line.size()) {
      if (WordAt(line.c_str(), at, s.searchWord)) {
        draw(from, at, false);
        draw(at, at + s.searchWord.size(), true);
        at += s.searchWord.size();
        from = at;
      } else {
        ++at;
      }
    }
    draw(from, line.size(), false);
  }
  EndPaint(hwnd, &ps);
}

// The message is posted, so the running key handler finishes first. MAINWNDPROC answers it by
// ending the message loop; RunPreview destroys the windows afterwards.
void CloseProgram() { PostMessage(State().mainWindow, WM_DESTROY, 0, 0); }

void HandleKey(WPARAM key) {
  PreviewState& s = State();
  switch (key) {
    case VK_ESCAPE:
    case VK_F7:
      CloseProgram();
      return;
    case VK_PRIOR:
      if (!AtTextStart()) ScrollPreviewPage(-s.linesPerPage);
      break;
    case VK_NEXT:
      if (!s.atEnd) ScrollPreviewPage(s.linesPerPage);
      // Cleared only after the scroll, so the page read after a thumb jump is still kept out of
      // the line length samples.
      s.thumbJump = false;
      break;
    case VK_UP:
      if (!AtTextStart()) ScrollPreviewPage(-1);
      break;
    case VK_DOWN:
      if (!s.atEnd) ScrollPreviewPage(1);
      break;
    default:
      return;
  }
  UpdateWindow(s.viewWindow);
}

// Sent rather than posted: the scroll is complete when this returns. The key-up value carries
// repeat count 1 with the previous-state and release bits set.
void SendKey(UINT vk) {
  const HWND view = State().viewWindow;
  SendMessage(view, WM_KEYDOWN, vk, 1);
  SendMessage(view, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
}

void SendCommand(int command) { SendMessage(State().mainWindow, WM_COMMAND, static_cast<WPARAM>(command), 0); }

// Turns the thumb position into whole percent and then into a text offset. With a maximum of 50,
// thumb 20 is 40 percent, and a text of 10000 bytes starting at 100 gives 4100. The first line
// then moves line by line towards it, so it rests on a line start. Both ends of the bar use the
// top and end commands instead.
void JumpToThumb(int p) {
  PreviewState& s = State();
  if (p <= 0) return SendCommand(kTopCommand);
  if (p >= s.scrollMaximum) return SendCommand(kEndCommand);
  s.thumbJump = true;
  const long long percent = static_cast<long long>(p) * 100 / std::max<int>(1, s.scrollMaximum);
  long long target = s.textStart + static_cast<long long>(s.textLength) * percent / 100;
  target = std::clamp<long long>(target, s.textStart, s.textEnd);
  if (s.firstLine.position > target) {
    while (s.firstLine.position > target && !AtTextStart()) {
      const std::int32_t before = s.firstLine.position;
      ReadLineBackward(s.doc, 1, &s.firstLine);
      // A read that makes no progress ends the walk, which could otherwise loop forever.
      if (s.firstLine.position >= before) break;
    }
  } else if (s.firstLine.position < target) {
    s.atEnd = false;
    std::string line;
    while (s.firstLine.position < target && !s.atEnd) {
      bool atEnd = false;
      const std::int32_t before = s.doc.current.position;
      ReadLineForward(s.doc, line, &s.firstLine, &atEnd);
      s.atEnd = atEnd;
      if (line.empty() || s.doc.current.position <= before) break;
    }
  }
  // The page-down key fills the page from the reader's position and is ignored while atEnd is set,
  // so both are prepared before it is sent.
  SetReaderPosition(s.doc, s.firstLine);
  s.atEnd = false;
  SendKey(VK_NEXT);
}

// The line count comes first because the scroll maximum depends on it. A client height of 425
// gives a view of 400 and, with 16-pixel lines, 25 lines; the bar starts at 401, leaving one pixel
// row between them.
void SizeMainWindow(int width, int height) {
  PreviewState& s = State();
  const int viewHeight = height - kFindBarHeight;
  s.linesPerPage = ClampLinesPerPage(viewHeight / std::max<int>(1, s.lineHeight));
  MoveWindow(s.viewWindow, 0, 0, width, viewHeight, 1);
  const std::int16_t newMaximum = ScrollMaximumFor(s.textLength, s.linesPerPage, s.meanLineLength);
  s.scrollPosition = RescaledScrollPosition(s.scrollPosition, s.scrollMaximum, newMaximum);
  s.scrollMaximum = newMaximum;
  ShowScrollState();
  MoveWindow(s.findBar, 0, height - (kFindBarHeight - 1), width, kFindBarHeight - 1, 1);
}

}  // namespace

// Serves both the main and the view window, told apart by handle. While a window is being created
// its handle is not yet in the state, so its messages match neither.
LRESULT MAINWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  PreviewState& s = State();
  const bool isView = hwnd == s.viewWindow && hwnd != 0;
  const bool isMain = hwnd == s.mainWindow && hwnd != 0;
  switch (msg) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      // Sizes that arrive while the windows are being made wait for the first real one.
      if (isMain && s.viewWindow && s.findBar && (wParam == SIZE_MAXIMIZED || wParam == SIZE_RESTORED))
        SizeMainWindow(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_GETMINMAXINFO:
      if (isMain) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = 545;
        // Leaves room for the caption, both horizontal frames, the find bar and two lines of text.
        info->ptMinTrackSize.y = GetSystemMetrics(SM_CYCAPTION) + 2 * s.lineHeight +
                                 2 * GetSystemMetrics(SM_CYFRAME) + kFindBarHeight;
        return 0;
      }
      break;
    case WM_ACTIVATEAPP:
      if (s.viewWindow) {
        InvalidateRect(s.viewWindow, nullptr, 1);
        UpdateWindow(s.viewWindow);
      }
      break;
    case WM_PAINT:
      if (isView && s.pageBuffer) {
        PaintView(hwnd);
        return 0;
      }
      break;
    case WM_KEYDOWN:
      if ((isView || isMain) && s.documentOpen) {
        HandleKey(wParam);
        return 0;
      }
      break;
    case WM_COMMAND: {
      const WORD notification = HIWORD(wParam);
      // 0 marks a menu item or button click and 1 an accelerator; other control notifications go
      // to the default procedure.
      if (notification != 0 && notification != 1) break;
      const WORD command = LOWORD(wParam);
      if (command >= kFindCommand && command <= kCloseCommand) {
        SendMessage(s.findBar, WM_COMMAND, wParam, lParam);
      } else if (command == kTopCommand) {
        // One line more than a page makes ScrollPreviewPage jump to the start; the end command
        // does the same with the opposite sign.
        ScrollPreviewPage(-s.linesPerPage - 1);
      } else if (command == kEndCommand) {
        s.atEnd = false;
        ScrollPreviewPage(s.linesPerPage + 1);
      }
      return 0;
    }
    case WM_VSCROLL:
      if (!isView) break;
      // Scroll bar actions become keys and commands, so HandleKey's checks for the start and end
      // of the text apply to them too. Thumb tracking is not handled, so the text moves only when
      // the thumb is released.
      switch (LOWORD(wParam)) {
        case SB_LINEUP: SendKey(VK_UP); return 0;
        case SB_LINEDOWN: SendKey(VK_DOWN); return 0;
        case SB_PAGEUP: SendKey(VK_PRIOR); return 0;
        case SB_PAGEDOWN: SendKey(VK_NEXT); return 0;
        case SB_TOP: SendCommand(kTopCommand); return 0;
        case SB_BOTTOM: SendCommand(kEndCommand); return 0;
        case SB_THUMBPOSITION: JumpToThumb(HIWORD(wParam)); return 0;
        default: break;
      }
      break;
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace ql::previewer
