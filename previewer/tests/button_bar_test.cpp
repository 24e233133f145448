// The button bar in a window of its own: which buttons a program state gets, what they show,
// which clicks send a command, and dragging buttons in customisation.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/program_state.h"
#include "core/string_files.h"
#include "platform/winsys/tests/test_support.h"
#include "platform/winsys/winsys.h"
#include "previewer/button_bar.h"

namespace ql::previewer {
namespace {

using namespace winsys;

std::vector<int> g_commands;   // WM_COMMAND ids the main window received
std::set<int> g_unavailable;   // commands the host says are not available
int g_currentCommand = 0;
std::string g_buttonsSetting;
std::vector<std::pair<int, int>> g_marks;

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && lParam == 0) g_commands.push_back(LOWORD(wParam));
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

int ReadSetting(int number, char* buffer, int size) {
  if (number != 2 || g_buttonsSetting.empty()) return 0;
  const std::string value = g_buttonsSetting.substr(0, static_cast<std::size_t>(size - 1));
  value.copy(buffer, value.size());
  buffer[value.size()] = '\0';
  return static_cast<int>(value.size());
}

class ButtonBarTest : public winsys::testing::WinsysTest {
 protected:
  void SetUp() override {
    WinsysTest::SetUp();
    g_commands.clear();
    g_unavailable.clear();
    g_marks.clear();
    g_currentCommand = 0;
    g_buttonsSetting.clear();
    core::SetProgramState(kPreviewerProgramState);
    core::OpenStringFiles(QL_STRINGS_DIR "/quilsys.ctx");
    for (int command : {86, 96, 144, 153, 170, 186}) {
      RegisterBitmap(1000 + command, 54, 18);
      RegisterBitmap(2000 + command, 54, 18);
    }
    WNDCLASS wc;
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = "BarHostMain";
    RegisterClass(wc);
    main_ = CreateWindow("BarHostMain", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 300, 0, 0, 0);
    BarHost host;
    host.mainWindow = main_;
    host.currentCommand = [] { return g_currentCommand; };
    host.isCommandAvailable = [](int command) { return g_unavailable.count(command) == 0; };
    host.readSetting = &ReadSetting;
    host.markBarButtonCommand = [](int command, int added) { g_marks.emplace_back(command, added); };
    SetBarHost(host);
  }
  void TearDown() override {
    DestroyButtonBar();
    core::CloseStringFiles();
    core::SetProgramState(0);
    WinsysTest::TearDown();
  }

  static std::vector<int> MenuIds() {
    std::vector<int> ids;
    for (const BarButtonEntry& e : BarButtons()) ids.push_back(e.menuId);
    return ids;
  }
  static HWND Button(int menuId) {
    for (const BarButtonEntry& e : BarButtons())
      if (e.menuId == menuId) return e.window;
    return 0;
  }
  static void Press(HWND button, int downX, int upX, int upY = 5) {
    SendMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(downX), 5));
    SendMessage(button, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(upX), static_cast<WORD>(upY)));
  }
  // The bitmaps painted for a button since the draw log was last cleared.
  static std::vector<std::string> BitmapsOf(HWND button) {
    std::vector<std::string> numbers;
    for (const DrawEntry& e : DrawLog())
      if (e.kind == DrawEntry::Kind::Bitmap && e.hwnd == button) numbers.push_back(e.text);
    return numbers;
  }
  static void PaintAll() {
    for (const BarButtonEntry& e : BarButtons()) {
      InvalidateRect(e.window, nullptr, 1);
      UpdateWindow(e.window);
    }
  }

  HWND main_ = 0;
};

TEST_F(ButtonBarTest, ThePreviewerGetsItsSixButtonsWithBitmapsAndLabels) {
  CreateButtonBar();
  EXPECT_EQ((std::vector<int>{1086, 1096, 1170, 1153, 1186, 1144}), MenuIds());
  EXPECT_EQ(kBarWindowId, GetDlgCtrlID(ButtonBarWindow()));
  RECT bar;
  GetClientRect(ButtonBarWindow(), &bar);
  EXPECT_EQ(38, bar.bottom);  // style 2: 36 pixels and the outline
  g_unavailable = {86};
  EXPECT_EQ(6, RefreshButtonBar());
  ClearDrawLog();
  PaintAll();
  EXPECT_EQ((std::vector<std::string>{"2086"}), BitmapsOf(Button(1086)));
  EXPECT_EQ((std::vector<std::string>{"1096"}), BitmapsOf(Button(1096)));
  // The label is the part after '|' of the menu string "&Print...|Print".
  bool printLabel = false;
  for (const DrawEntry& e : DrawLog())
    if (e.kind == DrawEntry::Kind::Text && e.hwnd == Button(1096)) printLabel = printLabel || (e.text == "Print" && e.rect.top == 21);
  EXPECT_TRUE(printLabel);
}

