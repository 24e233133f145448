// The client's dialogs: the General preferences and their settings, the dialog filter of
// nested dialogs, the comment editor and the refusal of a path too long for its buffer.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <sstream>
#include <string>

#include "core/message_boxes.h"
#include "core/recording_hooks.h"
#include "core/settings_table.h"
#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/tests/temp_drive.h"
#include "platform/winsys/dialog.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/ui_script.h"
#include "platform/winsys/winuser.h"
#include "tools/testsupport/scratch_files.h"
#include "winclient/browse.h"
#include "winclient/client_dialogs.h"
#include "winclient/modal_dialog.h"
#include "winclient/tests/client_test_support.h"
#include "winclient/window_procedures.h"

namespace {

using namespace ql;
using namespace ql::winclient;
using namespace ql::winsys;

// Plays scripted users against the client's modal dialogs. A test loads its UI script first,
// because the call that runs a dialog returns only once the script has ended it, and then checks
// the result, the settings file, the transcript or the recorded error boxes. The fixture supplies
// a fresh settings folder and a frame window. Tests of the preferences and the comment editor must
// register their templates before opening the dialog.
class ClientDialogs : public ql::winclient::testing::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    windir_ = ql::testsupport::FreshFolder("windir");
    // The final 1 replaces a value already in the environment. WriteIni and Ini use the same
    // folder, so the test and the client see one file.
    setenv("QL_WINDIR", windir_.c_str(), 1);
    core::ResetConfirmPolicy();
    Layer().frame = OpenFrame(16);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so the variable would otherwise reach later
    // tests.
    unsetenv("QL_WINDIR");
    ClientTest::TearDown();
  }
  // Opening the stream truncates the file, so each call replaces all settings. The temporary
  // stream closes at the end of the statement, which puts the text on disk before a dialog reads
  // it.
  void WriteIni(const std::string& text) { std::ofstream(windir_ + "/rurorera.ini") << text; }
  std::string Ini() const {
    std::ifstream in(windir_ + "/rurorera.ini");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void RegisterPreferences() {
    DialogTemplate t;
    t.name = "PrefGeneralDlg";
    t.cx = 200;
    t.cy = 120;
    // WS_GROUP starts a new group, so 501 and 502 exclude each other, as do 503 to 505, without
    // either choice clearing the other. The same style on OK ends the second group.
    t.items = {{"button", 500, "&Resize", 5, 5, 100, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
               {"button", 501, "&Enter", 5, 20, 100, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
               {"button", 502, "&Tab", 5, 30, 100, 10, BS_AUTORADIOBUTTON},
               {"button", 503, "&Always", 5, 45, 100, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
               {"button", 504, "&Data", 5, 55, 100, 10, BS_AUTORADIOBUTTON},
               {"button", 505, "&Never", 5, 65, 100, 10, BS_AUTORADIOBUTTON},
               {"button", 1, "OK", 5, 90, 40, 14, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
               {"button", 2, "Cancel", 50, 90, 40, 14, WS_TABSTOP},
               {"button", 10, "Help", 95, 90, 40, 14, WS_TABSTOP}};
    RegisterDialogTemplate(t);
  }
  static void RegisterComment() {
    DialogTemplate t;
    t.name = "CommentDlg";
    t.cx = 300;
    t.cy = 150;
    t.items = {{"edit", 101, "", 5, 5, 290, 110, ES_MULTILINE | ES_WANTRETURN | WS_TABSTOP},
               {"button", 1, "OK", 5, 125, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
               {"button", 2, "Cancel", 50, 125, 40, 14, WS_TABSTOP}};
    RegisterDialogTemplate(t);
    // The host's procedure: the block's text in the edit, read back on OK.
    ql::winclient::testing::TestCommentProcedure() = [](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> int {
      // Only WM_INITDIALOG carries the block's address, so it is kept for the later WM_COMMAND.
      // Being static, it serves one open comment dialog at a time.
      static CommentBlock* block = nullptr;
      if (message == WM_INITDIALOG) {
        block = reinterpret_cast<CommentBlock*>(lParam);
        SetDlgItemText(dialog, 101, block->text);
        if (IsCommentReadOnly()) SubclassReadOnlyEdit(GetDlgItem(dialog, 101));
        return 1;
      }
      if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        // The text is read before EndDialog, while the edit still exists, and only for OK, so
        // Cancel leaves the block as it was.
        if (LOWORD(wParam) == IDOK) block->text = GetDlgItemText(dialog, 101);
        EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 2);
        return 1;
      }
      return 0;
    };
  }

  std::string windir_;
};

TEST_F(ClientDialogs, ThePreferencesShowAndWriteTheirSettings) {
  RegisterPreferences();
  struct Case {
    const char* ini;
    const char* script;  // after the dialog opened
    const char* written;
  };
  // The first case also normalises spelling: "ALWAYS!" comes back as ALWAYS. The second shows the
  // defaults, since SOMETIMES is no known level and the other two keys are absent. The third
  // changes every setting, with 501 giving 3.0 Keys=FALSE. The last picks 503 but cancels, so
  // NEVER stays.
  const Case cases[] = {
      // OK at once writes what the dialog showed.
      {"ResizeWin=NO\n3.0 Keys=false\nConfirmLevel=ALWAYS!\n", "press 1\n",
       "ResizeWin=No\n3.0 Keys=FALSE\nConfirmLevel=ALWAYS\n"},
      {"ConfirmLevel=SOMETIMES\n", "press 1\n", "ConfirmLevel=DATACHANGE\n3.0 Keys=TRUE\nResizeWin=Yes\n"},
      {"", "check 500 0\ncheck 501\ncheck 505\npress 1\n", "ConfirmLevel=NEVER\n3.0 Keys=FALSE\nResizeWin=No\n"},
      {"ConfirmLevel=NEVER\n", "check 503\npress 2\n", "ConfirmLevel=NEVER\n"},
  };
  for (const Case& c : cases) {
    WriteIni(std::string("[General]\n") + c.ini);
    LoadUiScriptText(std::string("dialog PrefGeneralDlg\n") + c.script);
    ASSERT_TRUE(RunClientDialog(1115));
    std::string ini = Ini();
    // Each expected line is looked for on its own, so order and additional lines in the file do
    // not matter. Every line in the table must end with a newline, or strchr would answer null.
    for (const char* line = c.written; *line != '\0';) {
      const char* end = std::strchr(line, '\n');
      const std::string wanted(line, end);
      EXPECT_NE(ini.find(wanted), std::string::npos) << c.ini << " gave\n" << ini;
      line = end + 1;
    }
  }
  // The third case was the last one confirmed with OK and it wrote 3.0 Keys=FALSE; the cancelled
  // fourth must not have changed that.
  EXPECT_FALSE(ThreeKeysOn()) << "the field controls take the convention at once";
  // Makes the check below start from the file written next and not from the level the dialog left.
  core::ResetConfirmPolicy();
  WriteIni("[General]\nConfirmLevel=NEVER\n");
  EXPECT_TRUE(core::NeedConfirm(1501)) << "NEVER asks nothing";
}

TEST_F(ClientDialogs, ANestedDialogLeavesTheOuterDialogsFilterInPlace) {
  DialogTemplate outer;
  outer.name = "OuterDlg";
  outer.cx = 100;
  outer.cy = 60;
  outer.items = {{"button", 1, "OK", 5, 40, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP}};
  RegisterDialogTemplate(outer);
  // The copy differs in name only, so the script tells the two dialogs apart by name while OK is
  // button 1 in both.
  DialogTemplate inner = outer;
  inner.name = "InnerDlg";
  RegisterDialogTemplate(inner);
  std::vector<std::string> seen;
  bool filterAfterInner = false;
  const DLGPROC innerProc = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> BOOL {
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) EndDialog(dialog, 1);
    return message == WM_INITDIALOG || message == WM_COMMAND;
  };
  const DLGPROC outerProc = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> BOOL {
    if (message == WM_COMMAND && LOWORD(wParam) == kDialogHelpCommand) {
      seen.push_back("help");
      RunModalDialog("InnerDlg", innerProc);
      // Sampled as soon as the inner dialog has ended and while the outer one still runs, the
      // moment at which a filter removed too early would show.
      filterAfterInner = DialogFilterInstalled();
      return 1;
    }
    // F7 arrives as a message of its own with the key code in wParam: VK_F7 is 0x76, hence "f7
    // 118".
    if (message == kDialogF7Message) {
      seen.push_back("f7 " + std::to_string(wParam));
      return 1;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) EndDialog(dialog, 1);
    return message == WM_INITDIALOG || message == WM_COMMAND;
  };
  // F1 opens the inner dialog and press 1 closes it. F7 and the second F1 then go to the outer
  // dialog, and they arrive only if its filter survived. The last two presses close the inner and
  // then the outer dialog.
  LoadUiScriptText("dialog OuterDlg\nkey F1\ndialog InnerDlg\npress 1\ndialog OuterDlg\nkey F7\nkey F1\ndialog InnerDlg\npress 1\npress 1\n");
  EXPECT_EQ(RunModalDialog("OuterDlg", outerProc), 1) << Transcript();
  EXPECT_EQ(seen, (std::vector<std::string>{"help", "f7 118", "help"})) << "F1 after the inner dialog still asks for help";
  EXPECT_TRUE(filterAfterInner);
  EXPECT_FALSE(DialogFilterInstalled()) << "the outer dialog took it away";
}

TEST_F(ClientDialogs, ACommentComesBackWithItsLineEndsAndALongOneIsCutAfterAWarning) {
  RegisterComment();
  std::string text;
  for (int i = 0; i < 12; ++i) text += "Line " + std::to_string(i) + " of a comment that runs over several lines.\n";
  const std::string original = text;
  LoadUiScriptText("dialog CommentDlg\npress 1\n");
  EXPECT_EQ(EditComment(5, 5, 10, 60, text, false), kCommentStored);
  EXPECT_EQ(text, original) << "carriage returns added for the edit are taken out again";
  // The transcript spells control characters out, so the doubled backslashes match the letters
  // \r\n.
  EXPECT_TRUE(TranscriptContains("Line 3 of a comment that runs over several lines.\\r\\nLine 4")) << "the edit shows lines";

  const std::string typed(3100, 'x');
  LoadUiScriptText("dialog CommentDlg\ntext 101 \"" + typed + "\"\npress 1\n");
  EXPECT_EQ(EditComment(5, 5, 10, 60, text, false), kCommentStored);
  // The warning does not refuse the comment: it is still stored, cut to the limit.
  EXPECT_EQ(text, std::string(kCommentLimit, 'x'));
  const auto boxes = core::recording::CallsOf("ShowErrorBox");
  // Exactly one box also shows that the first, shorter comment raised none.
  ASSERT_EQ(boxes.size(), 1u) << "a warning before the cut";
  EXPECT_NE(boxes[0].args[0].find("(101)"), std::string::npos) << boxes[0].args[0];

  text = original;
  LoadUiScriptText("dialog CommentDlg\ntype @101 \"more\"\nkey @101 Down\npress 2\n");
  EXPECT_EQ(EditComment(5, 5, 10, 60, text, true), kCommentLeft);
  EXPECT_EQ(text, original);
  EXPECT_FALSE(TranscriptContains("\"moreLine 0")) << "a read-only comment takes no typing";
}

TEST_F(ClientDialogs, APathTooLongForItsBufferIsRefused) {
  dosfs::testing::TempDrive drive;
  // "data" and eight names of eight letters with their separators make 76 characters, and "c:\"
  // brings the path to 79.
  const std::string deep = "data/" + std::string(8, 'a') + "/" + std::string(8, 'b') + "/" + std::string(8, 'c') + "/" +
                           std::string(8, 'd') + "/" + std::string(8, 'e') + "/" + std::string(8, 'f') + "/" +
                           std::string(8, 'g') + "/" + std::string(8, 'h');
  // Creates the whole chain of directories, so the refusal below can only come from the length and
  // not from a missing path.
  drive.WriteHostFile(deep + "/.keep", "");
  std::string dos = "c:\\" + deep;
  for (char& c : dos)
    if (c == '/') c = '\\';
  // With its terminating null the path needs 80 bytes, one more than 79.
  ASSERT_GT(dos.size() + 1, 79u);
  LoadUiScriptText("file \"" + dos + "\"\npress 1\n");
  EXPECT_EQ(BrowseForPath(0, "", kBrowseDirectory), "");
  const auto boxes = core::recording::CallsOf("ShowErrorBox");
  ASSERT_EQ(boxes.size(), 1u) << Transcript();
  EXPECT_NE(boxes[0].args[0].find(core::StringText(3975)), std::string::npos);

  // The first level of the same tree exists too and is short enough, so it is accepted and gets a
  // closing backslash.
  const std::string shorter = "c:\\data\\" + std::string(8, 'a');
  LoadUiScriptText("file \"" + shorter + "\"\npress 1\n");
  EXPECT_EQ(BrowseForPath(0, "", kBrowseDirectory), shorter + "\\");
}

}  // namespace
