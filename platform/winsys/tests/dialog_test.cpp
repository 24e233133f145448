/*
 * Runs dialogs from registered templates while a UI script plays the user, and checks what the
 * dialog returns and what its procedure saw. The script must be loaded before a modal dialog
 * opens, because DialogBox does not return until the dialog has ended. ChoiceProc fills the choice
 * dialog, reacts to its controls and ends it with 13 for OK or 27 for Cancel, leaving the choices
 * in the fixture's members. The modeless test runs its own message loop instead, and the hook test
 * looks at keys before the dialog gets them.
 */
#include <string>
#include <vector>

#include "platform/winsys/tests/test_support.h"
#include "platform/winsys/winsys.h"

namespace ql::winsys::testing {
namespace {

class DialogTest : public WinsysTest {
 protected:
  void SetUp() override {
    WinsysTest::SetUp();
    // The choice dialog's shape: a sorted drop-down list, an "all" box, table boxes, buttons.
    DialogTemplate t;
    // The tests open this template under names in differing case, so the lookup has to ignore
    // case.
    t.name = "MEND2DLG";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.x = 1;
    t.y = 1;
    t.cx = 315;
    t.cy = 200;
    // Each item gives class, id, text, x, y, width, height and style, with sizes in dialog units.
    // The order of the items is also the tab order, so moving one changes which control gets the
    // first focus.
    t.items = {{"combobox", 202, "", 15, 12, 285, 48, CBS_DROPDOWNLIST | CBS_SORT | WS_TABSTOP},
               {"button", 205, "&All tables", 90, 53, 70, 8, BS_AUTOCHECKBOX | WS_TABSTOP},
               {"button", 206, "Profiles", 20, 65, 70, 8, BS_AUTOCHECKBOX | WS_TABSTOP},
               {"button", 207, "Words", 20, 74, 70, 8, BS_AUTOCHECKBOX | WS_TABSTOP},
               {"button", IDOK, "OK", 73, 120, 36, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
               {"button", IDCANCEL, "Cancel", 118, 120, 36, 14, BS_PUSHBUTTON | WS_TABSTOP},
               {"button", 237, "Options", 208, 120, 36, 14, BS_PUSHBUTTON | WS_TABSTOP}};
    RegisterDialogTemplate(t);
    WNDCLASS wc;
    wc.lpszClassName = "MendQLClass";
    wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      if (msg == WM_DESTROY) PostQuitMessage(0);
      return DefWindowProc(h, msg, wp, lp);
    };
    RegisterClass(wc);
    // The owner of the dialogs in these tests, so it has to exist before one of them is opened.
    main_ = CreateWindow("MendQLClass", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, 0, 0, 0);
  }

  // The dialog procedure of the choice dialog, keeping what it was told.
  BOOL ChoiceProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
      case WM_INITDIALOG:
        // Added unsorted on purpose of the check: CBS_SORT puts them as "All steps", "Full text
        // only", "Scan tables", "Take over", which makes entry 2 below "Scan tables".
        for (const char* mode : {"Scan tables", "All steps", "Full text only", "Take over"})
          SendDlgItemMessage(dlg, 202, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mode));
        SendDlgItemMessage(dlg, 202, CB_SETCURSEL, 2, 0);
        // Tests rely on button 237 being disabled: a script may not press it, and moving backwards
        // through the tab stops must pass it by.
        EnableWindow(GetDlgItem(dlg, 237), 0);
        // Answering 1 leaves it to the dialog to set the focus on the first tab stop.
        return 1;
      case WM_COMMAND:
        if (LOWORD(wp) == 205 && HIWORD(wp) == BN_CLICKED) {
          // An automatic check box has already toggled when BN_CLICKED arrives, so this reads the
          // new state, which is then copied to both table boxes.
          UINT all = IsDlgButtonChecked(dlg, 205);
          CheckDlgButton(dlg, 206, all);
          CheckDlgButton(dlg, 207, all);
        }
        if (LOWORD(wp) == 202 && HIWORD(wp) == CBN_SELCHANGE) mode = GetDlgItemText(dlg, 202);
        // Only the id is tested, so OK counts whether it came from a click or from Enter.
        if (LOWORD(wp) == IDOK) {
          // Read before EndDialog, while the controls are sure to exist.
          tables = {IsDlgButtonChecked(dlg, 206), IsDlgButtonChecked(dlg, 207)};
          EndDialog(dlg, 13);
        }
        if (LOWORD(wp) == IDCANCEL) EndDialog(dlg, 27);
        return 1;
      default:
        return 0;
    }
  }

  // Blocks until ChoiceProc calls EndDialog and answers the value given there.
  int RunChoice() {
    return DialogBox(GetProgramInstance(), "Mend2Dlg", main_,
                     [this](HWND d, UINT m, WPARAM w, LPARAM l) { return ChoiceProc(d, m, w, l); });
  }

  HWND main_ = 0;
  // Written on CBN_SELCHANGE and kept after the dialog has gone, as is tables, so a second dialog
  // in the same test starts with the values of the first.
  std::string mode;
  std::vector<UINT> tables;
};

