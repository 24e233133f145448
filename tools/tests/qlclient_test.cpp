// The client interface through its test host: qlclient as a real process on a dataset made
// by qldataset, driven by UI scripts, checked by its transcript.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/testsupport/scratch_files.h"
#include "tools/testsupport/ui_script_run.h"

namespace {

using ql::testsupport::ChildOptions;
using ql::testsupport::RunUnderUiScript;
using ql::testsupport::ScriptedRun;

const std::string kBin = QL_BIN_DIR;
constexpr int kRunMs = 60000;

class QlclientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ql::testsupport::FreshFolder("qlclient");
    data_ = root_ + "/data";
    ASSERT_EQ(Tool({"qldataset", "create", data_, "--id", "DOCS1"}), 0);
    ASSERT_EQ(Tool({"qldataset", "add", data_, "USERS", "55=ADMIN", "56=Admin", "62=DEFAULT"}), 0);
    ASSERT_EQ(Tool({"qldataset", "add", data_, "USERS", "55=PAT", "56=Pat", "62=MINE"}), 0);
    ASSERT_EQ(Tool({"qldataset", "add", data_, "SCREEN", "275=DEFAULT"}), 0);
  }

  int Tool(std::vector<std::string> args) {
    ChildOptions options;
    options.args = {kBin + "/" + args[0]};
    options.args.insert(options.args.end(), args.begin() + 1, args.end());
    return RunUnderUiScript(options, "", ql::testsupport::FreshFolder("qlclient_tool"), kRunMs).exitCode;
  }

  ScriptedRun Client(const std::string& script, std::vector<std::string> options, const std::string& screen = "640x480") {
    ChildOptions child;
    child.args = {kBin + "/qlclient"};
    child.args.insert(child.args.end(), options.begin(), options.end());
    child.args.push_back("C:" + data_ + ":DOCS1");
    child.environment = {"QL_SCREEN=" + screen};
    child.dropEnvironment = {"QL_UI_", "QL_WINDIR=", "QL_SCREEN="};
    ScriptedRun run = RunUnderUiScript(child, script, ql::testsupport::FreshFolder("qlclient_run"), kRunMs);
    for (const std::string& line : run.transcript) transcript_ += line + "\n";
    return run;
  }

  static bool Has(const ScriptedRun& run, const std::string& piece) {
    for (const std::string& line : run.transcript)
      if (line.find(piece) != std::string::npos) return true;
    return false;
  }
  static bool Ends(const ScriptedRun& run, const std::string& tail) {
    for (const std::string& line : run.transcript)
      if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) return true;
    return false;
  }
  // The "qlclient ..." lines, in order.
  static std::vector<std::string> HostLines(const ScriptedRun& run) {
    std::vector<std::string> lines;
    for (const std::string& line : run.transcript)
      if (line.rfind("qlclient ", 0) == 0) lines.push_back(line.substr(9));
    return lines;
  }

  std::string root_;
  std::string data_;
  std::string transcript_;
};

