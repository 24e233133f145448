// The bar: its classes, the buttons it holds for each bar kind, their availability, and the
// commands a click sends on.
#include "previewer/button_bar.h"

#include <cstdlib>
#include <string>

#include "core/program_state.h"
#include "platform/winsys/winsys.h"
#include "previewer/button_bar_state.h"

namespace ql::previewer {

using namespace winsys;
using bar::State;

namespace bar {

BarState& State() {
  // Built on the first call and shared by the bar and button procedures, so both work on the same
  // list, font and drag position.
  static BarState state;
  return state;
}

int CurrentCommand() { return State().host.currentCommand ? State().host.currentCommand() : 0; }
bool Customising() { return CurrentCommand() == kCustomiseCommand; }

int PositionOf(HWND button) {
  const auto& entries = State().entries;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].window == button) return static_cast<int>(i);
  return -1;
}

BarButtonEntry* EntryOf(HWND button) {
  const int i = PositionOf(button);
  // The pointer leads into the vector, so adding or removing a button can make it invalid.
  return i < 0 ? nullptr : &State().entries[static_cast<std::size_t>(i)];
}

}  // namespace bar

namespace {

constexpr int kButtonsSetting = 2;
constexpr int kButtonStyleSetting = 3;
constexpr std::size_t kButtonsSettingSize = 1024;
constexpr unsigned kButtonFrame = 0x8D;  // outline, double bevel, raised

struct KindList {
  int kind;
  std::vector<int> commands;
};
// Commands in display order. LoadBarButtons adds 1000 to turn them into menu ids, and a kind
// without a row, such as 1 or 6, gets no buttons.
const std::vector<KindList>& KindLists() {
  static const std::vector<KindList> lists = {
      {0, {145, 153, 87, 161, 89, 156, 86}},
      {2, {16, 145, 93, 83}},
      {3, {16, 85, 84, 156, 86}},
      {4, {16, 85, 84, 175, 174, 93, 156, 86}},
      {5, {16, 85, 84, 94, 156, 86}},
      {7, {16, 153, 145, 146, 147, 148, 155}},
      {8, {16, 63, 183, 86, 156}},
      {9, {16, 63}},
      {10, {86, 96, 170, 153, 186, 144}},
  };
  return lists;
}

int ReadBarSetting(int number, char* buffer, int size) {
  const BarHost& host = State().host;
  return host.readSetting ? host.readSetting(number, buffer, size) : 0;
}

// The user's own list for kind 0: numbers from the first 3 characters of each item.
std::vector<int> UserButtons() {
  std::string value(kButtonsSettingSize, '\0');
  if (ReadBarSetting(kButtonsSetting, value.data(), static_cast<int>(value.size())) <= 0) return {};
  // The reader has to leave a zero byte in the buffer; the list ends at the first one.
  value.resize(value.find('\0'));
  std::vector<int> commands;
  std::size_t at = 0;
  while (at <= value.size()) {
    std::size_t comma = value.find(',', at);
    if (comma == std::string::npos) comma = value.size();
    const std::string item = value.substr(at, comma - at);
    const int command = std::atoi(item.substr(0, 3).c_str());
    const BarHost& host = State().host;
    const bool allowed = !host.isCommandAllowed || host.isCommandAllowed(command);
    // Text without a number gives 0 from atoi, so 0 counts only when the item is exactly "0".
    // "145,,87" gives 145 and 87, as the empty item drops out.
    if ((command != 0 || item == "0") && allowed) commands.push_back(command);
    at = comma + 1;
  }
  return commands;
}

bool RegisterBarClasses() {
  WNDCLASS wc;
  // A fast second press comes as WM_LBUTTONDBLCLK, which the button procedure leaves to the
  // default, so a double click sends the command once.
  wc.style = CS_DBLCLKS;
  wc.hInstance = GetProgramInstance();
  wc.hIcon = LoadIcon(wc.hInstance, "QuilsysIcon");
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = GetStockObject(WHITE_BRUSH);
  wc.lpfnWndProc = BTNBARPROC;
  wc.lpszClassName = bar::kBarClass;
  if (!RegisterClass(wc)) return false;
  // The same structure is registered twice, so the style, icon, cursor and background set above
  // hold for the buttons too. The result speaks for the bar class alone.
  wc.lpfnWndProc = BTNBARBUTTONPROC;
  wc.cbWndExtra = 2;
  wc.lpszClassName = bar::kButtonClass;
  RegisterClass(wc);
  return true;
}

int MainClientWidth() {
  RECT r;
  GetClientRect(State().host.mainWindow, &r);
  return r.right;
}

void PlaceButton(std::size_t position) {
  const BarButtonEntry& e = State().entries[position];
  // Row 0 stays free for the bar's outline, and the bar is 2 pixels higher than its buttons, which
  // leaves a row below them as well.
  MoveWindow(e.window, static_cast<int>(position) * kBarButtonWidth, 1, kBarButtonWidth, State().buttonHeight, 1);
}

bool IsClipboardCommand(int command) { return command >= 169 && command <= 171; }
bool IsEditingCommand(int command) {
  return command == 145 || command == 146 || command == 147 || command == 163;
}
bool IsInactiveState(int state) { return (state >= -7 && state <= -4) || state == -9; }

bool IsButtonAvailable(int command) {
  const int state = core::CurrentProgramState();
  // Stands before the check for inactive states, so the clipboard buttons stay enabled while an
  // editing command runs, whatever the state.
  if (IsClipboardCommand(command) && IsEditingCommand(bar::CurrentCommand())) return true;
  if (IsInactiveState(state)) return false;
  // Command 16 is refused only in a text window of type 1, and a previewer has none.
  if (command == 16) return true;
  const BarHost& host = State().host;
  return host.isCommandAvailable ? host.isCommandAvailable(command) : true;
}

}  // namespace

