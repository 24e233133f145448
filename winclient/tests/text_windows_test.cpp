// Character-cell windows: cells to pixels, where windows open, the text runs they hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/fatal_error.h"
#include "core/settings_table.h"
#include "platform/winsys/gdi.h"
#include "platform/winsys/menu.h"
#include "platform/winsys/system.h"
#include "platform/winsys/ui_script.h"
#include "tools/testsupport/scratch_files.h"
#include "winclient/busy_cursor.h"
#include "winclient/cell_metrics.h"
#include "winclient/status_line.h"
#include "winclient/tests/client_test_support.h"
#include "winclient/text_window.h"
#include "winclient/window_helpers.h"

namespace {

using namespace ql;
using namespace ql::winclient;
using winsys::HWND;
using winsys::RECT;

using TextWindows = ql::winclient::testing::ClientTest;

// A child's rectangle in its parent's client coordinates.
RECT InParent(HWND hwnd) {
  // GetWindowRect answers in screen coordinates. Only the upper left corner is converted, and the
  // size is added to it again, since a move of the origin does not change it.
  RECT r;
  winsys::GetWindowRect(hwnd, &r);
  winsys::POINT a{r.left, r.top};
  winsys::ScreenToClient(winsys::GetParent(hwnd), &a);
  return RECT{a.x, a.y, a.x + (r.right - r.left), a.y + (r.bottom - r.top)};
}

// Written as left,top,width x height, so a rectangle from 0,2 to 632,388 reads "0,2,632x386" and a
// failed comparison shows all four numbers at once.
std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

TEST_F(TextWindows, CellsFollowTheStateTheTypeAndTheMarks) {
  // The system font is 8 x 16: wide cells 13 x 21, plain cells 9 x 18, the fixed cell 8 x 18.
  struct Case {
    int state;
    int type;
    // True measures rows with RowsToPixels, false measures columns with ColumnsToPixels.
    bool rows;
    int count;
    int pixels;
  };
  // The pixels are cells times cell size: 10 * 13 = 130 and 3 * 21 = 63 for wide cells. In state
  // 41 the first row of the main screen is 18 high and the others 21, so three rows take 18 + 21 +
  // 21 = 60.
  const Case cases[] = {
      {16, kMainScreen, false, 10, 130}, {16, kMainScreen, true, 3, 63},   // wide, counted
      {16, kScreen12, false, 10, 90},    {16, kScreen12, true, 3, 54},     // plain
      {16, kTextPopup, false, 10, 80},   {16, kTextPopup, true, 3, 54},    // plain: fixed columns only
      {41, kMainScreen, true, 3, 60},                                      // first row fixed, then wide
      {41, kMainScreen, true, -2, 21},                                     // one row, mark 1: counted
      {41, kMainScreen, true, -3, 54},                                     // three rows, mark 2: fixed
      {41, kListScreen, false, 10, 80},  {41, kListScreen, true, 3, 54},   // wide but fixed
      {-11, kScreen12, false, 10, 130},
  };
  for (const Case& c : cases) {
    SetProgramState(c.state);
    // The window is never opened: the conversion needs only its type and the program state set
    // just before.
    TextWindow w;
    w.type = c.type;
    EXPECT_EQ(c.rows ? RowsToPixels(c.count, &w) : ColumnsToPixels(c.count, &w), c.pixels)
        << "state " << c.state << " type " << c.type << " count " << c.count;
  }
  SetProgramState(41);
  TextWindow main;
  main.type = kMainScreen;
  // The way back has to allow for the lower first row too: 60 pixels are three rows, although 60 /
  // 21 is less than three.
  EXPECT_EQ(PixelsToRows(60, &main), 3);
  // A handle that belongs to no text window is measured in fixed cells, 10 * 8 and 3 * 18. A null
  // window below gets plain columns of 9 instead.
  EXPECT_EQ(ColumnsToPixelsForHwnd(10, 0x99), 80);
  EXPECT_EQ(RowsToPixelsForHwnd(3, 0x99), 54);
  EXPECT_EQ(ColumnsToPixels(10, nullptr), 90) << "without a window: plain cells";
}

TEST_F(TextWindows, AMainScreenFillsTheRoomBetweenBarAndStatusLine) {
  OpenFrame(16);
  TextWindow* main = OpenTextWindow(0, 0, 25, 80, kMainScreen);
  // 640 x 480: the client area is 632 x 435; the bar keeps 2 pixels, the status line 20 and
  // the next/previous bar 27.
  EXPECT_EQ(Text(InParent(main->window)), "0,2,632x386");
  // The size asked for, 25 x 80, gives way to the whole wide cells that fit: 632 / 13 is 48 and
  // 386 / 21 is 18.
  EXPECT_EQ(main->width, 48);
  EXPECT_EQ(main->height, 18);
  EXPECT_EQ(main->rowOffset, -1);
  EXPECT_EQ(Layer().mainScreen, main);
  EXPECT_EQ(core::recording::CallsOf("OnProfileScreenCreated").size(), 1u);
  EXPECT_EQ(Text(InParent(Layer().status.window)), "0,417,632x18");
  EXPECT_EQ(Text(InParent(Layer().bar.window)), "0,388,632x27");
  EXPECT_EQ(winsys::GetWindowText(Layer().frame), "Quillon");
  EXPECT_NE(winsys::GetMenu(Layer().frame), 0u);
}

TEST_F(TextWindows, WindowsAreMovedOntoTheGridAndBadSizesAreFatal) {
  OpenFrame(0);
  // Column 75 + 10 would pass the 80 columns and row 20 + 10 the 25 rows, so the window moves back
  // to 80 - 10 = 70 and 25 - 10 = 15.
  TextWindow* w = OpenTextWindow(75, 20, 10, 10, kScreen12);
  EXPECT_EQ(w->left, 70);
  EXPECT_EQ(w->top, 15);
  // Height 0, height 26 and width 81 each lie just outside the grid of 25 x 80. Such sizes are not
  // adjusted as positions are.
  for (const auto& [height, width] : {std::pair{0, 10}, std::pair{26, 10}, std::pair{5, 81}}) {
    // The error box comes up before the unwind, so its answer must be queued first, once for each
    // failing call.
    winsys::LoadUiScriptText("box ok \"Error Creating Window\"\n");
    EXPECT_THROW(OpenTextWindow(0, 0, height, width, kScreen12), core::FatalUnwind) << height << " x " << width;
  }
}

TEST_F(TextWindows, TheNewestWindowIsTheOnlyOneEnabled) {
  OpenFrame(0);
  TextWindow* a = OpenTextWindow(1, 1, 10, 40, kScreen12);
  TextWindow* b = OpenTextWindow(5, 5, 5, 20, kTextPopup);
  EXPECT_FALSE(winsys::IsWindowEnabled(a->window));
  // An unstacked window is left out of the count, which stays at the two stacked ones.
  TextWindow* unstacked = OpenTextWindow(5, 5, 5, 20, kUnstackedWindow);
  EXPECT_EQ(StackedWindowCount(), 2);
  CloseTextWindow(unstacked);
  // Closing the top window hands the input back to the one below it.
  CloseTextWindow(b);
  EXPECT_TRUE(winsys::IsWindowEnabled(a->window));
  EXPECT_EQ(NewestTextWindow(), a);
}

TEST_F(TextWindows, TextRunsShowAmpersandsFollowLineFeedsAndReplaceWhatStandsThere) {
  OpenFrame(0);
  TextWindow* w = OpenTextWindow(0, 0, 10, 40, kScreen12);
  SetTextWindowCursor(w, 2, 1);
  // The line feed splits the text into two runs, each a control of its own.
  WriteTextRun("A & B  \nnext", w);
  ASSERT_EQ(w->controlCount, 2);
  // This is a copy, because the entry is replaced further down while the old handle is still
  // needed for the check.
  const ControlEntry first = w->controls[0];
  EXPECT_EQ(winsys::GetWindowText(first.control), "A && B") << "trailing blanks dropped, '&' doubled";
  // Column 2 * 9 and row 1 * 18 give 18,18. The width is 5 * 8 = 40, since the doubled ampersand
  // is drawn as one character.
  EXPECT_EQ(Text(InParent(first.control)), "18,18,40x16");
  EXPECT_EQ(Text(InParent(w->controls[1].control)), "0,36,32x16") << "column 0 of the next row";
  // The cursor stays behind the last run: column 0 plus the four letters of "next", in row 2.
  EXPECT_EQ(w->cursorColumn, 4);
  EXPECT_EQ(w->cursorRow, 2);

  SetTextWindowCursor(w, 2, 1);
  WriteTextRun("over", w);
  EXPECT_FALSE(winsys::IsWindow(first.control)) << "the run that stood there is gone";
  // One run was removed and one added, so the count does not change.
  EXPECT_EQ(w->controlCount, 2);
  // The column is set away from 0 so that the carriage return has something to undo.
  w->cursorColumn = 9;
  WriteTextRun("\rback", w);
  EXPECT_EQ(w->controls[w->controlCount - 1].column, 0);
}

TEST_F(TextWindows, FormattedOutputIsBoundedAndCutAtTheRightEdge) {
  OpenFrame(0);
  TextWindow* w = OpenTextWindow(0, 0, 10, 20, kScreen12);
  // From column 15 of a window 20 wide there is room for five characters.
  SetTextWindowCursor(w, 15, 1);
  // The text is far longer than the window is wide, so the length of the formatted output is tried
  // along with the cut.
  const std::string longText(3000, 'x');
  PrintWindowFormatted(w, "%s", longText.c_str());
  ASSERT_EQ(w->controlCount, 1);
  EXPECT_EQ(winsys::GetWindowText(w->controls[0].control), std::string(5, 'x'));
  SetTextWindowCursor(w, 15, 2);
  PrintWindowFormatted(w, "%s\n%s", longText.substr(0, 30).c_str(), longText.substr(0, 30).c_str());
  // The first print left one run and this one adds two, one for each side of the line feed.
  ASSERT_EQ(w->controlCount, 3);
  EXPECT_EQ(winsys::GetWindowText(w->controls[2].control), std::string(20, 'x')) << "a new line starts at column 0";
}

TEST_F(TextWindows, ClearingAndScrollingRowsKeepTheControlsMeantToStay) {
  OpenFrame(0);
  TextWindow* w = OpenTextWindow(0, 0, 10, 40, kScreen12);
  for (int row = 0; row < 4; ++row) {
    SetTextWindowCursor(w, 0, row);
    WriteTextRun(("row " + std::to_string(row)).c_str(), w);
  }
  // A control of a kept kind is placed in row 1, among the rows about to be cleared, and entered
  // in the window's table by hand.
  ControlEntry kept;
  kept.kind = kKeptControl4;
  kept.row = 1;
  kept.control = winsys::CreateWindow("button", "keep", winsys::WS_CHILD, 0, 18, 40, 18, w->window, 0, 0);
  w->controls[w->controlCount++] = kept;

  // The runs of rows 1 and 2 go and the kept control stays, 5 - 2 = 3. The remaining entries close
  // up, so the run of row 3 moves to index 1.
  ClearWindowRows(w, 1, 2);
  ASSERT_EQ(w->controlCount, 3);
  EXPECT_EQ(w->controls[0].row, 0);
  EXPECT_EQ(w->controls[1].row, 3);
  EXPECT_TRUE(winsys::IsWindow(kept.control));

  // The rows move up by one: row 0 drops out, and row 3 becomes row 2 with its control at 2 * 18 =
  // 36.
  ScrollWindowRows(w, 141);
  ASSERT_EQ(w->controlCount, 2) << "the run of row 0 is gone";
  EXPECT_EQ(winsys::GetWindowText(w->controls[0].control), "row 3");
  EXPECT_EQ(w->controls[0].row, 2);
  EXPECT_EQ(InParent(w->controls[0].control).top, 36);

  ClearTextWindow(w);
  EXPECT_EQ(w->controlCount, 1) << "a kind-4 control survives clearing";
}

TEST_F(TextWindows, AWindowHoldsAtMost225Controls) {
  OpenFrame(0);
  TextWindow* w = OpenTextWindow(0, 0, 25, 80, kScreen12);
  for (int i = 0; i < kMaxControls; ++i) {
    // Each run gets a cell of its own, 80 to a row, because a run written over another would
    // replace it and the table would not fill up.
    SetTextWindowCursor(w, i % 80, i / 80);
    WriteTextRun("x", w);
  }
  // Row 20 is still empty, so this run needs a new entry.
  SetTextWindowCursor(w, 0, 20);
  EXPECT_THROW(WriteTextRun("one too many", w), core::FatalUnwind);
  const auto boxes = core::recording::CallsOf("ShowErrorBox");
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().args[0].find("More pieces of text than a window holds"), std::string::npos);
}

