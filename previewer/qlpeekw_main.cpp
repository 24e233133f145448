// qlpeekw: shows one document read-only with a search word highlighted.
//
//   qlpeekw CONTROLFILE
//
// The control file names the search expression and the document (control_file.cpp). Runs
// headless under a UI script like every Windows program of the system.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/collation.h"
#include "core/fatal_error.h"
#include "core/flavour.h"
#include "core/guarded_allocator.h"
#include "core/string_files.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/host_paths.h"
#include "previewer/open_preview.h"
#include "previewer/preview_state.h"

namespace ql::previewer {

using namespace winsys;

namespace {

constexpr char kMainClass[] = "QLPreviewClass";
constexpr char kBarClass[] = "QLPreviewSubClass";
constexpr char kAccelerators[] = "QLPeekw_Accel";
constexpr int kCaptionText = 4001;
constexpr int kLabelText = 4007;
constexpr int kButtonTexts[3] = {4004, 4005, 4006};
constexpr DWORD kEditStyle = 0x88;  // automatic horizontal scroll, no border

// One structure serves both registrations; only the procedure, background and name change between
// them. The main and view windows share the first class, which is why MAINWNDPROC has to tell them
// apart.
void RegisterClasses(HINSTANCE instance) {
  WNDCLASS wc;
  wc.style = 0;
  wc.hInstance = instance;
  wc.hIcon = LoadIcon(instance, "QuilsysIcon");
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.lpfnWndProc = MAINWNDPROC;
  wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kMainClass;
  RegisterClass(wc);
  wc.lpfnWndProc = SUBWNDPROC;
  wc.hbrBackground = GetStockObject(LTGRAY_BRUSH);
  wc.lpszClassName = kBarClass;
  RegisterClass(wc);
}

void RegisterAcceleratorTable() {
  RegisterAccelerators(kAccelerators, {
      {FVIRTKEY | FALT, 'S', kFindCommand},
      {FVIRTKEY | FALT, 'N', kNextCommand},
      {FVIRTKEY | FALT, 'C', kCloseCommand},
      {FVIRTKEY | FCONTROL, VK_HOME, kTopCommand},
      {FVIRTKEY | FCONTROL, VK_END, kEndCommand},
  });
}

// Needs the main window to exist. The edit field and label are subclassed last, and their former
// procedures are kept in the state for the replacements to use.
void CreateFindBar(HINSTANCE instance, int width, int clientHeight) {
  PreviewState& s = State();
  s.findBar = CreateWindow(kBarClass, "", WS_CHILD | WS_VISIBLE, 0, clientHeight - kFindBarHeight, width,
                           kFindBarHeight, s.mainWindow, 0, instance);
  const HWND bar = s.findBar;
  RECT r;
  GetClientRect(bar, &r);
  const int barWidth = r.right;
  s.barLine = CreateWindow("borshade", "", WS_CHILD | WS_VISIBLE | 2, 0, 0, barWidth, 2, bar, 0, instance);
  s.barBox = CreateWindow("borshade", "", WS_CHILD | WS_VISIBLE | 1, 5, 3, 320, 20, bar, 0, instance);
  s.label = CreateWindow("static", "", WS_CHILD | WS_VISIBLE, 7, 5, 120, 16, bar, kSearchLabelId, instance);
  s.edit = CreateWindow("edit", "", WS_CHILD | WS_VISIBLE | kEditStyle, 128, 5, 195, 16, bar, kSearchEditId,
                        instance);
  // The third button is placed from the right edge: in a bar 700 wide it starts at 635 and, being
  // 60 wide, leaves 5 free. Command ids follow the index, so the order of kButtonTexts must match
  // kFindCommand, kNextCommand and kCloseCommand.
  const int xs[3] = {340, 410, barWidth - 65};
  for (int i = 0; i < 3; ++i)
    s.buttons[i] = CreateWindow("button", core::StringText(kButtonTexts[i]), WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                                xs[i], 3, 60, 20, bar, static_cast<HMENU>(kFindCommand + i), instance);
  s.oldEditProc = SubclassWindow(s.edit, NEWEDITCTLPROC);
  s.oldLabelProc = SubclassWindow(s.label, NEWSTATICCTLPROC);
}

// 0 to run the message loop, kEndAfterFailure to end at once (no document), -1 when the
// window failed.
constexpr int kEndAfterFailure = 1;
// The order matters. The string files come first because failure texts are read from them, and the
// document is opened before any window, so a failure shows only its box. The font is measured
// before the view's line count is worked out, and that count is needed for the scroll range.
int InitialisePreview(HINSTANCE instance, const std::string& commandLine, int show) {
  PreviewState& s = State();
  s.instance = instance;
  s.searchWord.clear();
  s.textStart = s.textEnd = 0;

  const std::string dir = ExecutableDirectory();
  core::OpenStringFiles(dir + "/quilsys.ctx", dir + "/qlpeek.ctx");

  // Allocated before the windows exist, since painting the view reads from it.
  s.pageBuffer = static_cast<char*>(core::AllocNear(kMaxPageLines * kPageLineSize));
  ClearPage();

  // A result other than 0 is the number of the string that explains the failure.
  const int failure = OpenPreviewDocument(commandLine, &s.searchWord, s.doc);
  if (failure != 0) {
    ShowErrorBox(core::StringText(failure));
    return kEndAfterFailure;
  }
  s.documentOpen = true;
  s.textStart = s.doc.textStart;
  s.textEnd = s.doc.textEnd;
  s.firstLine = s.doc.current;

  const SIZE screen = ScreenSize();
  s.mainWindow = CreateWindow(kMainClass, core::StringText(kCaptionText), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                              10, 50, screen.cx - 20, screen.cy - 50, 0, 0, instance);
  if (!s.mainWindow) return -1;

  HDC hdc = GetDC(s.mainWindow);
  TEXTMETRIC tm;
  GetTextMetrics(hdc, &tm);
  ReleaseDC(s.mainWindow, hdc);
  s.charWidth = static_cast<std::int16_t>(tm.tmAveCharWidth);
  // At least 1, because line counts are found by dividing by it.
  s.lineHeight = static_cast<std::int16_t>(std::max(1, tm.tmHeight + tm.tmExternalLeading));

  RECT client;
  GetClientRect(s.mainWindow, &client);
  s.viewWindow = CreateWindow(kMainClass, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, client.right,
                              client.bottom - kFindBarHeight, s.mainWindow, 0, instance);
  RECT view;
  GetClientRect(s.viewWindow, &view);
  // Five pixels are held back: a view 405 high with 16-pixel lines holds 25 lines.
  s.linesPerPage = ClampLinesPerPage((view.bottom - 5) / s.lineHeight);

  s.textLength = s.textEnd - s.textStart;
  // An empty document counts as one byte long, so the scroll arithmetic never receives a length of
  // zero.
  if (s.textLength == 0) s.textLength = 1;
  // No line has been sampled yet, so the mean length is passed as 0; NotePreviewLineLength refines
  // the range as pages are read.
  s.scrollMaximum = ScrollMaximumFor(s.textLength, s.linesPerPage, 0);
  s.scrollPosition = 0;
  ShowScrollState();

  CreateFindBar(instance, client.right, client.bottom);

  SetWindowText(s.label, core::StringText(kLabelText));
  ShowWindow(s.mainWindow, show);
  UpdateWindow(s.mainWindow);
  UpdateWindow(s.findBar);
  SetWindowText(s.edit, s.searchWord);
  // The second button, which repeats the search, is of use only when there is a word to look for.
  EnableWindow(s.buttons[1], !s.searchWord.empty());
  RegisterAcceleratorTable();
  s.accelerators = LoadAccelerators(instance, kAccelerators);
  return 0;
}

// Runs the program from class registration to clean-up. A failed document open skips the message
// loop but still passes through the clean-up below.
int RunPreview(HINSTANCE instance, HINSTANCE previous, const std::string& commandLine, int show) {
  PreviewState& s = State();
  RegisterBwccModule();
  // LoadLibrary reports errors as values below 32, so only higher ones are module handles.
  if (HINSTANCE bwcc = LoadLibrary("BWCC.DLL"); bwcc >= 32) {
    if (FARPROC entry = GetProcAddress(bwcc, std::uint16_t{11})) reinterpret_cast<unsigned (*)()>(entry)();
  }
  // A previous instance would already have registered the classes.
  if (!previous) RegisterClasses(instance);
  // The previewer reads no sort.lst: its text compares use the first collation order.
  core::SelectCollation(1);

  const int init = InitialisePreview(instance, commandLine, show);
  if (init < 0) return 0;

  // The box told the user why there is nothing to show; the exit code says it too.
  int code = init == kEndAfterFailure ? kEndAfterFailure : 0;
  if (init == 0 && s.documentOpen) {
    // The page buffer is still blank here. This posted page-down is handled once the loop runs,
    // and fills the first page from the reader's starting position.
    PostMessage(s.viewWindow, WM_KEYDOWN, VK_NEXT, 1);
    PostMessage(s.viewWindow, WM_KEYUP, VK_NEXT, static_cast<LPARAM>(0xC0000001u));
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) {
      // Accelerators are tried before normal dispatch, so Alt+S or Ctrl+End reaches the main
      // window as a command even while the edit field has the focus.
      if (!TranslateAccelerator(s.mainWindow, s.accelerators, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
    // GetMessage returns 0 for the quit message, whose wParam holds the exit code given to
    // PostQuitMessage.
    code = static_cast<int>(msg.wParam);
  }

  if (s.documentOpen) CloseDocumentFile(s.doc);
  // Cleared before the windows go, so a late key message cannot scroll a closed document. The page
  // buffer is freed only after the main window and its children are destroyed, because painting
  // reads it.
  s.documentOpen = false;
  core::CloseStringFiles();
  if (s.mainWindow && IsWindow(s.mainWindow)) DestroyWindow(s.mainWindow);
  if (s.pageBuffer) core::FreeNear(s.pageBuffer);
  s.pageBuffer = nullptr;
  return code;
}

}  // namespace

// Has no owner window, so it can appear before the main window exists.
void ShowErrorBox(const std::string& text) { MessageBox(0, text, "ERROR", MB_OK | MB_ICONSTOP); }

int PreviewMain(HINSTANCE instance, HINSTANCE previous, const std::string& commandLine, int show) {
  return core::RunWithRecoveryPoint(
      [&] { return RunPreview(instance, previous, commandLine, show); });
}

}  // namespace ql::previewer

int main(int argc, char** argv) {
  // Only the first argument is looked at. Without one the text is empty, and the run goes on to
  // OpenPreviewDocument with an empty command line.
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "/?") {
    std::fputs("usage: qlpeekw CONTROLFILE\n"
               "  Shows the document that the control file (\"!expression!path\") names, with the\n"
               "  search word highlighted. Runs headless from the UI script QL_UI_SCRIPT and\n"
               "  writes what it shows to QL_UI_TRANSCRIPT. Exit code 0, 1 after a failure box,\n"
               "  3 when the UI script left a question unanswered, 144 after a fatal error.\n",
               stdout);
    return 0;
  }
  ql::core::SetFlavour(ql::core::BuildKind::Windows);
  // The command line arrives from the host in UTF-8; inside, names are OEM text.
  std::string why;
  // A name that cannot be converted ends the program with code 1 and a message on stderr, before
  // any window or string file is opened.
  const std::optional<std::string> oem = ql::dosfs::Utf8ToOem(first, &why);
  if (!oem) {
    std::fprintf(stderr, "qlpeekw: %s: %s\n", argv[1], why.c_str());
    return 1;
  }
  const std::string argument = *oem;
  return ql::previewer::PreviewMain(ql::winsys::GetProgramInstance(), 0, argument, ql::winsys::SW_SHOWNORMAL);
}