// Must run before CreateButtonBar, which takes the main window from it. A callback left empty is
// replaced by a default where it would be called.
void SetBarHost(const BarHost& host) { State().host = host; }

int BarKindForState() {
  const int state = core::CurrentProgramState();
  const int command = bar::CurrentCommand();
  // -1 means that no bar shows. Command 162 gives it in every state, command 87 in states other
  // than -6 and 16; with 87 in state 16 the switch below gives kind 0.
  if (command == 162 || (command == 87 && state != -6 && state != 16)) return -1;
  switch (state) {
    case 16: case 38: case -4: case -5: case -6: case -7: case -9: return 0;
    case 41: return -1;
    case kPreviewerProgramState: return 10;
    default: return 7;
  }
}

int ButtonBarStyle() {
  // Room for one digit and the closing zero. A missing setting or a character outside '0' to '2'
  // gives style 2.
  char value[2] = {};
  if (ReadBarSetting(kButtonStyleSetting, value, sizeof value) > 0 && value[0] >= '0' && value[0] <= '2')
    return value[0] - '0';
  return 2;
}

int ButtonBarHeight(int style) {
  switch (style) {
    case 0: return 20;
    case 1: return 26;
    default: return 36;
  }
}

std::vector<int> LoadBarButtons(int kind) {
  std::vector<int> commands;
  // Kind 0 falls back to the built-in list when the user's list is missing or none of its items
  // passes the filter. Command 145 comes back as menu id 1145.
  if (kind == 0) commands = UserButtons();
  if (commands.empty())
    for (const KindList& list : KindLists())
      if (list.kind == kind) commands = list.commands;
  std::vector<int> menuIds;
  for (int command : commands) menuIds.push_back(1000 + command);
  return menuIds;
}

void CreateButtonBar() {
  bar::BarState& s = State();
  if (!s.registeredClasses) s.registeredClasses = RegisterBarClasses();
  const int kind = BarKindForState();
  if (s.window && IsWindow(s.window)) {
    if (s.kind == kind) return;
    DestroyButtonBar();
    // DestroyButtonBar has unregistered the classes and set the kind to -1, so both are set again
    // from here on.
    if (!s.registeredClasses) s.registeredClasses = RegisterBarClasses();
  }
  s.kind = kind;
  s.style = ButtonBarStyle();
  s.buttonHeight = ButtonBarHeight(s.style);
  s.window = CreateWindow(bar::kBarClass, "", WS_CHILD | WS_VISIBLE | kFrameOutline, 0, 0, MainClientWidth(),
                          s.buttonHeight + 2, s.host.mainWindow, kBarWindowId, GetProgramInstance());
  const std::vector<int> menuIds = LoadBarButtons(kind);
  for (std::size_t i = 0; i < menuIds.size(); ++i) AddBarButton(static_cast<int>(i), menuIds[i]);
}

void AddBarButton(int position, int menuId) {
  bar::BarState& s = State();
  if (!s.window) return;
  if (position < 0) position = 0;
  // A position past the end appends, which is how a button dropped on the empty part of the bar
  // becomes the last one.
  if (position > static_cast<int>(s.entries.size())) position = static_cast<int>(s.entries.size());
  BarButtonEntry entry;
  entry.menuId = menuId;
  s.entries.insert(s.entries.begin() + position, entry);
  for (std::size_t i = static_cast<std::size_t>(position) + 1; i < s.entries.size(); ++i) PlaceButton(i);
  const HWND button = CreateWindow(bar::kButtonClass, "", WS_CHILD | WS_VISIBLE | kButtonFrame,
                                   position * kBarButtonWidth, 1, kBarButtonWidth, s.buttonHeight, s.window,
                                   static_cast<HMENU>(menuId), GetProgramInstance());
  s.entries[static_cast<std::size_t>(position)].window = button;
  ShowWindow(button, SW_SHOW);
  if (bar::Customising() && s.host.markBarButtonCommand) s.host.markBarButtonCommand(menuId - 1000, 1);
}

