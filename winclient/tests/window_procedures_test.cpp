// The window procedures: menu commands of the screen, the frame's close, session end, size
// and timer, the bars' buttons, field controls, and the row selection of list windows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/fatal_error.h"
#include "core/session_context.h"
#include "platform/clock/clock.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/ui_script.h"
#include "winclient/cell_metrics.h"
#include "winclient/commands.h"
#include "winclient/field_list.h"
#include "winclient/list_rows.h"
#include "winclient/status_line.h"
#include "winclient/tests/client_test_support.h"
#include "winclient/text_window.h"

namespace {

using namespace ql;
using namespace ql::winclient;
using winsys::HWND;
using winsys::RECT;

// Sends window messages to the client's windows and checks which command, key or help text comes
// of them. OpenProfileScreen opens the frame and the main screen and installs a command dispatcher
// that logs each command in ran_ and returns answer_. A menu choice thus runs from WM_COMMAND
// through the window procedure to that log, and its result shows in CurrentCommand. Posted
// messages stay in the queue until Posted or a message loop takes them. RowSelection uses this the
// other way round: it queues clicks and keys first and then calls SelectListRow.
class WindowProcedures : public ql::winclient::testing::ClientTest {
 protected:
  void OpenProfileScreen() {
    frame_ = OpenFrame(16);
    main_ = OpenTextWindow(0, 0, 25, 80, kMainScreen);
    ClientServices services;
    // The answer is read when a command runs, so a test may change answer_ after the screen is
    // open. In these tests 0 means done, -1 not taken, and another number the command to run next.
    services.runScreenCommand = [this](int command, TextWindow*) {
      ran_.push_back(command);
      return answer_;
    };
    SetClientServices(services);
  }
  // Menu ids are the command number plus 1000, so 1145 is command 145. The notification in the
  // high word is 1 for an accelerator and 0 for a menu choice.
  void Command(int menuId, int notification = 0) {
    winsys::SendMessage(main_->window, winsys::WM_COMMAND, winsys::MAKEWPARAM(static_cast<winsys::WORD>(menuId), static_cast<winsys::WORD>(notification)), 0);
  }
  // Empties the queue, so a second call returns only what was posted since the first.
  std::vector<winsys::MSG> Posted() {
    std::vector<winsys::MSG> all;
    winsys::MSG m;
    while (winsys::QueuedMessageCount() > 0 && winsys::PeekMessage(&m, 0, 0, 0, winsys::PM_REMOVE)) all.push_back(m);
    return all;
  }

  HWND frame_ = 0;
  TextWindow* main_ = nullptr;
  std::vector<int> ran_;
  int answer_ = 0;
};

TEST_F(WindowProcedures, AGreyCommandDoesNothingEvenFromAnAccelerator) {
  OpenProfileScreen();
  ASSERT_EQ(CommandAvailability(148), kNotNow) << "delete needs a row";
  Command(1148, 1);
  EXPECT_TRUE(ran_.empty());
  EXPECT_EQ(CurrentCommand(), 0);

  Command(1145);
  EXPECT_EQ(ran_, std::vector<int>{145});
  EXPECT_EQ(CurrentCommand(), 177) << "the follow-up redraws";
  const auto posted = Posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].message, kIndexStopMessage);
  EXPECT_EQ(posted[0].wParam, 0u) << "disarmed while the command runs";
  EXPECT_EQ(posted[1].wParam, 1u) << "armed again when it is over";

  // The follow-up of the last command is cleared so that the next check cannot pass on an old
  // value.
  SetCurrentCommand(0);
  Command(1144);
  EXPECT_EQ(CurrentCommand(), 144) << "command 144 is kept as the follow-up";
  SetCurrentCommand(0);
  answer_ = 84;
  Command(1145);
  EXPECT_EQ(CurrentCommand(), 84) << "a command the dispatcher hands back runs next";
}

TEST_F(WindowProcedures, HelpModeShowsTheCommandsHelpInsteadOfRunningIt) {
  OpenProfileScreen();
  // Help mode serves one command only: the choice below is explained, not run, and switches the
  // mode off.
  Layer().helpMode = 1;
  Command(1145);
  EXPECT_TRUE(ran_.empty());
  EXPECT_TRUE(TranscriptHas("help \"rurorera.hlp\" context 3345"));
  EXPECT_EQ(Layer().helpMode, 0);
}

