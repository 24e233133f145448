// The viewer-control previewer: shows one document through the viewer control with a menu
// bar, a button bar and a status line, and can close and hand the document back to the
// client. One instance per process.
#pragma once

#include <string>

#include "platform/winsys/types.h"
#include "previewer/viewer_command_line.h"
#include "previewer/viewer_protocol.h"

namespace ql::previewer::viewerhost {

inline constexpr char kMainClass[] = "QLPreview";
inline constexpr char kAccelerators[] = "QLViewerAccel";
inline constexpr int kStatusHeight = 20;
inline constexpr int kCaptionText = 4050;
inline constexpr int kHandBackCommand = 86;
inline constexpr int kFirstViewerCommand = 5000;

struct ViewerHostState {
  winsys::HINSTANCE instance = 0;
  winsys::HWND mainWindow = 0;
  winsys::HWND viewerWindow = 0;
  winsys::HWND hiddenWindow = 0;
  winsys::HMENU menuBar = 0;
  winsys::HMENU viewerPopup = 0;  // the viewer's popup inserted at menu position 3
  winsys::HWND statusPanel = 0;
  winsys::HWND statusTopLine = 0;
  winsys::HWND statusLeft = 0;
  winsys::HWND statusRight = 0;
  int barHeight = 0;
  winsys::HBRUSH barBrush = 0;
  PreviewCommandLine arguments;
  bool handBack = false;
  bool documentShown = false;
  viewer::FindBlock findBlock;
  int currentCommand = 0;
};

ViewerHostState& State();

// Clears the find block and presets its options.
void ResetFindBlock();

// 1 when the windows were made, 0 when the main or the viewer window could not be.
int CreatePreviewWindows(winsys::HINSTANCE instance, int show);
// 1 when the command was handled.
int DoPreviewCommand(int command);
bool IsPreviewCommandAvailable(int command);
// full: caption with the title and the status texts; else (minimised) the title alone.
void UpdatePreviewTitle(bool full);
void UpdateViewerPopup();

winsys::LRESULT MAINWNDPROC(winsys::HWND hwnd, winsys::UINT msg, winsys::WPARAM wParam, winsys::LPARAM lParam);
winsys::BOOL ABOUTDLGPROC(winsys::HWND dialog, winsys::UINT msg, winsys::WPARAM wParam, winsys::LPARAM lParam);
void RegisterAboutDialog();

// The main routine: the exit code.
int PreviewMain(winsys::HINSTANCE instance, winsys::HINSTANCE previous, const std::string& commandLine, int show);

}  // namespace ql::previewer::viewerhost