void RemoveBarButton(int position) {
  bar::BarState& s = State();
  if (position < 0 || position >= static_cast<int>(s.entries.size())) return;
  const BarButtonEntry gone = s.entries[static_cast<std::size_t>(position)];
  // Erased before the window is destroyed, so messages sent during DestroyWindow find no entry.
  // The copy in gone keeps the handle and menu id for the steps below.
  s.entries.erase(s.entries.begin() + position);
  DestroyWindow(gone.window);
  for (std::size_t i = static_cast<std::size_t>(position); i < s.entries.size(); ++i) PlaceButton(i);
  if (bar::Customising() && s.host.markBarButtonCommand) s.host.markBarButtonCommand(gone.menuId - 1000, 0);
}

void DestroyButtonBar() {
  bar::BarState& s = State();
  for (const BarButtonEntry& e : s.entries)
    if (IsWindow(e.window)) DestroyWindow(e.window);
  s.entries.clear();
  if (s.window && IsWindow(s.window)) DestroyWindow(s.window);
  s.window = 0;
  s.kind = -1;
  if (s.labelFont) DeleteObject(s.labelFont);
  s.labelFont = 0;
  // Windows refuses to unregister a class while one of its windows exists, so this has to follow
  // the DestroyWindow calls.
  if (s.registeredClasses) {
    UnregisterClass(bar::kButtonClass, GetProgramInstance());
    UnregisterClass(bar::kBarClass, GetProgramInstance());
    s.registeredClasses = false;
  }
}

int RefreshButtonBar() {
  bar::BarState& s = State();
  if (core::CurrentProgramState() == -8 || !s.window || !IsWindow(s.window)) return 0;
  const int kind = BarKindForState();
  if (kind == -1) {
    // Hidden and not destroyed: the buttons stay, and a later refresh with the same kind shows
    // them again.
    ShowWindow(s.window, SW_HIDE);
    return static_cast<int>(s.entries.size());
  }
  ShowWindow(s.window, SW_SHOW);
  // A changed kind replaces s.window, so the size is read after this step.
  if (kind != s.kind) CreateButtonBar();
  RECT r;
  GetClientRect(s.window, &r);
  if (r.right != MainClientWidth()) MoveWindow(s.window, 0, 0, MainClientWidth(), s.buttonHeight + 2, 1);
  for (BarButtonEntry& e : s.entries) {
    // Menu ids 1000 to 1255 stand for commands 0 to 255; buttons outside that range keep their
    // state.
    if (e.menuId < 1000 || e.menuId > 1255) continue;
    // Goes through the button procedure, which repaints only when the state changes.
    SendMessage(e.window, kBarSetState, IsButtonAvailable(e.menuId - 1000) ? kButtonUp : kButtonDisabled, 0);
  }
  return static_cast<int>(s.entries.size());
}

HWND ButtonBarWindow() { return State().window; }
const std::vector<BarButtonEntry>& BarButtons() { return State().entries; }

LRESULT BTNBARPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      RECT r;
      GetClientRect(hwnd, &r);
      DrawBarFrame(hdc, r, static_cast<unsigned>(GetWindowLong(hwnd, GWL_STYLE)) & 0xFFFF);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // A click has notification code 0 and the button's handle in lParam. It goes to the main
      // window with lParam 0, as a menu choice would. In the previewer state an id above 1255 is
      // dropped here and still counts as handled.
      if (HIWORD(wParam) == 0 && id >= 1000 && lParam != 0) {
        // In the client's own states commands of the bar go to its frame window as well.
        if (core::CurrentProgramState() != kPreviewerProgramState || id <= 1255)
          SendMessage(State().host.mainWindow, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
        return 0;
      }
      // Other notifications go to the parent as if the bar itself had sent them: the bar's id and
      // handle replace the sender's, and the code stays.
      SendMessage(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(kBarWindowId, HIWORD(wParam)), static_cast<LPARAM>(hwnd));
      return 0;
    }
    case kBarGetState:
    case kBarSetState:
      // lParam names the button by its menu id, and the first match answers. Without a match the
      // result is 0.
      for (const BarButtonEntry& e : State().entries)
        if (e.menuId == static_cast<int>(lParam)) return SendMessage(e.window, msg, wParam, 0);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace ql::previewer