TEST_F(DialogTest, ModalDialogAnsweredByTheScriptReturnsItsButton) {
  // Checking 205 sets 206 and 207 through ChoiceProc, which is why tables becomes {1, 1} although
  // the script never touches those two. The number 1 in "press 1" is IDOK.
  LoadUiScriptText("dialog Mend2Dlg\nselect 202 \"Scan tables\"\ncheck 205\npress 1\n");
  EXPECT_EQ(13, RunChoice());
  EXPECT_EQ("Scan tables", mode);
  EXPECT_EQ((std::vector<UINT>{1, 1}), tables);
  EXPECT_TRUE(IsWindowEnabled(main_));  // the owner is given back
  EXPECT_NE(Transcript().find("template=\"MEND2DLG\" modal"), std::string::npos);
  EXPECT_NE(Transcript().find(" 13\n"), std::string::npos);
  // Enter presses the default button, Esc cancels; the sorted list put "All steps" first.
  LoadUiScriptText("key Enter\n");
  EXPECT_EQ(13, RunChoice());
  LoadUiScriptText("key Esc\n");
  EXPECT_EQ(27, RunChoice());
}

TEST_F(DialogTest, TheScriptRefusesActionsTheDialogCannotTake) {
  // In turn: another dialog's name, a disabled button, an id no control has, an entry text that is
  // not in the list, and an index past its four entries.
  const char* scripts[] = {"dialog MndPathDlg\n", "press 237\n", "press 999\n", "select 202 \"Nothing\"\n",
                           "select 202 9\n"};
  for (const char* s : scripts) {
    LoadUiScriptText(s);
    // The exception leaves through DialogBox, and the next round opens the same dialog again, so a
    // failed run must not leave anything behind that blocks a new one.
    EXPECT_THROW(RunChoice(), RunFailed) << s;
  }
}

