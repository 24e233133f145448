// The start and end of the viewer-control previewer: the string files, the viewer library,
// the command line, the windows, the document handed to the viewer, the message loop and, at
// the end, the hand-back of the document to the client.
#include <string>

#include "core/code_pages.h"
#include "core/fatal_error.h"
#include "core/file_handle_list.h"
#include "core/program_state.h"
#include "core/string_files.h"
#include "platform/winsys/host_paths.h"
#include "platform/winsys/winsys.h"
#include "previewer/button_bar.h"
#include "previewer/viewer_host.h"
#include "previewer/viewer_host_forms.h"
#include "previewer/viewer_library.h"

namespace ql::previewer::viewerhost {

using namespace winsys;

namespace {

constexpr int kCannotLoadText = 514;
constexpr int kBadCommandLineText = 4056;
constexpr int kReservationsGivenBack = 10;
// LoadLibrary reports failure as a number below 32, so a test against 0 would not be enough.
constexpr HINSTANCE kFirstValidHandle = 32;
constexpr COLORREF kBarGrey = RGB(192, 192, 192);
// The ordinals of the client's interface library.
constexpr std::uint16_t kMayHandBack = 16;
// Called only after the entry at ordinal 16 has answered 0 for the token.
constexpr std::uint16_t kPrepareHandBack = 51;
constexpr std::uint16_t kHandBackDocument = 13;
// Exit code after a box that ended the run (a command line refused, no viewer window).
constexpr int kFailedStart = 1;

// The bitmaps the bar's buttons show: enabled (1000 + command) and grey (2000 + command).
constexpr int kBarCommands[] = {86, 96, 144, 153, 170, 186};
constexpr int kBitmapWidth = 54;
constexpr int kBitmapHeight = 18;

// The hidden window and the main window share this class, and MAINWNDPROC tells them apart by
// handle.
bool RegisterMainClass(HINSTANCE instance) {
  WNDCLASS wc;
  wc.lpfnWndProc = MAINWNDPROC;
  wc.hInstance = instance;
  wc.hIcon = LoadIcon(instance, "QuilsysIcon");
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = GetStockObject(WHITE_BRUSH);
  wc.lpszClassName = kMainClass;
  return RegisterClass(wc) != 0;
}

// Command 86, for example, has bitmaps 1086 and 2086. The accelerators carry menu ids, so Ctrl+R
// and Ctrl+O both send 1086, which MAINWNDPROC turns into command 86.
void RegisterResources() {
  for (int command : kBarCommands) {
    RegisterBitmap(1000 + command, kBitmapWidth, kBitmapHeight);
    RegisterBitmap(2000 + command, kBitmapWidth, kBitmapHeight);
  }
  RegisterAccelerators(kAccelerators, {
      {FVIRTKEY | FCONTROL, 'R', 1086},
      {FVIRTKEY | FCONTROL, 'O', 1086},
      {FVIRTKEY | FCONTROL, 'S', 1153},
      {FVIRTKEY | FCONTROL, 'N', 1186},
      {FVIRTKEY | FCONTROL, VK_INSERT, 1170},
  });
  RegisterAboutDialog();
}

// Table and index files give their places in the file-handle list to the viewer's own files.
void GiveBackReservations() {
  // Runs before the viewer library is loaded and again after it has been freed, both times only
  // when this run loads the library itself.
  for (int i = 0; i < kReservationsGivenBack; ++i) core::TouchFileHandle(-core::kReservation);
}

bool PreloadsPreviewer() {
  // Only the first character counts, so "10" also turns preloading on; a missing file or key reads
  // as empty and leaves it off.
  return GetPrivateProfileString("General", "PreloadPreviewer", "", "rurorera.ini").substr(0, 1) == "1";
}

// Nothing is called unless all three entries are found. The token is put to the first; only an
// answer of 0 leads to the preparation and then to the hand-back by document number. The library
// is freed on either outcome.
void HandBackDocument() {
  const ViewerHostState& s = State();
  const HINSTANCE library = LoadLibrary("VEVUV.DLL");
  if (library < kFirstValidHandle) return;
  auto mayHandBack = reinterpret_cast<int (*)(const char*)>(GetProcAddress(library, kMayHandBack));
  auto prepare = reinterpret_cast<int (*)()>(GetProcAddress(library, kPrepareHandBack));
  auto handBack = reinterpret_cast<int (*)(std::int32_t, int, int, int, int)>(GetProcAddress(library, kHandBackDocument));
  if (mayHandBack && prepare && handBack && mayHandBack(s.arguments.token.c_str()) == 0) {
    prepare();
    handBack(s.arguments.number, 0, 0, 0, 1);
  }
  FreeLibrary(library);
}

int RunViewerPreview(HINSTANCE instance, HINSTANCE previous, const std::string& commandLine, int show) {
  ViewerHostState& s = State();
  // The state lives in a static object, so values from an earlier run must be cleared before
  // anything is stored in it.
  s = ViewerHostState{};
  s.instance = instance;
  core::SetProgramState(kPreviewerProgramState);
  if (!previous && !RegisterMainClass(instance)) return 0;
  RegisterResources();
  // Made while mainWindow is still 0 and never shown; MAINWNDPROC leaves its messages to
  // DefWindowProc.
  s.hiddenWindow = CreateWindow(kMainClass, "", WS_OVERLAPPED, 1000, 1000, 10, 10, 0, 0, instance);
  ResetFindBlock();

  const std::string dir = ExecutableDirectory();
  core::OpenStringFiles(dir + "/quilsys.ctx", dir + "/qlpeek.ctx");

  HINSTANCE library = 0;
  if (!PreloadsPreviewer()) {
    GiveBackReservations();
    // A result of 0 does not end the run here. It ends at CreatePreviewWindows if the viewer
    // window can't be made.
    library = LoadViewerLibrary();
  }
  // For the ways out before a document is given to the viewer. The brush is tested because a
  // refused command line gets here before it exists.
  auto endWithout = [&](int code) {
    if (library) FreeLibrary(library);
    core::CloseStringFiles();
    if (s.barBrush) DeleteObject(s.barBrush);
    DestroyWindow(s.hiddenWindow);
    return code;
  };

  // The string files must be open by now, since the text of the box comes from them.
  if (ParsePreviewCommandLine(commandLine, &s.arguments) != 0) {
    MessageBox(0, core::StringText(kBadCommandLineText), "Error", MB_OK);
    return endWithout(kFailedStart);
  }

  // At this point the main window and the brush are still 0. CreatePreviewWindows installs the
  // host again when both exist.
  InstallBarHost();
  s.barHeight = ButtonBarHeight(ButtonBarStyle()) + 2;
  s.barBrush = CreateSolidBrush(kBarGrey);
  if (!CreatePreviewWindows(instance, show)) return endWithout(kFailedStart);

  const LRESULT refused = SendMessage(s.viewerWindow, viewer::kViewFile, 0,
                                      reinterpret_cast<LPARAM>(s.arguments.path.c_str()));
  if (refused != 0) {
    // The message is put together before the string files are closed, because StringText reads
    // from them.
    const std::string text = core::StringText(kCannotLoadText) + " " + s.arguments.path + ": " + std::to_string(refused);
    core::CloseStringFiles();
    if (library) FreeLibrary(library);
    core::FatalError(core::kFatalWithText, text);
  }
  // Set only once the viewer has accepted the file, since it makes WM_DESTROY send kCloseFile.
  s.documentShown = true;
  UpdatePreviewTitle(true);

  const HACCEL accelerators = LoadAccelerators(instance, kAccelerators);
  MSG msg;
  // Ends when WM_DESTROY of the main window has posted the quit message. An accelerator is turned
  // into WM_COMMAND for the main window and must not be dispatched a second time.
  while (GetMessage(&msg, 0, 0, 0)) {
    if (!TranslateAccelerator(s.mainWindow, accelerators, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }

  // The viewer's code has to stay loaded until its window is gone, hence not before the loop has
  // ended.
  if (library) {
    FreeLibrary(library);
    GiveBackReservations();
  }
  core::CloseStringFiles();
  DeleteObject(s.barBrush);
  if (s.handBack) HandBackDocument();
  DestroyWindow(s.hiddenWindow);
  core::CurrentFileHandleList().entries.clear();
  return 0;
}

}  // namespace

ViewerHostState& State() {
  static ViewerHostState state;
  return state;
}

// The run is wrapped in a recovery point, and its result becomes the exit code.
int PreviewMain(HINSTANCE instance, HINSTANCE previous, const std::string& commandLine, int show) {
  return core::RunWithRecoveryPoint([&] { return RunViewerPreview(instance, previous, commandLine, show); });
}

}  // namespace ql::previewer::viewerhost
