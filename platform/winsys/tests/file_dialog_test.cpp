/*
 * Drives the open and save dialogs by script over a real scratch directory that plays drive C. The
 * fixture builds the files, maps the drive through QL_DRIVES and prepares one OPENFILENAME, which
 * each test adjusts before the call. Results are read from the fixture's own buffer and from the
 * structure, and the transcript shows what the lists held. The drive mapping is process-wide, so
 * TearDown takes it away again.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dosfs/dosfs.h"
#include "platform/winsys/tests/test_support.h"
#include "tools/testsupport/scratch_files.h"
#include "platform/winsys/winsys.h"

namespace ql::winsys::testing {
namespace {

namespace fs = std::filesystem;

class FileDialogTest : public WinsysTest {
 protected:
  void SetUp() override {
    WinsysTest::SetUp();
    root_ = testsupport::FreshFolder("filedlg");
    fs::create_directories(root_ / "sub");
    std::ofstream(root_ / "report.txt") << "x";
    std::ofstream(root_ / "sub" / "notes.doc") << "y";
    setenv("QL_DRIVES", ("C=" + root_.string()).c_str(), 1);
    // The drive table has to be read again after the variable changes. TearDown does the same
    // after unsetting it, so that no later test sees this scratch drive.
    dosfs::ReloadEnvironment();
    // The length is given because the filter has NUL characters inside it. Built from the bare
    // literal, the string would stop after the first description.
    ofn_.lpstrFilter = std::string("All Files (*.*)\0*.*\0Text Files (*.TXT)\0*.TXT\0\0", 44);
    // The dialog writes its answer straight into file_, which starts out empty, and nMaxFile tells
    // it how much room there is.
    ofn_.lpstrFile = file_;
    ofn_.nMaxFile = sizeof file_;
    ofn_.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  }
  void TearDown() override {
    unsetenv("QL_DRIVES");
    dosfs::ReloadEnvironment();
    WinsysTest::TearDown();
  }
  fs::path root_;
  char file_[80] = {};
  OPENFILENAME ofn_;
};

TEST_F(FileDialogTest, ScriptChoosesAFileThroughRealDirectories) {
  // "sub" is a directory, so the first entry only moves the dialog into it. The second names a
  // file without regard to case, and the answer carries the name as it is on disk.
  LoadUiScriptText("dialog FileOpen\nfile \"sub\"\nfile \"NOTES.DOC\"\n");
  ASSERT_TRUE(GetOpenFileName(&ofn_));
  EXPECT_STREQ("c:\\sub\\notes.doc", file_);
  // "c:\sub\" has 7 characters, so the name starts at 7. "notes." adds 6, so the extension starts
  // at 13.
  EXPECT_EQ(7, ofn_.nFileOffset);
  EXPECT_EQ(13, ofn_.nFileExtension);
  EXPECT_EQ("", dosfs::CurrentDirectory(0).value_or("?"));  // OFN_NOCHANGEDIR
  // What the lists showed on the way: the files and the directories of the real root.
  EXPECT_NE(Transcript().find("\"report.txt\""), std::string::npos);
  EXPECT_NE(Transcript().find("\"[sub]\""), std::string::npos);
  // Backslashes are doubled in the transcript, and the C++ literal doubles them once more.
  EXPECT_NE(Transcript().find("\"c:\\\\sub\""), std::string::npos);
}

TEST_F(FileDialogTest, CancelAndMissingFilesAnswerFalse) {
  // A missing file brings a message box and leaves the dialog open, so the script has to answer
  // the box and then cancel. Cancelling is no error, so the extended error stays 0.
  LoadUiScriptText("file \"absent.txt\"\nbox ok \"File not found\"\nfile cancel\n");
  EXPECT_FALSE(GetOpenFileName(&ofn_));
  EXPECT_EQ(0u, CommDlgExtendedError());
  EXPECT_STREQ("", file_);
  ofn_.nMaxFile = 8;
  LoadUiScriptText("file \"report.txt\"\n");
  EXPECT_FALSE(GetOpenFileName(&ofn_));  // "c:\report.txt" does not fit in 8
  EXPECT_EQ(FNERR_BUFFERTOOSMALL, CommDlgExtendedError());
}

TEST_F(FileDialogTest, SaveAsksBeforeReplacingAFile) {
  // Replaces the flags from SetUp, so OFN_FILEMUSTEXIST no longer holds and a new name can be
  // accepted.
  ofn_.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
  // Answering no returns to the dialog without a result. "c:\new.txt" does not exist, so it is
  // taken without a question.
  LoadUiScriptText("dialog FileSave\nfile \"report.txt\"\nbox no \"replace\"\nfile \"c:\\new.txt\"\n");
  ASSERT_TRUE(GetSaveFileName(&ofn_));
  EXPECT_STREQ("c:\\new.txt", file_);
}

TEST_F(FileDialogTest, AHookSeesTheDialogFirstAndCanEndItWithADirectory) {
  // A directory-only browse in the manner of the client's hook: OK on the current
  // directory's own text ends the dialog with it.
  ofn_.Flags = OFN_ENABLEHOOK | OFN_HIDEREADONLY;
  ofn_.lpfnHook = [this](HWND dlg, UINT msg, WPARAM wp, LPARAM) -> UINT {
    if (msg == WM_INITDIALOG) {
      ShowWindow(GetDlgItem(dlg, 1120), SW_HIDE);
      SetDlgItemText(dlg, 1152, "c:\\");
      return 1;
    }
    if (msg == WM_COMMAND && LOWORD(wp) == IDOK) {
      std::string text = GetDlgItemText(dlg, 1152);
      std::string here = GetDlgItemText(dlg, 1088);
      // Answering 0 passes OK on to the dialog. The script gives "c:\sub" twice: the first time it
      // differs from the current "c:\" and the dialog moves there, the second time they are equal
      // and the hook ends the dialog.
      if (text != here) return 0;  // the dialog changes directory itself
      std::snprintf(file_, sizeof file_, "%s", here.c_str());
      // The 1 given here becomes the true answer of GetOpenFileName. The hook has filled file_
      // itself, because it ends the dialog before the usual handling of OK.
      EndDialog(dlg, 1);
      return 1;
    }
    return 0;
  };
  LoadUiScriptText("dialog FileOpen\nfile \"c:\\sub\"\nfile \"c:\\sub\"\n");
  ASSERT_TRUE(GetOpenFileName(&ofn_));
  EXPECT_STREQ("c:\\sub", file_);
}

}  // namespace
}  // namespace ql::winsys::testing