TEST_F(TextWindows, TheWindowSizeSettingMovesTheFrameUnlessResizingIsOff) {
  const std::string windir = testsupport::FreshFolder("winclient_windir");
  // The settings are looked up through this variable, so it has to be set before ApplyWindowSize
  // is called.
  setenv("QL_WINDIR", windir.c_str(), 1);
  std::ofstream(windir + "/rurorera.ini") << "[General]\r\nWindowSize=(10,20,300,200)\r\n";
  const HWND frame = OpenFrame(16);
  ApplyWindowSize(false);
  EXPECT_EQ(Text(RectOf(frame)), "10,20,300x200");

  // The layer is reset but the frame window lives on, so it is moved back to a known place and
  // entered in the layer again before the second try.
  ResetWindowLayer();
  // Opening the stream empties the file first, so both settings are written again.
  std::ofstream(windir + "/rurorera.ini") << "[General]\r\nWindowSize=(10,20,300,200)\r\nResizeWin=NO\r\n";
  winsys::MoveWindow(frame, 0, 0, 640, 480, 1);
  Layer().frame = frame;
  ApplyWindowSize(false);
  EXPECT_EQ(Text(RectOf(frame)), "0,0,640x480");
  // The variable belongs to the whole process and would otherwise reach the tests that run later.
  unsetenv("QL_WINDIR");
}

TEST_F(TextWindows, BitmapsAndCentring) {
  winsys::RegisterBitmap("TestPicture", 100, 40);
  const HWND frame = OpenFrame(0);
  const winsys::HBITMAP bitmap = winsys::LoadBitmap(0, "TestPicture");
  // The -1 asks for centring: (632 - 100) / 2 = 266.
  DrawBitmap(frame, 0, -1, bitmap);
  EXPECT_TRUE(TranscriptContains(" 266,0 \"TestPicture\"")) << "centred in 640 less two frames";
  const HWND box = winsys::CreateWindow("static", "", winsys::WS_POPUP, 0, 0, 200, 120, 0, 0, 0);
  CentreWindow(box);
  // Across, the box is centred, (640 - 200) / 2 = 220. Its top at 120 leaves a third of the 360
  // spare pixels above it, not half.
  EXPECT_EQ(Text(RectOf(box)), "220,120,200x120");
  // On a screen 480 high the value comes back unchanged.
  EXPECT_EQ(ScaleToScreenHeight(48), 48);
}

}  // namespace