TEST_F(QlclientTest, ScreensShowTheGeometryTheCellMetricsGive) {
  struct Layout {
    const char* screen;
    const char* mainScreen;
    const char* statusWindow;
    const char* statusButtons;
    const char* nextPrevBar;
  };
  // The profile screen's cells are 13 x 21, other windows' 9 x 18 (a pop-up's columns 8).
  const Layout layouts[] = {
      {"640x480", "rect=0,2,632,386", " 0,417,632,18", " 516,0,53,18", " 0,388,632,27"},
      {"800x600", "rect=0,2,792,506", " 0,537,792,18", " 676,0,53,18", " 0,508,792,27"},
  };
  for (const Layout& l : layouts) {
    const ScriptedRun run = Client("stop 0\n", {"--windows"}, l.screen);
    ASSERT_EQ(run.exitCode, 0) << transcript_;
    EXPECT_TRUE(Has(run, "class=\"QuilsysScreenClass\" parent=32 id=0 " + std::string(l.mainScreen))) << l.screen;
    EXPECT_TRUE(Ends(run, l.statusWindow)) << l.screen;
    EXPECT_TRUE(Ends(run, l.statusButtons)) << l.screen;
    EXPECT_TRUE(Ends(run, l.nextPrevBar)) << l.screen;
    EXPECT_TRUE(Has(run, "rect=26,21,120,19 style=0x50000000 text=\"Document 1 of 3\"")) << "column 2, row 2 less 1";
    EXPECT_TRUE(Has(run, "class=\"QuilsysScreenClass\" parent=32 id=0 rect=90,68,368,136")) << "a type-12 screen";
    EXPECT_TRUE(Has(run, "class=\"QuilsysSubClass\" owner=32 rect=160,204,248,100")) << "a pop-up";
    EXPECT_TRUE(Has(run, "paint 53 0,0 \"Author & Typist\""));
  }
}

TEST_F(QlclientTest, KeysMoveThroughTheKeyModelIntoCommandsAndTimeOut) {
  const ScriptedRun run = Client(
      "key F1 F3 Ctrl+F4 Shift+Tab Home PgDn\ntype \"a\"\nkey Alt+F\nkey A\nadvance 4000\nadvance 2000\nstop 0\n",
      {"--read-keys", "--timeout=5"});
  ASSERT_EQ(run.exitCode, 0) << transcript_;
  EXPECT_EQ(HostLines(run), (std::vector<std::string>{"screen DEFAULT", "key 128", "key 130", "key 154", "key 9", "key 140",
                                                      "key 150", "key 97", "command 145", "key 0", "loop 177"}))
      << transcript_;
  EXPECT_TRUE(Has(run, "menu popup \"&File\""));
  EXPECT_TRUE(Has(run, "\"Work with the documents\"")) << "the status line describes the pop-up";
}

TEST_F(QlclientTest, InTheListStatesAMenuCommandIsItsHotLetter) {
  // Item 7 of the first pop-up is "&7 Return" (command 16, string 1761 "Return").
  const ScriptedRun run = Client("key Alt+F\nkey 7\nkey Esc\nstop 0\n", {"--read-keys", "--state=-5"});
  ASSERT_EQ(run.exitCode, 0) << transcript_;
  EXPECT_TRUE(Has(run, "menu choose 1016"));
  EXPECT_EQ(HostLines(run), (std::vector<std::string>{"screen DEFAULT", "key 82", "key 27"})) << transcript_;
}

TEST_F(QlclientTest, ACommandTheRightsTableForbidsIsGreyAndTheKeyboardCannotChooseIt) {
  // Row 2 of the rights table holds states 16 to 23; byte 1 bit 0 is adding in state 16.
  std::string table(128, 'F');
  table[2 * 9 + 1] = 'E';
  const ScriptedRun refused = Client("key Alt+F\nkey A\nkey Esc\nkey Ins\nstop 0\n", {"--rights-table=" + table});
  ASSERT_EQ(refused.exitCode, 0) << transcript_;
  EXPECT_TRUE(Has(refused, "menu grey 1145"));
  EXPECT_TRUE(Has(refused, "beep 0"));
  EXPECT_FALSE(Has(refused, "qlclient command 145")) << "neither the menu nor the accelerator runs it";
  EXPECT_NE(Client("menu 1145\n", {"--rights-table=" + table}).exitCode, 0) << "the script cannot choose a grey item";

  const ScriptedRun allowed = Client("key Ins\nstop 0\n", {});
  EXPECT_TRUE(Has(allowed, "qlclient command 145")) << transcript_;
}

TEST_F(QlclientTest, F1InAMenuShowsTheCommandsHelp) {
  const ScriptedRun run = Client("key Alt+F\nkey F1\nstop 0\n", {});
  ASSERT_EQ(run.exitCode, 0) << transcript_;
  EXPECT_TRUE(Has(run, "help \"rurorera.hlp\" context 3345")) << transcript_;
  EXPECT_FALSE(Has(run, "qlclient command 145"));
}