TEST_F(WindowProcedures, BuiltInCommandsRunWhenTheDispatcherDoesNotTakeThem) {
  OpenProfileScreen();
  // With -1 the dispatcher declines, and the window procedure falls back on its own handling of
  // the command.
  answer_ = -1;
  Command(1166);
  EXPECT_TRUE(TranscriptHas("help \"rurorera.hlp\" index 0"));
  // The hook reports success for command 106, after which the preferences are applied to the
  // screen again.
  core::recording::SetResult("RunCommand106", 1);
  Command(1106);
  EXPECT_EQ(core::recording::CallsOf("ApplyScreenPreferences").size(), 2u) << "once at the first main screen, once now";
  Command(1169);
  EXPECT_TRUE(TranscriptHas("beep 0")) << "nothing to cut";
}

TEST_F(WindowProcedures, TheFrameAsksBeforeClosingDuringACommand) {
  OpenProfileScreen();
  winsys::SendMessage(frame_, winsys::WM_CLOSE, 0, 0);
  EXPECT_EQ(CurrentCommand(), 164) << "no command runs: the close becomes command 164";
  EXPECT_TRUE(winsys::IsWindow(frame_));

  SetCurrentCommand(146);
  // Two boxes are answered in order: cancel keeps the frame open at the first close, and ok
  // destroys it at the second.
  winsys::LoadUiScriptText("box cancel \"still running\"\nbox ok \"still running\"\n");
  winsys::SendMessage(frame_, winsys::WM_CLOSE, 0, 0);
  EXPECT_TRUE(winsys::IsWindow(frame_));
  winsys::SendMessage(frame_, winsys::WM_CLOSE, 0, 0);
  EXPECT_FALSE(winsys::IsWindow(frame_));
}

TEST_F(WindowProcedures, TheSessionEndsOnlyWithNothingOpen) {
  OpenProfileScreen();
  EXPECT_EQ(winsys::SendMessage(frame_, winsys::WM_QUERYENDSESSION, 0, 0), 1);
  ClientServices launched;
  // One launched document is enough to refuse the end of the session.
  launched.launchedDocumentCount = [] { return 1; };
  SetClientServices(launched);
  EXPECT_EQ(winsys::SendMessage(frame_, winsys::WM_QUERYENDSESSION, 0, 0), 0);
  EXPECT_EQ(core::recording::CallsOf("ShowErrorBox").back().args[0], "Documents are still open in their applications");
  // The document still counts as open, yet the message is now about the field entry, so that
  // condition is looked at first.
  Layer().fieldEntries = 1;
  EXPECT_EQ(winsys::SendMessage(frame_, winsys::WM_QUERYENDSESSION, 0, 0), 0);
  EXPECT_EQ(core::recording::CallsOf("ShowErrorBox").back().args[0], "Finish the field entry first");
}

TEST_F(WindowProcedures, SystemCloseLeavesTheProfileScreenAndAsksTheHostElsewhere) {
  OpenProfileScreen();
  winsys::SendMessage(frame_, winsys::WM_SYSCOMMAND, winsys::SC_CLOSE, 0);
  EXPECT_EQ(CurrentCommand(), 144);
  SetCurrentCommand(0);
  SetProgramState(19);
  // Outside the profile screen the hook decides. Its 144 becomes command 164, and the program
  // state stays at 19.
  core::recording::SetResult("HandleSystemClose", 144);
  winsys::SendMessage(frame_, winsys::WM_SYSCOMMAND, winsys::SC_CLOSE, 0);
  EXPECT_EQ(CurrentCommand(), 164);
  EXPECT_EQ(ProgramState(), 19);
}

TEST_F(WindowProcedures, ARightClickOnACommandButtonDescribesItsCommand) {
  OpenProfileScreen();
  const HWND button = winsys::CreateWindow("button", "Add", winsys::WS_CHILD | winsys::WS_VISIBLE, 0, 0, 40, 20, frame_,
                                           1145, 0);
  winsys::MSG up;
  // The release is addressed to the button itself, whose control id 1145 leads to the help text of
  // command 145.
  up.hwnd = button;
  up.message = winsys::WM_RBUTTONUP;
  winsys::DispatchMessage(&up);
  EXPECT_EQ(StatusHelp(), "Add a record");
}

