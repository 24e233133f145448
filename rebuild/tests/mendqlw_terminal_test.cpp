// mendqlw on a real terminal (a tmux pane of 80 x 25): its dialogs answered by keys on a
// dataset made with qldataset, and the terminal it leaves behind after a rebuild and after a
// fatal error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/tests/child_process.h"
#include "platform/winsys/host_paths.h"
#include "tools/testsupport/terminal_session.h"

namespace {

namespace fs = std::filesystem;
using ql::testsupport::TerminalSession;

constexpr int kWaitMs = 15000;

class MendqlwTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TerminalSession::TmuxPath().empty()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
    folder_ = ql::core::testing::FreshFolder("mendterm");
    program_ = ql::winsys::ExecutableDirectory() + "/mendqlw";
  }

  std::string Around(const std::string& run) const { return ql::testsupport::CommandAroundRun(folder_, run); }
  void ExpectTerminalAsBefore(TerminalSession& term, const std::string& exit) {
    EXPECT_EQ("", ql::testsupport::CheckTerminalGivenBack(term, folder_, exit, "MendQL", kWaitMs));
  }

  std::string folder_;
  std::string program_;
};

TEST_F(MendqlwTerminalTest, TheDialogsAreAnsweredByKeysAndTheResultIsShown) {
  const fs::path data = fs::path(folder_) / "data";
  ASSERT_EQ(0, ql::core::testing::RunProgram("qldataset", {"create", data.string(), "--id", "DOCS1"}, "").exitCode);
  fs::create_directories(data / "status");
  std::string dos = data.string();
  for (char& c : dos)
    if (c == '/') c = '\\';
  TerminalSession term(folder_, 80, 25, Around(program_ + " 'datapath=C:" + dos + ":DOCS1'"));
  ASSERT_TRUE(term.Started());
  std::string screen;
  ASSERT_TRUE(term.WaitFor("This program repairs a dataset.", kWaitMs, &screen)) << screen;
  term.SendKeys({"Enter"});
  // The choice dialog: the mode list has the focus; Tab reaches "All tables", Space checks it.
  ASSERT_TRUE(term.WaitFor("What do you want to do?", kWaitMs, &screen)) << screen;
  EXPECT_NE(std::string::npos, screen.find("Scan tables only")) << screen;
  term.SendKeys({"Tab", "Space"});
  ASSERT_TRUE(term.WaitFor("[X] Profiles", kWaitMs, &screen)) << screen;
  term.SendKeys({"Enter"});
  ASSERT_TRUE(term.WaitFor("The rebuild has finished successfully.", kWaitMs, &screen)) << screen;
  term.SendKeys({"Enter"});
  ExpectTerminalAsBefore(term, "EXIT=0");
}

TEST_F(MendqlwTerminalTest, AFatalErrorShowsItsBoxAndEndsWith144) {
  // No connection string and no datapath file beside the program: fatal -9.
  TerminalSession term(folder_, 80, 25, Around(program_));
  ASSERT_TRUE(term.Started());
  std::string screen;
  ASSERT_TRUE(term.WaitFor("Error Accessing Data", kWaitMs, &screen)) << screen;
  term.SendKeys({"Enter"});
  ExpectTerminalAsBefore(term, "EXIT=144");
}

}  // namespace
