/*
 * Sends window messages straight to each kind of control and checks the replies, the text shown
 * and the notifications that reach the parent. The fixture's parent window records every
 * WM_COMMAND as an (id, code) pair, and the tests search that record after acting on a child.
 * Input goes to a control's handle directly, so no message loop runs, except in the password test,
 * where a script supplies the text. What a control draws is checked only after UpdateWindow has
 * made it paint. The scroll bar test uses a window class of its own, because it collects
 * WM_VSCROLL instead.
 */
#include <string>
#include <vector>

#include "platform/winsys/tests/test_support.h"
#include "platform/winsys/ansi_text.h"
#include "platform/winsys/winsys.h"

namespace ql::winsys::testing {
namespace {

// A parent that keeps the notifications its controls send.
class ControlTest : public WinsysTest {
 protected:
  void SetUp() override {
    WinsysTest::SetUp();
    WNDCLASS wc;
    wc.lpszClassName = "Holder";
    // The low word of wp is the control id and the high word the notification code. The message
    // still goes on to DefWindowProc, so recording changes nothing in how the parent behaves.
    wc.lpfnWndProc = [this](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      if (msg == WM_COMMAND) notes.push_back({LOWORD(wp), HIWORD(wp)});
      return DefWindowProc(h, msg, wp, lp);
    };
    RegisterClass(wc);
    parent = CreateWindow("Holder", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0);
  }
  // The id travels in the menu argument of CreateWindow, as is usual for child windows, and comes
  // back in the parent's WM_COMMAND. The parent must exist already, so this is for use after
  // SetUp. The controls all lie at the same place, which does no harm because messages go to
  // handles and not to screen points.
  HWND Make(const char* cls, DWORD style, int id, const char* text = "") {
    return CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 200, 64, parent, id, 0);
  }
  void Type(HWND h, const std::string& chars) {
    // The cast to unsigned char keeps a byte above 127 from being sign-extended into a huge
    // WPARAM.
    for (char c : chars) SendMessage(h, WM_CHAR, static_cast<unsigned char>(c), 1);
  }
  // Searches everything recorded since SetUp. A true answer means the notification came at some
  // time in the test, not that it came last or only once.
  bool Noted(WORD id, WORD code) const {
    for (auto& n : notes)
      if (n.first == id && n.second == code) return true;
    return false;
  }
  HWND parent = 0;
  std::vector<std::pair<WORD, WORD>> notes;
};

TEST_F(ControlTest, EditKeepsItsLimitSelectionAndStyles) {
  HWND e = Make("edit", ES_UPPERCASE, 10);
  // With a limit of 5, "abc" fits whole. Of "defg" only "d" and "e" go in, and the refused
  // characters bring EN_MAXTEXT.
  SendMessage(e, EM_LIMITTEXT, 5, 0);
  Type(e, "abc");
  EXPECT_EQ("ABC", GetWindowText(e));
  EXPECT_TRUE(Noted(10, EN_CHANGE));
  Type(e, "defg");
  EXPECT_EQ("ABCDE", GetWindowText(e));  // the sixth character is refused
  EXPECT_TRUE(Noted(10, EN_MAXTEXT));
  // Positions 1 to 3 cover "BC" of "ABCDE", the end being exclusive. Typing replaces the
  // selection, and ES_UPPERCASE turns "x" into "X", which gives "AXDE".
  SendMessage(e, EM_SETSEL, 1, 3);
  EXPECT_EQ(MAKELPARAM(1, 3), SendMessage(e, EM_GETSEL, 0, 0));
  Type(e, "x");
  EXPECT_EQ("AXDE", GetWindowText(e));
  // The pair 0, -1 selects the whole text. The backspace then deletes the selection and not just
  // one character, so the text that returns can only have come from the clipboard.
  SendMessage(e, EM_SETSEL, 0, -1);
  SendMessage(e, WM_COPY, 0, 0);
  Type(e, "\b");
  EXPECT_EQ("", GetWindowText(e));
  SendMessage(e, WM_PASTE, 0, 0);
  EXPECT_EQ("AXDE", GetWindowText(e));
  EXPECT_EQ(1, SendMessage(e, EM_GETMODIFY, 0, 0));

  HWND ro = Make("edit", ES_READONLY, 11, "fixed");
  // A read-only edit still receives WM_CHAR but leaves its text alone.
  Type(ro, "zz");
  EXPECT_EQ("fixed", GetWindowText(ro));
  EXPECT_TRUE(TranscriptHas("beep 0"));
}

TEST_F(ControlTest, PasswordEditHidesItsTextFromTheScreenTranscriptAndClipboard) {
  HWND p = Make("edit", ES_PASSWORD, 12);
  // The text arrives as a script action, which is carried out while GetMessage waits. The loop
  // below therefore pumps messages until the edit is no longer empty.
  LoadUiScriptText("text 12 \"s3cret\"\n");
  MSG m;
  while (GetWindowText(p).empty() && GetMessage(&m, 0, 0, 0)) DispatchMessage(&m);
  // Painting has to happen before the transcript and the surface are searched, otherwise the
  // missing password would prove nothing.
  UpdateWindow(p);
  EXPECT_EQ("s3cret", GetWindowText(p));
  EXPECT_EQ(std::string::npos, Transcript().find("s3cret")) << Transcript();
  // One star stands for each of the six characters, and the window is named by its handle in
  // decimal.
  EXPECT_TRUE(TranscriptHas("text " + std::to_string(p) + " \"******\""));
  EXPECT_EQ("******", SurfaceRows(p)[0].substr(0, 6));
  // GetWindowText still gives the program the real text, but WM_COPY on a full selection must put
  // nothing on the clipboard.
  SendMessage(p, EM_SETSEL, 0, -1);
  SendMessage(p, WM_COPY, 0, 0);
  OpenClipboard(parent);
  EXPECT_EQ("", GetClipboardText());
  CloseClipboard();
}

TEST_F(ControlTest, ListBoxSortsKeepsItemDataAndMovesTheSelection) {
  HWND lb = Make("listbox", LBS_SORT | LBS_NOTIFY, 20);
  // The sort ignores case, so both apples come before "banana". "Apple" stays ahead of "apple",
  // which is also the order they were added in.
  for (const char* s : {"pear", "Apple", "banana", "apple"})
    SendMessage(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  std::vector<std::string> order;
  char buf[32];
  for (int i = 0; i < SendMessage(lb, LB_GETCOUNT, 0, 0); ++i) {
    // LB_GETTEXT is given no buffer size, so buf must be large enough for the longest entry and
    // its terminator.
    SendMessage(lb, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
    order.push_back(buf);
  }
  EXPECT_EQ((std::vector<std::string>{"Apple", "apple", "banana", "pear"}), order);
  // Entry 2 is "banana". Deleting entry 0 moves it to index 1, and both its data 777 and the
  // selection must move with it.
  SendMessage(lb, LB_SETITEMDATA, 2, 777);
  SendMessage(lb, LB_SETCURSEL, 2, 0);
  SendMessage(lb, LB_DELETESTRING, 0, 0);
  EXPECT_EQ(1, SendMessage(lb, LB_GETCURSEL, 0, 0));  // the selection follows its entry
  EXPECT_EQ(777, SendMessage(lb, LB_GETITEMDATA, 1, 0));
  // A start index of -1 searches from the top. LB_FINDSTRING matches a beginning without regard to
  // case, so "PE" finds "pear" at index 2. LB_FINDSTRINGEXACT wants the whole entry, so "pe" finds
  // nothing.
  EXPECT_EQ(2, SendMessage(lb, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("PE")));
  EXPECT_EQ(LB_ERR, SendMessage(lb, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("pe")));
  SendMessage(lb, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(2, SendMessage(lb, LB_GETCURSEL, 0, 0));
  EXPECT_TRUE(Noted(20, LBN_SELCHANGE));
  // The point's y is 0, which lies in the first row, so the double click also moves the selection
  // from 2 to 0.
  SendMessage(lb, WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 0));
  EXPECT_EQ(0, SendMessage(lb, LB_GETCURSEL, 0, 0));
  EXPECT_TRUE(Noted(20, LBN_DBLCLK));
  // Three entries are left, so index 9 is out of range and answers LB_ERR.
  EXPECT_EQ(LB_ERR, SendMessage(lb, LB_GETTEXTLEN, 9, 0));
}

TEST_F(ControlTest, ComboBoxShowsItsSelectionAndDropsItsList) {
  HWND cb = Make("combobox", CBS_DROPDOWNLIST | CBS_SORT, 30);
  for (const char* s : {"Take over", "All steps", "Scan tables", "Full text only"})
    SendMessage(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // The sorted order is "All steps", "Full text only", "Scan tables", "Take over", so index 2 is
  // "Scan tables" and VK_UP goes to index 1.
  SendMessage(cb, CB_SETCURSEL, 2, 0);
  EXPECT_EQ("Scan tables", GetWindowText(cb));
  SendMessage(cb, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ("Full text only", GetWindowText(cb));
  EXPECT_TRUE(Noted(30, CBN_SELCHANGE));
  SendMessage(cb, WM_KEYDOWN, VK_F4, 0);
  EXPECT_EQ(1, SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_TRUE(Noted(30, CBN_DROPDOWN));
  SendMessage(cb, CB_SETITEMDATA, 0, 5);
  EXPECT_EQ(5, SendMessage(cb, CB_GETITEMDATA, 0, 0));
  // Emptying the list must also clear the text shown, since the entry it came from is gone.
  SendMessage(cb, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(0, SendMessage(cb, CB_GETCOUNT, 0, 0));
  EXPECT_EQ("", GetWindowText(cb));

  HWND editable = Make("combobox", CBS_DROPDOWN, 31);
  // CBS_DROPDOWN has an edit field, and characters sent to the combo box itself must reach it.
  Type(editable, "c:\\data");
  EXPECT_EQ("c:\\data", GetWindowText(editable));
  EXPECT_TRUE(Noted(31, CBN_EDITCHANGE));
}

TEST_F(ControlTest, ButtonsCheckToggleAndKeepRadioGroups) {
  HWND box = Make("button", BS_AUTOCHECKBOX, 40, "Profiles");
  HWND manual = Make("button", BS_CHECKBOX, 41, "Manual");
  // WS_GROUP starts a radio group that runs on in creation order to the next WS_GROUP. One and Two
  // therefore belong together and "Other group" stands alone, so creating these in another order
  // would change the groups.
  HWND r1 = Make("button", BS_AUTORADIOBUTTON | WS_GROUP, 42, "One");
  HWND r2 = Make("button", BS_AUTORADIOBUTTON, 43, "Two");
  HWND other = Make("button", BS_AUTORADIOBUTTON | WS_GROUP, 44, "Other group");
  // Checked in advance, so that the clicks in the first group have something to disturb if the
  // group border is not respected.
  SendMessage(other, BM_SETCHECK, 1, 0);
  SendMessage(box, WM_LBUTTONDOWN, 0, 0);
  SendMessage(box, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(1, SendMessage(box, BM_GETCHECK, 0, 0));
  SendMessage(manual, WM_LBUTTONDOWN, 0, 0);
  SendMessage(manual, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(0, SendMessage(manual, BM_GETCHECK, 0, 0));  // the program sets it on BN_CLICKED
  EXPECT_TRUE(Noted(41, BN_CLICKED));
  // Space pressed and released is a click as well, so r1 is checked before the click on r2 has to
  // clear it.
  SendMessage(r1, WM_KEYDOWN, VK_SPACE, 0);
  SendMessage(r1, WM_KEYUP, VK_SPACE, 0);
  SendMessage(r2, WM_LBUTTONDOWN, 0, 0);
  SendMessage(r2, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(0, SendMessage(r1, BM_GETCHECK, 0, 0));
  EXPECT_EQ(1, SendMessage(r2, BM_GETCHECK, 0, 0));
  EXPECT_EQ(1, SendMessage(other, BM_GETCHECK, 0, 0));  // another group is left alone
  EnableWindow(box, 0);
  SendMessage(box, WM_LBUTTONDOWN, 0, 0);
  SendMessage(box, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(1, SendMessage(box, BM_GETCHECK, 0, 0));  // a disabled box does not change
  UpdateWindow(box);
  EXPECT_EQ("[X] Profiles", SurfaceRows(box)[0].substr(0, 12));
}

TEST_F(ControlTest, ScrollBarsKeepRangeAndPositionAndTellTheParent) {
  std::vector<WPARAM> scrolls;
  WNDCLASS wc;
  wc.lpszClassName = "View";
  wc.lpfnWndProc = [&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    // SB_ENDSCROLL is left out so that the list holds one code for each action and can be compared
    // whole.
    if (msg == WM_VSCROLL && LOWORD(wp) != SB_ENDSCROLL) scrolls.push_back(LOWORD(wp));
    return DefWindowProc(h, msg, wp, lp);
  };
  RegisterClass(wc);
  HWND view = CreateWindow("View", "", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0, 300, 200, 0, 0, 0);
  RECT r;
  GetClientRect(view, &r);
  // The vertical bar takes 17 pixels from the window's 300, which leaves a client width of 283.
  EXPECT_EQ(300 - 17, r.right);
  SetScrollRange(view, SB_VERT, 0, 40, 1);
  // SetScrollPos answers the previous position, here 0, and not the one it has just set.
  EXPECT_EQ(0, SetScrollPos(view, SB_VERT, 55, 1));
  EXPECT_EQ(40, GetScrollPos(view, SB_VERT));  // held to the range
  SetScrollRange(view, SB_VERT, 0, 0, 1);      // an empty range hides the bar
  GetClientRect(view, &r);
  EXPECT_EQ(300, r.right);
  HWND bar = CreateWindow("scrollbar", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, 17, 100, view, 50, 0);
  SetScrollRange(bar, SB_CTL, 0, 10, 0);
  // The bar is 100 high, with an arrow at each end: y 2 hits the upper arrow and y 98 the lower.
  // At y 60 the click lands in the track below the thumb, which stays at the top because the view
  // only records and never sets a position.
  SendMessage(bar, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 2));
  SendMessage(bar, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 98));
  SendMessage(bar, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 60));
  SendMessage(bar, WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ((std::vector<WPARAM>{SB_LINEUP, SB_LINEDOWN, SB_PAGEDOWN, SB_TOP}), scrolls);
}

TEST_F(ControlTest, CustomClassesDrawAndActAsTheProgramsExpect) {
  // The style number picks what a "borshade" draws: 1 gives a frame and 2 a line, as the draw log
  // shows below.
  HWND shade = Make("borshade", 1, 60);
  HWND line = Make("borshade", 2, 61);
  HWND bb = Make("borbtn", BS_PUSHBUTTON, 1267, "Next");
  // This message hands the button a bitmap handle in wp, which is kept as a window property and
  // can be read back from there.
  SendMessage(bb, WM_USER + 14, 0x55, 0);
  EXPECT_EQ(0x55u, GetProp(bb, "borbtn.bitmap"));
  SendMessage(bb, WM_LBUTTONDOWN, 0, 0);
  SendMessage(bb, WM_LBUTTONUP, 0, 0);
  EXPECT_TRUE(Noted(1267, BN_CLICKED));
  // Emptied so that the entries below come from the two updates alone. Their order matters: the
  // frame is expected at index 0 and the line at index 1.
  ClearDrawLog();
  UpdateWindow(shade);
  UpdateWindow(line);
  ASSERT_GE(DrawLog().size(), 2u);
  EXPECT_EQ(DrawEntry::Kind::Frame, DrawLog()[0].kind);
  EXPECT_EQ(DrawEntry::Kind::Line, DrawLog()[1].kind);
  EXPECT_TRUE(EqualsNoCase(GetClassName(shade), "BORSHADE"));
}

}  // namespace
}  // namespace ql::winsys::testing