TEST_F(WindowProcedures, MinimisedTheFrameShowsTheProductName) {
  OpenProfileScreen();
  winsys::ShowWindow(frame_, winsys::SW_MINIMIZE);
  EXPECT_EQ(winsys::GetWindowText(frame_), "Quillon ");
}

TEST_F(WindowProcedures, TheIndexingStopTimeClosesWhenNothingIsBusy) {
  OpenProfileScreen();
  core::SetContextWord(core::kCtxIndexRunMinutes, 1);
  // wParam 1 arms the stop time, as 0 disarms it around a running command.
  winsys::SendMessage(frame_, kIndexStopMessage, 1, 0);
  // 59000 milliseconds fall short of the minute and 59000 + 6000 = 65000 pass it, so the loop has
  // to take both steps before it returns 164.
  winsys::LoadUiScriptText("advance 59000\nadvance 6000\n");
  EXPECT_EQ(FrameMessageLoopPlain(), 164);
  EXPECT_TRUE(TranscriptHas("script advance \"6000\"")) << "not before the minute is over";
}

TEST_F(WindowProcedures, TheStatusLineAndScopeFollowTheState) {
  OpenProfileScreen();
  // The state is set before the layout because the width of the buttons depends on it.
  SetProgramState(19);
  LayoutStatusLine(400, 632, false);
  const RECT ok = RectOf(Layer().status.ok);
  EXPECT_EQ(ok.right - ok.left, 78) << "outside state 16 the buttons are 78 wide";
  // Names lie in slots of 11 bytes. Offsets 0, 22 and 33 fill slots 0, 2 and 3, and the blank slot
  // 1 leaves no empty place between the commas.
  std::vector<std::uint8_t> names(core::ContextItemSize(core::kCtxScopeNames), 0);
  std::memcpy(names.data(), "ONE", 3);
  std::memcpy(names.data() + 22, "TWO", 3);
  std::memcpy(names.data() + 33, "THREE", 5);
  core::SetContextItem(core::kCtxScopeNames, names);
  ShowScopeInStatus(true);
  EXPECT_EQ(StatusHelp(), "Scope: ONE,TWO,THREE");
}

TEST_F(WindowProcedures, AMainScreenShowsScrollBarsOnlyForContentThatDoesNotFit) {
  OpenProfileScreen();
  UpdateScreenScrollBars(main_);
  EXPECT_EQ(winsys::GetWindowLong(main_->window, winsys::GWL_STYLE) & (winsys::WS_HSCROLL | winsys::WS_VSCROLL), 0);
  // The text starts at column 60, or 60 * 13 = 780 pixels, beyond the 632 pixels of the screen.
  SetTextWindowCursor(main_, 60, 1);
  WriteTextRun("far to the right", main_);
  UpdateScreenScrollBars(main_);
  EXPECT_NE(winsys::GetWindowLong(main_->window, winsys::GWL_STYLE) & winsys::WS_HSCROLL, 0);
}

TEST_F(WindowProcedures, BarButtonsTurnIntoCommandsAndKeys) {
  OpenProfileScreen();
  winsys::SendMessage(Layer().bar.window, winsys::WM_COMMAND, 1268, static_cast<winsys::LPARAM>(Layer().bar.next));
  EXPECT_TRUE(ran_.empty()) << "158 is not available without a result list";
  winsys::SetFocus(main_->window);
  winsys::SendMessage(Layer().status.window, winsys::WM_COMMAND, 1257, static_cast<winsys::LPARAM>(Layer().status.cancel));
  const auto posted = Posted();
  // Setting the focus may post messages too, so only the last one is compared.
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.back().message, winsys::WM_KEYDOWN);
  EXPECT_EQ(posted.back().wParam, winsys::VK_ESCAPE);
}

