// The windows of the viewer-control previewer: the main window with its menu bar, the viewer
// window under the button bar, the status line at the bottom, and the main window procedure.
#include "core/string_files.h"
#include "platform/winsys/winsys.h"
#include "previewer/button_bar.h"
#include "previewer/preview_menu.h"
#include "previewer/viewer_host.h"
#include "previewer/viewer_host_forms.h"

namespace ql::previewer::viewerhost {

using namespace winsys;

namespace {

constexpr int kMainWidth = 640;
constexpr int kMainHeight = 300;
constexpr std::size_t kMaxCreateCaption = 79;
constexpr int kStatusTextHeight = 16;
constexpr int kStatusCreateHeight = 17;

// True only during the CreateWindow call for the main window. WM_CREATE arrives before that call
// returns the handle, and this flag lets MAINWNDPROC recognise the window.
bool& MakingMainWindow() {
  static bool making = false;
  return making;
}

// The texts share the panel at two thirds of its width. At width 640 the left one runs from 3 to
// 424 and the right one from 426 to 636. Their coordinates are relative to the panel, not to the
// main window.
void LayOutStatusPanel(int width, int height, int textHeight) {
  ViewerHostState& s = State();
  if (!s.statusPanel) return;
  MoveWindow(s.statusPanel, 0, height - kStatusHeight, width, kStatusHeight, 1);
  MoveWindow(s.statusTopLine, 0, 0, width, 1, 1);
  MoveWindow(s.statusLeft, 3, 2, 2 * width / 3 - 5, textHeight, 1);
  MoveWindow(s.statusRight, 2 * width / 3, 2, width / 3 - 3, textHeight, 1);
}

// The text heights given here last only until the LayOut call that follows in
// CreatePreviewWindows, which sets them to 16.
void CreateStatusPanel(HINSTANCE instance, int width, int height) {
  ViewerHostState& s = State();
  s.statusPanel = CreateWindow("static", "", WS_CHILD | WS_VISIBLE | SS_WHITERECT, 0, height - kStatusHeight, width,
                               kStatusHeight, s.mainWindow, 0, instance);
  s.statusTopLine =
      CreateWindow("static", "", WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 0, 0, width, 1, s.statusPanel, 0, instance);
  s.statusLeft = CreateWindow("static", "", WS_CHILD | WS_VISIBLE | SS_LEFT, 3, 2, 2 * width / 3 - 5,
                              kStatusCreateHeight, s.statusPanel, 0, instance);
  s.statusRight = CreateWindow("static", "", WS_CHILD | WS_VISIBLE | SS_RIGHT, 2 * width / 3, 2, width / 3 - 3,
                               kStatusCreateHeight, s.statusPanel, 0, instance);
}

// The viewer gets what the bar and the status line leave: with a height of 250 and a barHeight of
// 30, it is 200 high. Each part is tested because WM_SIZE can arrive before the child windows
// exist.
void LayOut(int width, int height) {
  ViewerHostState& s = State();
  if (s.viewerWindow)
    MoveWindow(s.viewerWindow, 0, s.barHeight, width, height - s.barHeight - kStatusHeight, 1);
  if (HWND bar = ButtonBarWindow()) MoveWindow(bar, 0, 0, width, s.barHeight, 1);
  LayOutStatusPanel(width, height, kStatusTextHeight);
}

// WM_INITMENUPOPUP also comes for the system menu and for nested popups; only popups placed
// directly in the bar match.
bool IsMenuBarPopup(HMENU popup) {
  const HMENU bar = State().menuBar;
  for (int i = 0; i < GetMenuItemCount(bar); ++i)
    if (GetSubMenu(bar, i) == popup) return true;
  return false;
}

void GreyUnavailableItems(HMENU popup) {
  for (int i = 0; i < GetMenuItemCount(popup); ++i) {
    const UINT id = GetMenuItemID(popup, i);
    // Separators, nested popups and the viewer's own items from 5000 up have ids outside this
    // range and keep their state. Id 1153 is tested as command 153.
    if (id < 1000 || id > 1255) continue;
    EnableMenuItem(popup, id, MF_BYCOMMAND | (IsPreviewCommandAvailable(static_cast<int>(id) - 1000) ? MF_ENABLED : MF_GRAYED));
  }
}

}  // namespace

// The order matters: the viewer window needs the main window as parent, the bar host needs the
// main window's handle, and the final layout needs the menu, the bar and the status panel in
// place.
int CreatePreviewWindows(HINSTANCE instance, int show) {
  ViewerHostState& s = State();
  MakingMainWindow() = true;
  const HWND main = CreateWindow(kMainClass, core::StringText(kCaptionText).substr(0, kMaxCreateCaption),
                                 WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, kMainWidth,
                                 kMainHeight, 0, 0, instance);
  MakingMainWindow() = false;
  if (!main) return 0;
  s.mainWindow = main;
  RECT client;
  GetClientRect(main, &client);
  s.viewerWindow =
      CreateWindow(viewer::kViewerClass, "", WS_CHILD, 0, 0, client.right, client.bottom, main, 0, instance);
  if (!s.viewerWindow) {
    // mainWindow is cleared only afterwards, so that MAINWNDPROC still treats the WM_DESTROY as
    // the main window's.
    DestroyWindow(main);
    s.mainWindow = 0;
    return 0;
  }
  s.menuBar = BuildPreviewMenu(main);
  SetMenu(main, s.menuBar);
  // Gives the viewer the same base that DoPreviewCommand uses to pick out the commands it passes
  // on.
  SendMessage(s.viewerWindow, viewer::kSetCommandBase, kFirstViewerCommand, 0);
  SendMessage(s.viewerWindow, viewer::kSetDisplayMode, 2, 0);
  SendMessage(s.viewerWindow, viewer::kSetOptions, 0xE001, 0);

  InstallBarHost();
  CreateButtonBar();
  RefreshButtonBar();

  // Measured again because the menu bar has taken its height from the client area.
  GetClientRect(main, &client);
  CreateStatusPanel(instance, client.right, client.bottom);
  LayOut(client.right, client.bottom);

  ShowWindow(main, show);
  UpdateWindow(main);
  // The viewer window was created without WS_VISIBLE, so it first appears here, already in its
  // final place.
  ShowWindow(s.viewerWindow, show);
  UpdateWindow(s.viewerWindow);
  return 1;
}

LRESULT MAINWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ViewerHostState& s = State();
  // Stored this early so that messages sent before CreateWindow returns already count as the main
  // window's.
  if (msg == WM_CREATE && MakingMainWindow()) s.mainWindow = hwnd;
  // The hidden window shares the class and does nothing of its own.
  if (hwnd != s.mainWindow) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_DESTROY:
      // A parent gets WM_DESTROY before its children are destroyed, so the viewer window can still
      // take this message.
      if (s.documentShown) SendMessage(s.viewerWindow, viewer::kCloseFile, 0, 0);
      s.documentShown = false;
      DestroyButtonBar();
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      // A minimised window has no client area worth laying out, and its caption shrinks to at most
      // 30 characters of the title.
      if (wParam == SIZE_MINIMIZED) {
        UpdatePreviewTitle(false);
      } else {
        UpdatePreviewTitle(true);
        LayOut(LOWORD(lParam), HIWORD(lParam));
      }
      return 0;
    case WM_COMMAND:
      // Menu items and accelerators come with lParam 0, while controls put their window handle
      // there.
      if (lParam == 0) {
        const int id = LOWORD(wParam);
        // Ids below 4000 carry an offset of 1000, so 1186 becomes 186; an id such as 5003 is
        // passed as it is, for the viewer.
        if (DoPreviewCommand(id < 4000 ? id - 1000 : id)) {
          // A command can change what is available, such as 186 after a find.
          RefreshButtonBar();
          return 0;
        }
      }
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_INITMENUPOPUP:
      if (IsMenuBarPopup(static_cast<HMENU>(wParam))) GreyUnavailableItems(static_cast<HMENU>(wParam));
      return 0;
    // The viewer's popup may have changed with the display, so the menu bar is brought into line
    // before the viewer gets the focus.
    case viewer::kDisplayChanged:
      UpdateViewerPopup();
      SetFocus(s.viewerWindow);
      return 0;
    case viewer::kRefresh:
      UpdatePreviewTitle(true);
      RefreshButtonBar();
      SetFocus(s.viewerWindow);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace ql::previewer::viewerhost
