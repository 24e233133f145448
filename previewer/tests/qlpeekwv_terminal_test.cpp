// qlpeekwv on a real terminal (a tmux pane of 80 x 30): the keys of its menus and accelerators
// reach it, and Alt+F4 closes it wherever the user stands, leaving the terminal as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "preview_child.h"
#include "tools/testsupport/terminal_session.h"

namespace ql::previewer {
namespace {

using testsupport::TerminalSession;

constexpr int kWaitMs = 15000;

class QlpeekwvTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TerminalSession::TmuxPath().empty()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
    folder_ = testing::FreshFolder("peekvterm");
    std::filesystem::create_directories(folder_ + "/win");
    std::filesystem::create_directories(folder_ + "/scc");
    testing::WriteFile(folder_ + "/scc/sc59vw.dll", "");
    std::string dosDir = folder_ + "/scc";
    for (char& c : dosDir)
      if (c == '/') c = '\\';
    testing::WriteFile(folder_ + "/win/scc.ini", "[SCCVIEWER59]\r\nLoadDir=C:" + dosDir + "\r\n");
    std::string text;
    for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + " of the report\r\n";
    testing::WriteFile(folder_ + "/report.txt", text);
  }

  // Starts the viewer on the report, waits for its first page, sends each key and waits for
  // the text it brings on the screen, then Alt+F4.
  void RunKeys(const std::vector<std::pair<std::string, std::string>>& steps) {
    TerminalSession term(folder_, 80, 30,
                         testsupport::CommandAroundRun(folder_, std::string(QL_QLPEEKWV) + " " + folder_ +
                                                                    "/report.txt DOC42 42 Report '|0'"),
                         {"QL_WINDIR=" + folder_ + "/win"});
    ASSERT_TRUE(term.Started());
    std::string screen;
    ASSERT_TRUE(term.WaitFor("line 1 of the report", kWaitMs, &screen)) << screen;
    for (const auto& [key, wait] : steps) {
      term.SendKeys({key});
      ASSERT_TRUE(term.WaitFor(wait, kWaitMs, &screen)) << key << ":\n" << screen;
    }
    term.SendKeys({"M-F4"});
    EXPECT_EQ("", testsupport::CheckTerminalGivenBack(term, folder_, "EXIT=0", "Document Viewer", kWaitMs));
  }

  std::string folder_;
};

// Ctrl+S is the Search accelerator, not the terminal's stop of its output.
TEST_F(QlpeekwvTerminalTest, CtrlSOpensTheSearchAndAltF4ClosesAfterIt) {
  RunKeys({{"C-s", "Find what"}, {"Escape", "line 3 of the report"}});
}

// Alt+F4 with a menu open, or the menu bar still chosen after Esc, closes the program.
TEST_F(QlpeekwvTerminalTest, AltF4ClosesWithAMenuOpen) {
  RunKeys({{"M-f", "Print setup"}});
}

TEST_F(QlpeekwvTerminalTest, AltF4ClosesWithTheMenuBarChosen) {
  RunKeys({{"M-f", "Print setup"}, {"Escape", "line 3 of the report"}});
}

}  // namespace
}  // namespace ql::previewer