TEST_F(QlclientTest, AFieldPromptShowsItsHelpAndOffersTheIndex) {
  const ScriptedRun run = Client("key Down\nkey F1\nkey Esc\nkey Esc\nstop 0\n", {"--prompt=3"});
  ASSERT_EQ(run.exitCode, 0) << transcript_;
  EXPECT_TRUE(Has(run, "class=\"QuilsysSubClass\" owner=32 rect=40,68,512,118")) << "3 right of and 1 below the field";
  EXPECT_TRUE(Has(run, "text=\"Type the id or press F4 to choose it from the list of users.\""));
  EXPECT_TRUE(Has(run, "text 58 \"Help Index\""));
  EXPECT_EQ(HostLines(run), (std::vector<std::string>{"screen DEFAULT"})) << transcript_;
}

TEST_F(QlclientTest, CtrlF1OffersTheExtraItemToAUserWithRight28) {
  const ScriptedRun run = Client("key Ctrl+F1\nkey F1\nkey Esc\nkey Esc\nkey F7\nkey Esc\nstop 0\n", {"--read-keys"});
  ASSERT_EQ(run.exitCode, 0) << transcript_;
  EXPECT_TRUE(Has(run, "text=\"lose this menu\"")) << "the first label, its hot letter written apart";
  EXPECT_TRUE(Has(run, "text=\"Choose 0 to close this menu or 1 for the extra item\""));
  EXPECT_EQ(HostLines(run), (std::vector<std::string>{"screen DEFAULT", "key 134", "key 27"})) << transcript_;

  std::string rights(32, 'F');
  rights[2 * 3] = 'E';  // byte 3 without bit 4: no right 28
  const ScriptedRun without = Client("key Ctrl+F1\nkey Esc\nstop 0\n", {"--read-keys", "--rights=" + rights});
  EXPECT_FALSE(Has(without, "lose this menu"));
  EXPECT_EQ(HostLines(without), (std::vector<std::string>{"screen DEFAULT", "key 27"})) << transcript_;
}

TEST_F(QlclientTest, AClickAboveTheListRowsSelectsNothing) {
  const ScriptedRun run = Client("click 20 5\nclick 20 40\nkey Enter\nstop 0\n", {"--list=3"});
  ASSERT_EQ(run.exitCode, 0) << transcript_;
  EXPECT_TRUE(Has(run, "beep 0"));
  EXPECT_EQ(HostLines(run), (std::vector<std::string>{"screen DEFAULT", "row 2 key 13"})) << transcript_;
}

TEST_F(QlclientTest, AUserWithoutHisScreenGetsTheDefaultAfterABox) {
  const ScriptedRun run = Client("box ok \"layout is missing\"\nstop 0\n", {"--user=PAT"});
  ASSERT_EQ(run.exitCode, 0) << transcript_;
  EXPECT_EQ(HostLines(run).front(), "screen DEFAULT");
}

TEST_F(QlclientTest, TheSessionMayEndAndTheSystemCloseLeaves) {
  const ScriptedRun profile = Client("endsession\nmenu 61536\nstop 0\n", {});
  ASSERT_EQ(profile.exitCode, 0) << transcript_;
  EXPECT_TRUE(Has(profile, "endsession allowed"));
  EXPECT_EQ(HostLines(profile), (std::vector<std::string>{"screen DEFAULT", "loop 144"}));

  const ScriptedRun list = Client("menu 61536\n", {"--state=19"});
  EXPECT_EQ(list.exitCode, 0) << transcript_;
  EXPECT_EQ(HostLines(list), (std::vector<std::string>{"screen DEFAULT", "loop 164"})) << "the host's close hook leaves";
}

}  // namespace
