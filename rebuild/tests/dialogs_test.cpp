// The choice dialog and its sub-dialogs in process, answered by UI scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/flavour.h"
#include "core/string_files.h"
#include "core/tests/child_process.h"
#include "platform/winsys/host_paths.h"
#include "platform/winsys/tests/test_support.h"
#include "rebuild/dialog_templates.h"
#include "rebuild/dialogs.h"
#include "rebuild/rebuild_state.h"

namespace {

using namespace ql;
using rebuild::State;

// Each test queues a UI script, runs the dialog to its end and then reads the outcome from
// State(). That state is shared by the whole process, so SetUp replaces it before each test.
class ChoiceDialogTest : public winsys::testing::WinsysTest {
 protected:
  void SetUp() override {
    WinsysTest::SetUp();
    core::SetFlavour(core::BuildKind::Windows);
    const std::string dir = winsys::ExecutableDirectory() + "/";
    core::OpenStringFiles(dir + "quilsys.ctx", dir + "mendql.ctx");
    rebuild::RegisterRebuildTemplates();
    State() = rebuild::RebuildState{};
    // Slot value 0 names a table, so an empty slot has to hold -1.
    State().choice.FillSlots(-1);
    // Set without a closing backslash on purpose: the tests check that OK adds it.
    State().choice.SetDatasetDirectory("C:\\DATA");
  }
  void TearDown() override {
    core::CloseStringFiles();
    WinsysTest::TearDown();
  }
  // The script has to be loaded before the dialog runs, as RunChoiceDialog returns only with the
  // answer. The first line is supplied here, so callers start with the steps for Mend2Dlg and name
  // only the dialogs met after it.
  void Choose(const std::string& script) {
    winsys::LoadUiScriptText("dialog Mend2Dlg\n" + script);
    rebuild::RunChoiceDialog();
  }
};

TEST_F(ChoiceDialogTest, AllTablesBoxChoosesEveryTableButTheLastTwoSlots) {
  Choose("check 205\npress 1\n");
  EXPECT_EQ(State().dialogAnswer, rebuild::kAnswerOk);
  EXPECT_EQ(State().choice.Mode(), 'N');
  for (int k = 0; k < rebuild::kTableSlots; ++k)
    EXPECT_EQ(State().choice.Slot(k), k < 23 ? k : -1) << "slot " << k;
  EXPECT_EQ(State().choice.DatasetDirectory(), "C:\\DATA\\");

  // This run starts from the state the first one left. Clearing 205 must empty the slots it
  // filled, so that only box 225 counts, and the directory already ends in a backslash.
  Choose("check 205\ncheck 205 0\ncheck 225\npress 1\n");
  for (int k = 0; k < rebuild::kTableSlots; ++k)
    EXPECT_EQ(State().choice.Slot(k), k == 19 ? 19 : -1) << "slot " << k;
  EXPECT_EQ(State().choice.DatasetDirectory(), "C:\\DATA\\") << "one backslash only";
}

TEST_F(ChoiceDialogTest, FullTextOnlyKeepsProfilesAndOffersTheRange) {
  // The first "press 1" closes MndOptDlg, the second accepts the choice dialog beneath it.
  Choose("select 202 \"Rebuild full text only\"\npress 237\ndialog MndOptDlg\npress 1\npress 1\n");
  EXPECT_EQ(State().choice.Mode(), 'S');
  EXPECT_EQ(State().options.range, "0-0") << "an empty range shows and stores zeros";
  EXPECT_EQ(State().choice.Slot(0), 0);
  for (int k = 1; k < rebuild::kTableSlots; ++k) EXPECT_EQ(State().choice.Slot(k), -1);
}

TEST_F(ChoiceDialogTest, SecondDirectoryIsAskedUntilOneIsGiven) {
  // Choosing this entry opens MndPathDlg at once. Cancelling it leaves no directory, so OK in the
  // choice dialog opens it again instead of finishing; only after a path is given does the last OK
  // go through.
  Choose(
      "select 202 \"Take over full text from a second directory\"\n"
      "dialog MndPathDlg\npress 2\n"
      "press 1\n"
      "dialog MndPathDlg\ntext 1002 \"c:\\second\"\npress 1\n"
      "dialog Mend2Dlg\npress 1\n");
  EXPECT_EQ(State().dialogAnswer, rebuild::kAnswerOk);
  EXPECT_EQ(State().choice.Mode(), 'D');
  EXPECT_EQ(State().choice.SecondDirectory(), "c:\\second\\");
  EXPECT_EQ(State().choice.Slot(0), 0);
}

TEST_F(ChoiceDialogTest, BrowseButtonFillsTheSecondDirectory) {
  const std::string host = core::testing::FreshFolder("browse") + "/second";
  std::filesystem::create_directories(host);
  // The host path starts with a slash, so a folder /x/second becomes c:\x\second.
  std::string dos = "c:" + host;
  for (char& c : dos)
    if (c == '/') c = '\\';
  Choose(
      "select 202 \"Take over full text from a second directory\"\n"
      "dialog MndPathDlg\npress 1005\nfile \"" + dos + "\"\npress 1\n"
      "dialog MndPathDlg\npress 1\ndialog Mend2Dlg\npress 1\n");
  EXPECT_EQ(State().choice.Mode(), 'D');
  EXPECT_EQ(State().choice.SecondDirectory(), dos + "\\") << Transcript();
}

TEST_F(ChoiceDialogTest, CancelAnswers27) {
  Choose("press 2\n");
  EXPECT_EQ(State().dialogAnswer, rebuild::kAnswerCancel);
}

TEST(HelpText, ASingleLineFeedBecomesABlankAndABlankLineStays) {
  // A line feed followed by another one stays, any other becomes a blank. Of the two after "b" the
  // first stays and the second turns into the blank before "c".
  EXPECT_EQ(rebuild::HelpText("a\nb\n\nc"), "a b\n c");
  // Only the last of a run of line feeds is followed by none: the others stay line breaks.
  EXPECT_EQ(rebuild::HelpText("a\n\n\nb\n"), "a\n\n b ");
  // Longer text is cut at 1500 characters.
  EXPECT_EQ(rebuild::HelpText(std::string(2000, 'x')).size(), 1500u);
}

}  // namespace