TEST_F(ButtonBarTest, OnlyAClickReleasedOnAnEnabledButtonSendsItsCommand) {
  CreateButtonBar();
  g_unavailable = {86};
  RefreshButtonBar();
  Press(Button(1086), 5, 5);  // grey: ignored
  Press(Button(1096), 5, 200);  // released outside: nothing
  EXPECT_TRUE(g_commands.empty());
  EXPECT_EQ(kButtonUp, SendMessage(ButtonBarWindow(), kBarGetState, 0, 1096));
  Press(Button(1153), 5, 40);
  EXPECT_EQ((std::vector<int>{1153}), g_commands);
  // A press shows the button pressed until it is released.
  SendMessage(Button(1144), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(kButtonPressed, SendMessage(Button(1144), kBarGetState, 0, 0));
  SendMessage(Button(1144), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 5));
  EXPECT_EQ(kButtonUp, SendMessage(Button(1144), kBarGetState, 0, 0));
  SendMessage(Button(1144), WM_LBUTTONUP, 0, MAKELPARAM(300, 5));
  EXPECT_EQ((std::vector<int>{1153}), g_commands);
}

TEST_F(ButtonBarTest, CustomisationDragsButtonsByWholeWidthsOrOffTheBar) {
  CreateButtonBar();
  RefreshButtonBar();
  g_currentCommand = kCustomiseCommand;
  Press(Button(1096), 5, 60);  // dropped on itself: stays
  EXPECT_EQ((std::vector<int>{1086, 1096, 1170, 1153, 1186, 1144}), MenuIds());
  // Counted in widths from its own left edge, less the place it leaves: two widths on is
  // one place on.
  Press(Button(1086), 5, 170);
  EXPECT_EQ((std::vector<int>{1096, 1086, 1170, 1153, 1186, 1144}), MenuIds());
  Press(Button(1144), 5, -10);  // dropped on the button before it: before that one
  EXPECT_EQ((std::vector<int>{1096, 1086, 1170, 1153, 1144, 1186}), MenuIds());
  Press(Button(1170), 5, 5, 60);  // below the bar: removed
  EXPECT_EQ((std::vector<int>{1096, 1086, 1153, 1144, 1186}), MenuIds());
  Press(Button(1096), 5, -100);  // before the first place: a beep, nothing moves
  EXPECT_EQ((std::vector<int>{1096, 1086, 1153, 1144, 1186}), MenuIds());
  EXPECT_TRUE(TranscriptHas("beep 0"));
  EXPECT_TRUE(g_commands.empty());
  RECT r;
  GetWindowRect(Button(1086), &r);
  POINT origin{0, 0};
  ClientToScreen(ButtonBarWindow(), &origin);
  EXPECT_EQ(kBarButtonWidth, r.left - origin.x);  // windows follow their places
  EXPECT_EQ((std::vector<std::pair<int, int>>{{86, 0}, {86, 1}, {144, 0}, {144, 1}, {170, 0}}), g_marks);
}

TEST_F(ButtonBarTest, TheProgramStateChoosesTheKindAndTheUsersListServesKindZero) {
  struct StateCase {
    int state;
    int command;
    int kind;
  };
  for (const StateCase& c : {StateCase{156, 0, 10}, StateCase{16, 0, 0}, StateCase{-9, 0, 0}, StateCase{41, 0, -1},
                             StateCase{20, 0, 7}, StateCase{156, 162, -1}, StateCase{20, 87, -1},
                             StateCase{16, 87, 0}}) {
    core::SetProgramState(c.state);
    g_currentCommand = c.command;
    EXPECT_EQ(c.kind, BarKindForState()) << "state " << c.state << " command " << c.command;
  }
  g_currentCommand = 0;
  EXPECT_EQ((std::vector<int>{1145, 1153, 1087, 1161, 1089, 1156, 1086}), LoadBarButtons(0));
  // Numbers from the first three characters of each item; "0" counts, words do not.
  g_buttonsSetting = "153,0,abc,0860,x5";
  EXPECT_EQ((std::vector<int>{1153, 1000, 1086}), LoadBarButtons(0));
  EXPECT_TRUE(LoadBarButtons(6).empty());
  EXPECT_EQ(2, ButtonBarStyle());
  EXPECT_EQ(20, ButtonBarHeight(0));
  EXPECT_EQ(26, ButtonBarHeight(1));
}

TEST_F(ButtonBarTest, LabelsShowThePartAfterTheBarWithOneAmpersandForTwo) {
  EXPECT_EQ("Print", ButtonLabelText("&Print...|Print"));
  EXPECT_EQ("Save & go", ButtonLabelText("&Save|Save && go"));
  EXPECT_EQ("Select all", ButtonLabelText("Select &all"));
}

}  // namespace
}  // namespace ql::previewer
