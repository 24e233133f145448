/*
 * These tests drive the window layer through its message queue, with a frozen clock and small UI
 * scripts in place of a user and real time. A window procedure that records what it receives lets
 * a test compare messages, commands and timer ticks after the loop has ended. The script and the
 * clock feed the queue, the loop hands messages to windows, and what they show goes to cells and a
 * transcript. A run that cannot go on reaches a test as an exception thrown by the base fixture's
 * handlers. The last test repeats a whole scripted run to show that its transcript does not vary.
 */
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/winsys/tests/test_support.h"
#include "platform/winsys/winsys.h"

namespace ql::winsys::testing {
namespace {

class WindowTest : public WinsysTest {
 protected:
  // A main window of a class whose procedure records what it gets and quits on destroy.
  HWND MakeMain(DWORD style = WS_OVERLAPPEDWINDOW, int x = 0, int y = 0, int w = 400, int h = 300) {
    WNDCLASS wc;
    wc.lpszClassName = "TestMainClass";
    // Room for exactly one long, which the test of window words fills and then tries to read past.
    wc.cbWndExtra = 4;
    // The procedure holds a pointer to the fixture, so the windows must not outlive it. The base
    // TearDown resets the window system while the fixture still exists.
    wc.lpfnWndProc = [this](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      seen.push_back(msg);
      if (msg == WM_COMMAND) commands.push_back(LOWORD(wp));
      if (msg == WM_TIMER) timers.push_back(static_cast<UINT>(wp));
      if (msg == WM_DESTROY) PostQuitMessage(7);
      return DefWindowProc(hwnd, msg, wp, lp);
    };
    RegisterClass(wc);
    // The class was registered in mixed case, so each window made here also shows that class names
    // are looked up without regard to case.
    return CreateWindow("testmainclass", "Main", style, x, y, w, h, 0, 0, GetProgramInstance());
  }
  // The program's message loop; answers the quit code.
  static int RunLoop(HACCEL accel = 0, HWND accelWindow = 0, HWND modeless = 0) {
    MSG m;
    while (GetMessage(&m, 0, 0, 0)) {
      // A message taken by the dialog or turned into a command must not be translated and
      // dispatched as well, or its key would act twice. That is why both tests come first and skip
      // the rest.
      if (modeless && IsDialogMessage(modeless, &m)) continue;
      if (accel && TranslateAccelerator(accelWindow, accel, &m)) continue;
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    // GetMessage has just answered 0 for WM_QUIT, and that message carries the quit code in
    // wParam.
    return static_cast<int>(m.wParam);
  }
  // The identifiers of commands and timers are kept apart from the list of all messages, so tests
  // can compare them in order.
  std::vector<UINT> seen, commands, timers;
};

TEST_F(WindowTest, WindowsKeepGeometryRelationsWordsAndProperties) {
  HWND main = MakeMain(WS_OVERLAPPEDWINDOW, 10, 20, 400, 300);
  ASSERT_NE(0u, main);
  RECT r;
  GetClientRect(main, &r);
  EXPECT_EQ(400 - 8, r.right);       // thick frame of 4 on each side
  EXPECT_EQ(300 - 8 - 19, r.bottom);  // and the caption
  HWND child = CreateWindow("static", "hello", WS_CHILD | WS_VISIBLE, 5, 6, 80, 16, main, 42, 0);
  EXPECT_EQ(main, GetParent(child));
  // 42 was given as the menu argument of CreateWindow, which for a child window is its control
  // identifier.
  EXPECT_EQ(child, GetDlgItem(main, 42));
  EXPECT_EQ(42, GetDlgCtrlID(child));
  EXPECT_EQ(child, GetWindow(main, GW_CHILD));
  GetWindowRect(child, &r);
  EXPECT_EQ(10 + 4 + 5, r.left);
  EXPECT_EQ(20 + 4 + 19 + 6, r.top);
  POINT p{1, 2};
  ClientToScreen(child, &p);
  EXPECT_EQ(10 + 4 + 5 + 1, p.x);
  // The child is named as the owner here, but a popup can only be owned by a top-level window, so
  // main takes its place.
  HWND popup = CreateWindow("testmainclass", "Pop", WS_POPUP, 0, 0, 50, 50, child, 0, 0);
  EXPECT_EQ(main, GetWindow(popup, GW_OWNER));  // the owner is the top-level window
  // The call answers the value that was there before, and extra bytes start as zero.
  EXPECT_EQ(0, SetWindowLong(main, 0, 0x12345678));
  EXPECT_EQ(0x12345678, GetWindowLong(main, 0));
  // The word at offset 0 is the low half of the long, as on a little-endian machine.
  EXPECT_EQ(0x5678, GetWindowWord(main, 0));
  // A long at offset 2 would need bytes 2 to 5, but there are only bytes 0 to 3.
  EXPECT_EQ(0, GetWindowLong(main, 2));  // beyond the extra bytes: nothing read or written
  SetProp(main, "Saved", 99);
  EXPECT_EQ(99u, GetProp(main, "SAVED"));
  EXPECT_EQ(99u, RemoveProp(main, "saved"));
  EXPECT_EQ(0u, GetProp(main, "saved"));
  EXPECT_EQ("hello", GetWindowText(child));
  // Destroying a window takes its children with it and also the popups it owns.
  DestroyWindow(main);
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(popup));
}

TEST_F(WindowTest, ShowEnableFocusAndActivation) {
  HWND main = MakeMain();
  HWND edit = CreateWindow("edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 100, 16, main, 1, 0);
  EXPECT_FALSE(IsWindowVisible(edit));  // the parent is hidden
  ShowWindow(main, SW_SHOWNORMAL);
  EXPECT_TRUE(IsWindowVisible(edit));
  EXPECT_EQ(main, GetActiveWindow());
  // Showing the window activates it, and the default handling of activation gives it the focus.
  EXPECT_EQ(main, GetFocus());
  SetFocus(edit);
  EXPECT_EQ(edit, GetFocus());
  // EnableWindow answers whether the window was disabled before the call: false this time, true
  // when it is enabled again below.
  EXPECT_FALSE(EnableWindow(edit, 0));
  EXPECT_FALSE(IsWindowEnabled(edit));
  EXPECT_EQ(0u, GetFocus());  // a disabled window loses the focus
  EXPECT_TRUE(EnableWindow(edit, 1));
  ShowWindow(main, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(main));
  RECT r;
  GetWindowRect(main, &r);
  EXPECT_EQ(640, r.right);
  // The window is asked for its size limits when it is maximized, and the recording procedure has
  // seen the question.
  EXPECT_NE(std::find(seen.begin(), seen.end(), WM_GETMINMAXINFO), seen.end());
  ShowWindow(main, SW_RESTORE);
  GetWindowRect(main, &r);
  // Restoring brings back the width from before the window was maximized.
  EXPECT_EQ(400, r.right);
}

TEST_F(WindowTest, CentredWindowOnA800By600ScreenShowsItsMetricsInTheTranscript) {
  setenv("QL_SCREEN", "800x600", 1);
  // The fixture has already set up a screen, so the layer is reset again to take up the size just
  // put in the environment.
  ResetWindowSystem();
  // The rebuild tool's placement: at most 640 x 480, centred across, a quarter down.
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // With 800 by 600 this gives w = 640 and h = 480, so x = 160 / 2 = 80 and y = 120 / 4 = 30.
  int w = sw < 640 ? sw : 640, h = sh < 480 ? sh : 480;
  HWND main = MakeMain(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, (sw - w) / 2, (sh - h) / 4, w, h);
  unsetenv("QL_SCREEN");
  RECT r;
  GetWindowRect(main, &r);
  EXPECT_EQ(80, r.left);
  EXPECT_EQ(30, r.top);
  HDC dc = GetDC(main);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  ReleaseDC(main, dc);
  EXPECT_EQ(16, tm.tmHeight);
  EXPECT_EQ(8, tm.tmAveCharWidth);
  // An 8-point font as the status line makes it: 11 pixels at 96 dpi.
  HFONT small = CreateFont(-MulDiv(8, GetDeviceCaps(0, LOGPIXELSY), 72), 0, 400, "Helv");
  dc = GetDC(main);
  SelectObject(dc, small);
  GetTextMetrics(dc, &tm);
  SIZE extent;
  GetTextExtentPoint(dc, "abcd", 4, &extent);
  ReleaseDC(main, dc);
  EXPECT_EQ(11, tm.tmHeight);
  // Four characters measure four times the average width, so the text extent follows the font
  // selected into the device context.
  EXPECT_EQ(4 * tm.tmAveCharWidth, extent.cx);
  EXPECT_EQ(-3, MulDiv(-5, 3, 5));
  // A division by zero is answered with -1.
  EXPECT_EQ(-1, MulDiv(1, 1, 0));
  // Asking for a metric is itself written to the transcript, with the value that was given.
  EXPECT_TRUE(TranscriptHas("metric SM_CXSCREEN 800"));
  EXPECT_TRUE(TranscriptHas("metric SM_CYSCREEN 600"));
  EXPECT_NE(Transcript().find("class=\"TestMainClass\" rect=80,30,640,480"), std::string::npos);
  EXPECT_NE(Transcript().find("face=\"System\" height=16 width=8 ascent=13 descent=3 internal=3 external=0"),
            std::string::npos);
}

TEST_F(WindowTest, PeekWithoutRemovalLeavesTheMessageAndKeysBecomeCharacters) {
  HWND main = MakeMain();
  PostMessage(main, WM_USER + 500, 1, 2);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(WM_USER + 500, m.message);
  // Peeking without removal has left the message in the queue, so the next call can still take it.
  EXPECT_EQ(1, QueuedMessageCount());
  ASSERT_TRUE(PeekMessage(&m, main, WM_USER + 500, WM_USER + 500, PM_REMOVE));
  EXPECT_EQ(2, m.lParam);
  EXPECT_EQ(0, QueuedMessageCount());
  EXPECT_FALSE(PeekMessage(&m, 0, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
  PostQuitMessage(2);
  ASSERT_TRUE(PeekMessage(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));  // quit ignores the range
  EXPECT_EQ(WM_QUIT, m.message);
  EXPECT_EQ(2u, m.wParam);
  // Shift held: 'a' makes 'A', and the character comes before the key-up.
  PostMessage(main, WM_KEYDOWN, VK_SHIFT, 1);
  PostMessage(main, WM_KEYDOWN, 'A', 1);
  PostMessage(main, WM_KEYUP, 'A', 1);
  std::vector<std::pair<UINT, WPARAM>> got;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    // The message is noted before it is translated, so the list holds the order in which the queue
    // gave them out.
    got.push_back({m.message, m.wParam});
    TranslateMessage(&m);
  }
  std::vector<std::pair<UINT, WPARAM>> want = {
      {WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'A'}, {WM_CHAR, 'A'}, {WM_KEYUP, 'A'}};
  EXPECT_EQ(want, got);
  // A negative state means the key is down. No key-up for Shift was posted, so it still counts as
  // held.
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
}

TEST_F(WindowTest, TimerFiresAfterTheClockIsAdvancedNotBefore) {
  HWND main = MakeMain();
  SetTimer(main, 1, 1000, nullptr);
  MSG m;
  EXPECT_FALSE(PeekMessage(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));  // t = 0 (+1 for the poll)
  clock::Advance(998);
  EXPECT_FALSE(PeekMessage(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));  // t = 999
  clock::Advance(1);
  ASSERT_TRUE(PeekMessage(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));   // t = 1000
  EXPECT_EQ(1u, m.wParam);
  // Through a real loop: the script moves the clock and ends the program.
  LoadUiScriptText("advance 500\nadvance 499\nadvance 2\nquit 3\n");
  EXPECT_EQ(3, RunLoop());
  EXPECT_EQ(std::vector<UINT>{1}, timers);  // only once the third advance passed 2000
  const auto& lines = TranscriptLines();
  std::size_t third = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == "script advance \"2\"") third = i;
  // The index stays 0 if the line is missing, so this shows that the third advance was reached and
  // noted.
  EXPECT_GT(third, 0u);
  KillTimer(main, 1);
  LoadUiScriptText("advance 5000\nquit 0\n");
  RunLoop();
  // After KillTimer even five seconds bring no further tick, so the count is still the one from
  // the first script.
  EXPECT_EQ(1u, timers.size());
}

TEST_F(WindowTest, APollingWaitOnATimerEndsWhileTheClockIsFrozen) {
  // The previewer's one-second wait: a 100 ms timer, ten of its messages taken by peeking.
  HWND main = MakeMain();
  int procCalls = 0;
  // With a callback given, DispatchMessage calls it for the timer's message, so the ticks are
  // counted here and not by the window procedure.
  SetTimer(main, 1, 100, [&](HWND, UINT, UINT id, DWORD) { procCalls += id == 1; });
  PostMessage(main, WM_USER + 1, 0, 0);  // other messages are left alone
  const std::uint64_t start = clock::TickMs();
  int left = 10;
  MSG m;
  while (left > 0) {
    // An empty poll has to move the frozen clock on a little, or this loop would never see the
    // timer come due. The filter passes over the posted user message.
    if (PeekMessage(&m, main, WM_TIMER, WM_TIMER, PM_REMOVE)) {
      DispatchMessage(&m);
      --left;
    }
  }
  KillTimer(main, 1);
  EXPECT_EQ(10, procCalls);
  // Ten ticks of 100 ms need at least 1000 ms; the upper bound shows that none was late by a whole
  // period.
  EXPECT_GE(clock::TickMs() - start, 1000u);
  EXPECT_LT(clock::TickMs() - start, 1100u);
  // The message posted before the wait is still in the queue.
  EXPECT_EQ(1, QueuedMessageCount());
}

TEST_F(WindowTest, AcceleratorTurnsAKeyIntoItsCommandUnlessTheItemIsGrey) {
  HWND main = MakeMain();
  HMENU bar = CreateMenu(), file = CreatePopupMenu();
  AppendMenu(file, MF_STRING, 200, "&Find");
  AppendMenu(file, MF_STRING | MF_GRAYED, 201, "&Next");
  AppendMenu(bar, MF_POPUP, file, "&File");
  SetMenu(main, bar);
  // Alt+N belongs to the grey item, and 203 has no menu item at all, so both cases of the rule are
  // covered.
  RegisterAccelerators("QLPEEKW_ACCEL", {{FVIRTKEY | FALT, 'S', 200}, {FVIRTKEY | FALT, 'N', 201},
                                         {FVIRTKEY | FCONTROL, VK_HOME, 203}});
  HACCEL accel = LoadAccelerators(GetProgramInstance(), "QLPeekw_Accel");
  ASSERT_NE(0u, accel);
  ShowWindow(main, SW_SHOW);
  // Alt+S gives 200, Alt+N nothing as its item is grey, Ctrl+Home gives 203, Home alone matches no
  // accelerator, and the menu choice gives 200 once more.
  LoadUiScriptText("key Alt+S\nkey Alt+N\nkey Ctrl+Home\nkey Home\nmenu 200\nquit 0\n");
  RunLoop(accel, main);
  EXPECT_EQ((std::vector<UINT>{200, 203, 200}), commands);
  // The item lies in the popup, not in the bar itself; a search by command goes down into the
  // submenus.
  EXPECT_EQ(MF_GRAYED, GetMenuState(bar, 201, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_EQ(0, CheckMenuItem(bar, 200, MF_CHECKED));
  // The call answers the state before the change, so the checkmark set one line earlier is
  // reported while it is being removed.
  EXPECT_EQ(static_cast<int>(MF_CHECKED), CheckMenuItem(bar, 200, MF_UNCHECKED));
  LoadUiScriptText("menu 201\n");
  EXPECT_THROW(RunLoop(accel, main), RunFailed);  // a grey item cannot be chosen
}

TEST_F(WindowTest, SubclassedEditSeesItsKeysFirst) {
  HWND main = MakeMain();
  HWND edit = CreateWindow("edit", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 128, 5, 195, 16, main, 300, 0);
  ShowWindow(main, SW_SHOW);
  SetFocus(edit);
  std::vector<WPARAM> keys;
  int editResult = 0;
  // Declared ahead of the call because the new procedure refers to it, while its value is only
  // known when SubclassWindow returns.
  WNDPROC previous;
  previous = SubclassWindow(edit, [&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_KEYDOWN) {
      keys.push_back(wp);
      if (wp == VK_RETURN || wp == VK_F7) editResult = 134;
      if (wp == VK_ESCAPE) editResult = 27;
    }
    // Passing every message on keeps the edit working; without this Back would be recorded but
    // would not remove a character.
    return CallWindowProc(previous, h, msg, wp, lp);
  });
  LoadUiScriptText("type \"word\"\nkey Back Enter\n");
  MSG m;
  // The result is tested before GetMessage is called, since the script has nothing left after
  // Enter and a further wait would fail the run.
  while (editResult == 0 && GetMessage(&m, 0, 0, 0)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  EXPECT_EQ(134, editResult);
  // The typed word arrives as characters only, so the two named keys are the only key-downs seen.
  EXPECT_EQ((std::vector<WPARAM>{VK_BACK, VK_RETURN}), keys);
  EXPECT_EQ("wor", GetWindowText(edit));
}

TEST_F(WindowTest, ClicksReachTheWindowUnderThePoint) {
  HWND main = MakeMain(WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
  // This control covers the upper half of the window, including the place where the button is put,
  // so the first click lies inside both.
  CreateWindow("borshade", "", WS_CHILD | WS_VISIBLE | 1, 0, 0, 300, 100, main, 70, 0);
  HWND button = CreateWindow("button", "Find", WS_CHILD | WS_VISIBLE, 40, 10, 60, 20, main, 200, 0);
  LoadUiScriptText("click 50 15\nclick 50 150\nquit 0\n");
  RunLoop();
  EXPECT_EQ(std::vector<UINT>{200}, commands);  // through the frame drawn under the button
  EXPECT_EQ(button, GetFocus());
  size_t downs = 0;
  // The main window gets only the click at y 150, below the shade; the one at y 15 went to the
  // button.
  for (UINT m : seen) downs += m == WM_LBUTTONDOWN;
  EXPECT_EQ(1u, downs);  // the second click hit the window itself
}

TEST_F(WindowTest, AnUnscriptedWaitFailsTheRunWithWhatWasShown) {
  HWND main = MakeMain();
  ShowWindow(main, SW_SHOW);
  try {
    RunLoop();
    // Reached only if the loop ended by itself, which would mean that the wait was not noticed.
    FAIL();
  } catch (const RunFailed& f) {
    EXPECT_NE(std::string(f.what()).find("unscripted wait"), std::string::npos);
    // The failure text names the window that was showing, so a log tells where the script ran out.
    EXPECT_NE(std::string(f.what()).find("\"Main\""), std::string::npos);
  }
  LoadUiScriptText("box ok\n");
  EXPECT_THROW(RunLoop(), RunFailed);  // a box answer where no box is open
  LoadUiScriptText("stop 5\n");
  try {
    // A stop command leaves the loop through the fixture's stop handler, with its number as the
    // exit code, and not through WM_QUIT.
    RunLoop();
  } catch (const RunStopped& s) {
    EXPECT_EQ(5, s.code);
  }
}

TEST_F(WindowTest, RunsThatWouldNeverEndFailInstead) {
  HWND main = MakeMain();
  MSG m;
  EXPECT_THROW(
      {
        while (!PeekMessage(&m, 0, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
        }
      },
      RunFailed);
  WNDCLASS wc;
  wc.lpszClassName = "NeverValid";
  wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    // WM_PAINT is swallowed without BeginPaint or the default handling, so the window stays
    // invalid and is asked to paint again and again.
    return msg == WM_PAINT ? 0 : DefWindowProc(h, msg, wp, lp);
  };
  RegisterClass(wc);
  CreateWindow("NeverValid", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, main, 1, 0);
  // The child counts as visible only once its parent is shown, and an invisible window would get
  // no WM_PAINT.
  ShowWindow(main, SW_SHOW);
  EXPECT_THROW(RunLoop(), RunFailed);
}

TEST_F(WindowTest, PaintingWritesCellsTheDrawLogAndTheTranscript) {
  HWND main = MakeMain();
  HWND label = CreateWindow("static", "&Search", WS_CHILD | WS_VISIBLE, 16, 32, 120, 16, main, 5, 0);
  ShowWindow(main, SW_SHOW);
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_TRUE(TranscriptHas("paint " + std::to_string(label) + " 0,0 \"Search\""));
  // 120 pixels make 15 cells: the six letters without the mnemonic mark, then nine blanks.
  EXPECT_EQ("Search         ", SurfaceRows(label)[0]);
  SetWindowText(label, "A && B");
  // Paints at once, without the message loop, so the transcript can be read straight away.
  UpdateWindow(label);
  EXPECT_TRUE(TranscriptHas("text " + std::to_string(label) + " \"A && B\""));
  // A doubled ampersand is drawn as a single one, while the text line above keeps the string as it
  // was set.
  EXPECT_TRUE(TranscriptHas("paint " + std::to_string(label) + " 0,0 \"A & B\""));
  HDC dc = GetDC(main);
  SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  TextOut(dc, 8, 16, "line two", -1);
  ReleaseDC(main, dc);
  // With cells of 8 by 16 pixels, x 8 and y 16 are column 1 of row 1, hence the blank in front.
  EXPECT_EQ(" line two", SurfaceRows(main)[1].substr(0, 9));
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHTTEXT), DrawLog().back().textColour);
  ScrollWindow(main, 0, -16, nullptr, nullptr);
  // Scrolling up by 16 pixels moves the painted cells by exactly one row, without the window
  // painting anew.
  EXPECT_EQ(" line two", SurfaceRows(main)[0].substr(0, 9));
  RECT update;
  ASSERT_TRUE(GetUpdateRect(main, &update, 0));
  RECT client;
  GetClientRect(main, &client);
  EXPECT_EQ(client.bottom - 16, update.top);  // the uncovered band waits for WM_PAINT
}

// One whole scripted run: the same script must give the same transcript every time.
std::vector<std::string> ScriptedRun() {
  ResetWindowSystem();
  ResetUiScriptState();
  OpenUiTranscript("");
  static int ticks;
  // The counter is static so that the procedure can use it without a capture, and it therefore
  // keeps its value between calls. Without this line the second run would go on from the ticks of
  // the first.
  ticks = 0;
  WNDCLASS wc;
  wc.lpszClassName = "RunClass";
  wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      TextOut(dc, 0, 0, "tick " + std::to_string(ticks), -1);
      EndPaint(h, &ps);
      return 0;
    }
    if (msg == WM_TIMER) {
      ++ticks;
      // Marks the whole window for painting, so the new count is drawn by the WM_PAINT that
      // follows.
      InvalidateRect(h, nullptr, 1);
    }
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProc(h, msg, wp, lp);
  };
  RegisterClass(wc);
  HWND main = CreateWindow("RunClass", "Run", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, 0, 0, 0);
  CreateWindow("edit", "", WS_CHILD | WS_VISIBLE, 0, 40, 100, 16, main, 9, 0);
  SetTimer(main, 1, 100, nullptr);
  // The script lets the timer tick, types into the edit by its identifier 9, moves the clock on
  // and closes the window. Alt+F4 leads to WM_DESTROY and so to the end of the loop.
  LoadUiScriptText("advance 100\ntype @9 \"abc\"\nadvance 250\nkey Alt+F4\n");
  MSG m;
  while (GetMessage(&m, 0, 0, 0)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  return TranscriptLines();
}

TEST_F(WindowTest, TheTranscriptOfARunIsTheSameOnEveryRun) {
  std::vector<std::string> first = ScriptedRun();
  // The first run has moved the clock, so it is frozen afresh before being set to a different
  // start.
  clock::Freeze(1700000000);
  clock::Advance(12345);  // another start tick must not change what is shown
  std::vector<std::string> second = ScriptedRun();
  EXPECT_EQ(first, second);
  std::string all;
  for (const std::string& l : first) all += l + "\n";
  // The handles are part of the lines: 32 is the main window and 33 the edit made after it. They
  // come out the same in both runs because ScriptedRun resets the window system first.
  EXPECT_NE(all.find("paint 32 0,0 \"tick 2\""), std::string::npos) << all;
  EXPECT_NE(all.find("text 33 \"abc\""), std::string::npos) << all;
  EXPECT_NE(all.find("destroy 32"), std::string::npos) << all;
}

}  // namespace
}  // namespace ql::winsys::testing
