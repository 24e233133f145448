// qlpeekw on a real terminal (a tmux pane of 80 x 25): what it shows, the keys a user presses,
// and the terminal it leaves behind, after Esc and after a signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "preview_child.h"
#include "tools/testsupport/scratch_files.h"
#include "tools/testsupport/terminal_session.h"

namespace ql::previewer {
namespace {

using testsupport::TerminalSession;

constexpr int kWaitMs = 15000;

class QlpeekwTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TerminalSession::TmuxPath().empty()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
    folder_ = testing::FreshFolder("peekterm");
    std::string text;
    for (int i = 1; i <= 60; ++i)
      text += "Line " + std::to_string(i) + (i == 45 ? " holds the kumquat budget" : " of the sample text") + "\n";
    testing::WriteFile(folder_ + "/doc.txt", text);
    testing::WriteFile(folder_ + "/peek.ctl", "!budget!" + folder_ + "/doc.txt");
  }

  std::string Around(const std::string& run) const { return testsupport::CommandAroundRun(folder_, run); }
  void ExpectTerminalAsBefore(TerminalSession& term, const std::string& exit) {
    EXPECT_EQ("", testsupport::CheckTerminalGivenBack(term, folder_, exit, "Document Preview", kWaitMs));
  }

  std::string folder_;
};

TEST_F(QlpeekwTerminalTest, PagesFindsAWordAndLeavesTheTerminalAsItWas) {
  TerminalSession term(folder_, 80, 25, Around(std::string(QL_QLPEEKW) + " " + folder_ + "/peek.ctl"));
  ASSERT_TRUE(term.Started());
  std::string screen;
  ASSERT_TRUE(term.WaitFor("Line 1 of", kWaitMs, &screen)) << screen;
  EXPECT_NE(std::string::npos, screen.find("Document Preview")) << screen;
  EXPECT_NE(std::string::npos, screen.find("Search for:")) << screen;

  term.SendKeys({"PgDn"});
  ASSERT_TRUE(term.WaitFor("Line 19 of", kWaitMs, &screen)) << screen;
  EXPECT_EQ(std::string::npos, screen.find("Line 1 of")) << screen;

  // Alt+S opens the find field; the word typed is found further on and highlighted there.
  term.SendKeys({"M-s"});
  term.SendText("kumquat");
  term.SendKeys({"Enter"});
  ASSERT_TRUE(term.WaitFor("Line 45 holds", kWaitMs, &screen)) << screen;
  const std::string coloured = term.Capture(true);
  const std::size_t word = coloured.find("kumquat");  // the find field shows it in capitals
  ASSERT_NE(std::string::npos, word) << coloured;
  // The highlight shows as a change of colours right before the word and right after it.
  EXPECT_EQ('m', coloured[word - 1]) << coloured;
  EXPECT_EQ('\033', coloured[word + 7]) << coloured;

  term.SendKeys({"Escape"});
  ExpectTerminalAsBefore(term, "EXIT=0");
}

TEST_F(QlpeekwTerminalTest, ASignalStillGivesTheTerminalBack) {
  // The inner shell becomes the program, so its pid is the program's.
  const std::string pidFile = folder_ + "/pid";
  TerminalSession term(folder_, 80, 25,
                       Around("sh -c 'echo $$ > " + pidFile + "; exec " + std::string(QL_QLPEEKW) + " " + folder_ +
                              "/peek.ctl'"));
  ASSERT_TRUE(term.Started());
  std::string screen;
  ASSERT_TRUE(term.WaitFor("Line 1 of", kWaitMs, &screen)) << screen;
  const int pid = std::atoi(testsupport::ReadWholeFile(pidFile).c_str());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(0, kill(pid, SIGTERM));
  ExpectTerminalAsBefore(term, "EXIT=143");
}

}  // namespace
}  // namespace ql::previewer