TEST_F(DialogTest, ControlsOfTheDialogKeepTheirStateAndOrder) {
  HWND seenCombo = 0;
  LoadUiScriptText("key Esc\n");
  DialogBox(0, "MEND2DLG", main_, [&](HWND d, UINT m, WPARAM w, LPARAM l) -> BOOL {
    if (m == WM_COMMAND) {
      EXPECT_EQ(seenCombo, GetFocus());  // on the first tab stop
    }
    // ChoiceProc goes first so that the list is filled before the checks below. The focus check
    // above has to come before it, because it may end the dialog.
    BOOL r = ChoiceProc(d, m, w, l);
    if (m == WM_INITDIALOG) {
      seenCombo = GetDlgItem(d, 202);
      EXPECT_EQ(0u, GetFocus());  // the focus comes after WM_INITDIALOG
      char text[32];
      SendMessage(seenCombo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
      EXPECT_STREQ("All steps", text);  // sorted without regard to case
      EXPECT_EQ("Scan tables", GetWindowText(seenCombo));  // entry 2 of the sorted list
      EXPECT_EQ(GetDlgItem(d, 205), GetNextDlgTabItem(d, seenCombo, 0));
      // The last argument 1 asks for the previous stop. Going back from the first stop wraps round
      // to the end of the items.
      EXPECT_EQ(GetDlgItem(d, IDCANCEL), GetNextDlgTabItem(d, seenCombo, 1));  // 237 is disabled
      RECT r;
      GetWindowRect(GetDlgItem(d, IDOK), &r);
      // Each unit is two pixels both ways here: 36 by 14 units become 72 by 28 pixels.
      EXPECT_EQ(72, r.right - r.left);  // 36 dialog units
      EXPECT_EQ(28, r.bottom - r.top);
    }
    return r;
  });
  // Shows that the procedure really ran its WM_INITDIALOG checks. The combo box must then be gone,
  // since a modal dialog destroys its controls when it ends.
  EXPECT_NE(0u, seenCombo);
  EXPECT_FALSE(IsWindow(seenCombo));
}

TEST_F(DialogTest, ModelessDialogGetsItsKeysThroughIsDialogMessage) {
  DialogTemplate t;
  t.name = "MndOptDlg";
  t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  t.cx = 184;
  t.cy = 60;
  // The label has to stand directly before edit 702, because its mnemonic passes the focus on to
  // the control that follows.
  t.items = {{"static", 701, "&First", 5, 5, 100, 8, SS_LEFT},
             {"edit", 702, "", 110, 6, 50, 8, WS_TABSTOP | WS_BORDER},
             {"edit", 704, "", 110, 21, 50, 8, WS_TABSTOP | WS_BORDER},
             {"button", IDOK, "OK", 29, 40, 36, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
             {"button", IDCANCEL, "Cancel", 74, 40, 36, 14, WS_TABSTOP}};
  RegisterDialogTemplate(t);
  std::vector<int> commands;
  std::string first, second;
  HWND dlg = CreateDialog(0, "mndoptdlg", main_, [&](HWND d, UINT m, WPARAM w, LPARAM) -> BOOL {
    if (m == WM_INITDIALOG) return 1;
    if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED) {
      commands.push_back(LOWORD(w));
      // Both texts are read again at each click, so the values checked at the end are those from
      // the moment of Cancel.
      first = GetDlgItemText(d, 702);
      second = GetDlgItemText(d, 704);
      // Ends the loop below: GetMessage answers 0 and leaves the 4 in m.wParam.
      if (LOWORD(w) == IDCANCEL) PostQuitMessage(4);
    }
    return 0;
  });
  ASSERT_NE(0u, dlg);
  EXPECT_TRUE(IsWindowVisible(dlg));
  EXPECT_EQ(GetDlgItem(dlg, 702), GetFocus());
  // "12" goes into 702, Tab moves to 704 for "34", and Enter presses the default button. Shift+Tab
  // and Alt+F both lead to 702, where "9" replaces the selected "12", and Esc gives IDCANCEL.
  LoadUiScriptText("type \"12\"\nkey Tab\ntype \"34\"\nkey Enter\nkey Shift+Tab Alt+F\ntype \"9\"\nkey Esc\n");
  MSG m;
  while (GetMessage(&m, 0, 0, 0)) {
    // A message the dialog has used is finished. Translating and dispatching it as well would
    // handle the same key twice.
    if (IsDialogMessage(dlg, &m)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  EXPECT_EQ(4, static_cast<int>(m.wParam));
  EXPECT_EQ((std::vector<int>{IDOK, IDCANCEL}), commands);
  // Alt+F went to the edit after the "&First" label, whose text was selected and replaced.
  EXPECT_EQ("9", first);
  EXPECT_EQ("34", second);
  EXPECT_TRUE(IsWindow(dlg));  // a modeless dialog stays until the program destroys it
  DestroyWindow(dlg);
}

TEST_F(DialogTest, MessageFilterHookSeesDialogKeysFirstAndBoxesNestInDialogs) {
  std::vector<int> commands;
  HHOOK hook = SetWindowsHookEx(WH_MSGFILTER, [&](int code, WPARAM, LPARAM lp) -> LRESULT {
    MSG* msg = reinterpret_cast<MSG*>(lp);
    // Answering 0 lets the message go on to the dialog, so only F1 is held back.
    if (code != MSGF_DIALOGBOX || msg->message != WM_KEYDOWN || msg->wParam != VK_F1) return 0;
    // The key is addressed to the control with the focus, a direct child, so its parent is the
    // dialog.
    HWND dlg = GetParent(msg->hwnd);
    // Posted and not sent, so the hook returns before the command opens the message box.
    PostMessage(dlg, WM_COMMAND, 10, 0);  // F1 asks the dialog for help
    return 1;
  }, 0, 0);
  // The box opened by F1 takes the "box ok" action from inside the dialog's own run. Once it is
  // answered the dialog goes on and receives Esc, hence the result 27.
  LoadUiScriptText("key F1\nbox ok \"help\"\nkey Esc\n");
  int result = DialogBox(0, "MEND2DLG", main_, [&](HWND d, UINT m, WPARAM w, LPARAM l) -> BOOL {
    if (m == WM_COMMAND && LOWORD(w) == 10) {
      commands.push_back(10);
      MessageBox(d, "No help here", "Help", MB_OK);
      return 1;
    }
    return ChoiceProc(d, m, w, l);
  });
  // Taken off so that dialogs opened afterwards do not pass their keys through it.
  UnhookWindowsHookEx(hook);
  EXPECT_EQ(27, result);
  EXPECT_EQ(std::vector<int>{10}, commands);
}

}  // namespace
}  // namespace ql::winsys::testing
