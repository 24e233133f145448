// The button bar under the menu bar: one button per menu command (menu id 1000 + command)
// with a bitmap and a label from the command's menu string, enabled or grey as the command is
// available, sending the menu command to the main window when clicked. Which buttons a bar
// holds follows from the program state (the bar kind); while the current command is 108
// (customisation) buttons can be dragged to other places or off the bar.
//
// The bar is a child window (id 512) of class "QuilsysBBarClass"; each button a child of the
// bar, of class "QuilsysBBarBtnClass", whose id is its menu id. The low bits of their window
// styles are frame flags (DrawBarFrame). Both answer 1026 (get the state; to the bar, lParam
// names the button's menu id) and 1027 (set the state to wParam and repaint when it changed).
#pragma once

#include <vector>

#include "platform/winsys/gdi.h"
#include "platform/winsys/types.h"
#include "platform/winsys/winuser.h"

namespace ql::previewer {

inline constexpr int kBarWindowId = 512;
inline constexpr int kBarButtonWidth = 80;
inline constexpr winsys::UINT kBarGetState = winsys::WM_USER + 2;
inline constexpr winsys::UINT kBarSetState = winsys::WM_USER + 3;
inline constexpr int kCustomiseCommand = 108;
inline constexpr int kPreviewerProgramState = 156;

// Button states.
inline constexpr int kButtonDisabled = 0;
inline constexpr int kButtonUp = 1;
inline constexpr int kButtonPressed = 2;

// Frame flags.
inline constexpr unsigned kFrameOutline = 0x01;
inline constexpr unsigned kFrameDoubleBevel = 0x04;
inline constexpr unsigned kFrameSharedBrush = 0x10 | 0x20;
inline constexpr unsigned kFramePressed = 0x40;
inline constexpr unsigned kFrameRaised = 0x80;
inline constexpr unsigned kFrameBlue = 0x200;

// What the bar asks of the program that shows it.
struct BarHost {
  winsys::HWND mainWindow = 0;
  int (*currentCommand)() = nullptr;
  bool (*isCommandAvailable)(int command) = nullptr;
  // The settings form: ButtonStyle (3) and Buttons (2); 0 when it answers nothing.
  int (*readSetting)(int number, char* buffer, int size) = nullptr;
  bool (*isCommandAllowed)(int command) = nullptr;
  void (*markBarButtonCommand)(int command, int added) = nullptr;
  winsys::HBRUSH sharedBrush = 0;  // the fill of frame flags 0x10 and 0x20
};
void SetBarHost(const BarHost& host);

struct BarButtonEntry {
  int menuId = 0;
  winsys::HWND window = 0;
  int state = kButtonDisabled;
};

// The bar kind of the current program state and command; -1 for no bar.
int BarKindForState();
// The button style (0 text, 1 bitmap, 2 bitmap and label) and its height in pixels.
int ButtonBarStyle();
int ButtonBarHeight(int style);
// The menu ids of a kind's buttons.
std::vector<int> LoadBarButtons(int kind);

void CreateButtonBar();
void AddBarButton(int position, int menuId);
void RemoveBarButton(int position);
void DestroyButtonBar();
// Brings the bar and its buttons up to date; the number of buttons.
int RefreshButtonBar();

winsys::HWND ButtonBarWindow();
const std::vector<BarButtonEntry>& BarButtons();

// Draws a bar or button frame in `rect` with the flags above.
void DrawBarFrame(winsys::HDC hdc, const winsys::RECT& rect, unsigned flags);
// A label as a button shows it: the part after '|', single '&' dropped, "&&" one '&'.
std::string ButtonLabelText(const std::string& menuString);

// The window procedures.
winsys::LRESULT BTNBARPROC(winsys::HWND hwnd, winsys::UINT msg, winsys::WPARAM wParam, winsys::LPARAM lParam);
winsys::LRESULT BTNBARBUTTONPROC(winsys::HWND hwnd, winsys::UINT msg, winsys::WPARAM wParam,
                                 winsys::LPARAM lParam);

}  // namespace ql::previewer
