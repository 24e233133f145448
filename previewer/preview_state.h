// The state of the running previewer: one instance per process.
#pragma once

#include <cstdint>
#include <string>

#include "platform/winsys/winsys.h"
#include "previewer/preview_document.h"
#include "previewer/scroll_arithmetic.h"

namespace ql::previewer {

inline constexpr int kPageLineSize = 80;
inline constexpr int kFindBarHeight = 25;

// Commands of the find bar and the accelerators.
inline constexpr int kFindCommand = 200;
inline constexpr int kNextCommand = 201;
inline constexpr int kCloseCommand = 202;
inline constexpr int kTopCommand = 203;
inline constexpr int kEndCommand = 204;
// Ids of the find bar's edit field and label, so that a UI script can name them.
inline constexpr int kSearchEditId = 210;
inline constexpr int kSearchLabelId = 211;

inline constexpr int kEditAccepted = 134;
inline constexpr int kEditCancelled = 27;

struct PreviewState {
  winsys::HINSTANCE instance = 0;
  winsys::HWND mainWindow = 0;
  winsys::HWND viewWindow = 0;
  winsys::HWND findBar = 0;
  winsys::HWND barLine = 0;
  winsys::HWND barBox = 0;
  winsys::HWND label = 0;
  winsys::HWND edit = 0;
  winsys::HWND buttons[3] = {0, 0, 0};
  winsys::WNDPROC oldEditProc;
  winsys::WNDPROC oldLabelProc;
  winsys::HACCEL accelerators = 0;

  char* pageBuffer = nullptr;  // PreviewPageBuffer: 100 lines of 80 bytes
  std::int16_t linesPerPage = 1;
  std::int16_t charWidth = 8;
  std::int16_t lineHeight = 16;
  std::string searchWord;      // PreviewSearchWord, at most 19 characters
  bool highlight = false;
  ReaderPosition firstLine;
  bool atEnd = false;
  PreviewDocument doc;
  bool documentOpen = false;
  std::uint32_t textStart = 0;
  std::uint32_t textEnd = 0;
  std::uint32_t textLength = 1;
  std::int16_t scrollMaximum = 0;
  std::int16_t scrollPosition = 0;
  std::int16_t meanLineLength = 0;
  std::int32_t samples = 0;
  std::uint32_t furthestSampled = 0;
  bool thumbJump = false;
  std::int16_t editResult = 0;
  bool editing = false;
};

PreviewState& State();

// Page lines.
char* PageLine(int i);
void SetPageLine(int i, const std::string& text);
void ClearPage();

// Sets the view's scroll bar to the state's range and position (and notes it in the transcript).
void ShowScrollState();

// Window procedures and routines of the program.
winsys::LRESULT MAINWNDPROC(winsys::HWND hwnd, winsys::UINT msg, winsys::WPARAM wParam, winsys::LPARAM lParam);
winsys::LRESULT SUBWNDPROC(winsys::HWND hwnd, winsys::UINT msg, winsys::WPARAM wParam, winsys::LPARAM lParam);
winsys::LRESULT NEWEDITCTLPROC(winsys::HWND hwnd, winsys::UINT msg, winsys::WPARAM wParam, winsys::LPARAM lParam);
winsys::LRESULT NEWSTATICCTLPROC(winsys::HWND hwnd, winsys::UINT msg, winsys::WPARAM wParam, winsys::LPARAM lParam);
void ScrollPreviewPage(int n);
void NotePreviewLineLength(const ReaderPosition& start);
void RescalePreviewScroll();
void FindInPreview(int next);
int EditPreviewSearchWord(std::string& buffer);
void ShowErrorBox(const std::string& text);
void WaitPreviewTicks(int milliseconds);
void LayOutFindBar(int width);
// True when `word` occurs in `line` at `at`, compared without regard to case.
bool WordAt(const char* line, std::size_t at, const std::string& word);
bool LineHolds(const char* line, const std::string& word);

// The main routine: the exit code.
int PreviewMain(winsys::HINSTANCE instance, winsys::HINSTANCE previous, const std::string& commandLine,
                int show);

// The in-process stand-in for the custom-control library (entry ordinal 11).
void RegisterBwccModule();

}  // namespace ql::previewer