TEST_F(WindowProcedures, FieldControlsFilterNumbersAndPassTheirEndingKeys) {
  OpenProfileScreen();
  FieldNode* number = AddField(main_, 2, 3, nullptr, 0, 4, 'N', 0, 1, 0);
  FieldNode* text = AddField(main_, 2, 4, nullptr, 6, 9, 'A', 0, 3, 0);
  // Links an edit control to its field through the window's control table. The control must be
  // subclassed as well, since filtering, capitals and ending keys depend on the field's own
  // procedure. The row passed in is one less than the field's row.
  auto makeControl = [&](FieldNode* node, int row) {
    ControlEntry e;
    e.field = node;
    e.kind = kFieldControl;
    e.row = row;
    e.control = winsys::CreateWindow("edit", "", winsys::WS_CHILD | winsys::WS_VISIBLE, 0, 0, 100, 18, main_->window, 0, 0);
    SubclassFieldControl(e.control);
    main_->controls[main_->controlCount++] = e;
    return e.control;
  };
  const HWND numberEdit = makeControl(number, 2);
  const HWND textEdit = makeControl(text, 3);
  // A letter is refused in a field of type N with a message, and the control stays empty.
  winsys::SendMessage(numberEdit, winsys::WM_CHAR, 'x', 1);
  EXPECT_EQ(winsys::GetWindowText(numberEdit), "");
  EXPECT_EQ(core::recording::CallsOf("ShowErrorBox").back().args[0], "The value is not valid");
  winsys::SendMessage(numberEdit, winsys::WM_CHAR, '7', 1);
  EXPECT_EQ(winsys::GetWindowText(numberEdit), "7");
  winsys::SendMessage(textEdit, winsys::WM_CHAR, 'q', 1);
  EXPECT_EQ(winsys::GetWindowText(textEdit), "Q");
  winsys::SendMessage(textEdit, winsys::WM_KEYDOWN, winsys::VK_F7, 1);
  // The key that ends the entry is left in the layer as 134, the client's own code, not as the
  // virtual key number of F7.
  EXPECT_EQ(Layer().pendingFieldKey, 134u);
}

class RowSelection : public ql::winclient::testing::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    OpenFrame(19);
    list_ = OpenTextWindow(5, 3, 7, 40, kListScreen);
    // Row 0 is the header, and the three records of one line each take window rows 1 to 3.
    list_->firstDataRow = 1;
    list_->linesPerRecord = 1;
    list_->rowsInUse = 3;
    winsys::ShowWindow(list_->window, winsys::SW_SHOW);
  }
  // Clicks and keys are posted, not sent, so they wait in the queue for the loop inside
  // SelectListRow.
  void Click(int y) {
    winsys::PostMessage(list_->window, winsys::WM_LBUTTONDOWN, winsys::MK_LBUTTON, winsys::MAKELPARAM(20, static_cast<winsys::WORD>(y)));
  }
  void Key(winsys::UINT vk) { winsys::PostMessage(list_->window, winsys::WM_KEYDOWN, vk, 1); }
  TextWindow* list_ = nullptr;
};

TEST_F(RowSelection, AClickAboveTheFirstDataRowSelectsNothing) {
  Click(5);       // the header row
  // At 18 pixels a row, y = 5 falls in row 0 and y = 36 in row 2, which holds the second record.
  Click(2 * 18);  // row 2
  Key(winsys::VK_RETURN);
  const int result = SelectListRow(list_, 1, nullptr);
  // The result packs two values: the chosen row in the low byte and the ending key above it, 13
  // for Enter and 27 for Escape.
  EXPECT_EQ(result & 0xFF, 2);
  EXPECT_EQ(result >> 8, 13);
  EXPECT_TRUE(TranscriptHas("beep 0"));
}

TEST_F(RowSelection, ArrowsWrapUnlessForbiddenAndKeysChooseTheirRow) {
  Key(winsys::VK_UP);
  Key(winsys::VK_ESCAPE);
  EXPECT_EQ(SelectListRow(list_, 1, nullptr), (27 << 8) | 3) << "Up from the first row wraps to the last";
  // With this flag Up on the first row stays there, so Escape reports row 1 instead of 3.
  list_->listFlags = kListNoWrap;
  Key(winsys::VK_UP);
  Key(winsys::VK_ESCAPE);
  EXPECT_EQ(SelectListRow(list_, 1, nullptr), (27 << 8) | 1);
  winsys::PostMessage(list_->window, winsys::WM_CHAR, 'c', 1);
  // The small c matches the third letter of ABC, so row 3 is chosen at once, and the ending key is
  // reported as Enter.
  EXPECT_EQ(SelectListRow(list_, 1, "ABC"), (13 << 8) | 3) << "a key of the key string chooses its row";
  Key(winsys::VK_ESCAPE);
  // A start of 9 is brought down to 3, the last row in use.
  EXPECT_EQ(SelectListRow(list_, 9, nullptr) & 0xFF, 3) << "the start is kept within the rows";
}

}  // namespace
