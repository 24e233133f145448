// The client interface through its test host: qlclient as a real process on a dataset made
// by qldataset, driven by UI scripts, checked by its transcript.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/fil_transport.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "core/table_operations.h"

#include "tools/testsupport/scratch_files.h"
#include "tools/testsupport/ui_script_run.h"

namespace {

using ql::testsupport::ChildOptions;
using ql::testsupport::RunUnderUiScript;
using ql::testsupport::ScriptedRun;

// Runs the real qlclient process against a freshly made dataset and judges it by what it leaves
// behind. Client hands it a script of keys, clicks and dialog answers; Has, Ends and HostLines
// then search the transcript, and Dump shows what reached the tables. Most data goes in through
// qldataset; what that tool cannot take is added through the file transport in this process or
// written straight into control.dat, in both cases before the client starts. A second fixture
// further down adds drives, applications and documents, so that documents are opened by a program
// that really runs.
const std::string kBin = QL_BIN_DIR;
// The time limit of each child run, in milliseconds, for the tools as well as for the client.
constexpr int kRunMs = 60000;

class QlclientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ql::testsupport::FreshFolder("qlclient");
    data_ = root_ + "/data";
    ASSERT_EQ(Tool({"qldataset", "create", data_, "--id", "DOCS1"}), 0);
    ASSERT_EQ(Tool({"qldataset", "add", data_, "USERS", "55=ADMIN", "56=Admin", "62=DEFAULT"}), 0);
    // PAT's field 62 names a screen MINE for which no record is made. The test of the missing
    // screen depends on that; ADMIN has DEFAULT, which is added next.
    ASSERT_EQ(Tool({"qldataset", "add", data_, "USERS", "55=PAT", "56=Pat", "62=MINE"}), 0);
    ASSERT_EQ(Tool({"qldataset", "add", data_, "SCREEN", "275=DEFAULT"}), 0);
    // A private Windows directory, so that the settings file a test reads or writes is its own.
    windir_ = root_ + "/windows";
    std::filesystem::create_directories(windir_);
  }

  // The first argument is the program's name within the build directory and the rest are passed
  // on. It runs with an empty script, and the caller checks the exit code.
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
    // The dataset comes last, after the options, as drive, path and database id.
    child.args.push_back("C:" + data_ + ":DOCS1");
    child.environment = {"QL_SCREEN=" + screen, "QL_WINDIR=" + windir_};
    // The fixture's own variables are added last; the launch tests pass their drive table this
    // way.
    child.environment.insert(child.environment.end(), environment_.begin(), environment_.end());
    child.workingDirectory = workingDirectory_;
    // Settings of the person running the tests must not reach the client, so the inherited
    // variables with these beginnings are removed. QL_DRIVES is then present only if the fixture
    // supplies it.
    child.dropEnvironment = {"QL_UI_", "QL_WINDIR=", "QL_SCREEN=", "QL_DRIVES="};
    ScriptedRun run = RunUnderUiScript(child, script, ql::testsupport::FreshFolder("qlclient_run"), kRunMs);
    // Gathers the lines of all runs in a test, so a failure message also shows what an earlier run
    // did.
    for (const std::string& line : run.transcript) transcript_ += line + "\n";
    return run;
  }

  static bool Has(const ScriptedRun& run, const std::string& piece) {
    for (const std::string& line : run.transcript)
      if (line.find(piece) != std::string::npos) return true;
    return false;
  }
  // Compares only the end of a line. The geometry pieces passed here begin with a space, so "
  // 0,417,632,18" does not match a window at 10,417.
  static bool Ends(const ScriptedRun& run, const std::string& tail) {
    for (const std::string& line : run.transcript)
      if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) return true;
    return false;
  }
  // The "qlclient ..." lines, in order.
  static std::vector<std::string> HostLines(const ScriptedRun& run) {
    std::vector<std::string> lines;
    // Keeps the lines that start with the prefix and cuts off its nine characters.
    for (const std::string& line : run.transcript)
      if (line.rfind("qlclient ", 0) == 0) lines.push_back(line.substr(9));
    return lines;
  }

  // The dataset of the profile screen: a list of entries as the document security, the
  // document types, applications and users its codes name, and the user CLERK whose screen
  // shows the names of the author (entry 1), the type (3) and the application (4) at column 45.
  void MakeProfileDataset(int users) {
    ASSERT_EQ(Tool({"qldataset", "add", data_, "USERS", "55=CLERK", "56=Clara Clerk", "62=PROFILE"}), 0);
    for (int i = 1; i <= users; ++i) {
      // Ids below 10 get a leading zero, so that U01 to U30 sort as text in the order of their
      // numbers. The paging test counts on this.
      const std::string id = "U" + std::string(i < 10 ? "0" : "") + std::to_string(i);
      ASSERT_EQ(Tool({"qldataset", "add", data_, "USERS", "55=" + id, "56=User " + std::to_string(i)}), 0);
    }
    // Each string holds two arguments of the tool, divided at the tab.
    for (const char* type : {"98=MEMO\t99=Memo", "98=REPORT\t99=Report"}) {
      const std::string t = type;
      ASSERT_EQ(Tool({"qldataset", "add", data_, "DOCTYPES", t.substr(0, t.find('\t')), t.substr(t.find('\t') + 1)}), 0);
    }
    ASSERT_EQ(Tool({"qldataset", "add", data_, "APPLICAT", "87=WORD", "88=Word processor", "95=?"}), 0);
    // The screen record is built as raw bytes: the name first, then nine bytes for each entry from
    // 15 on. Entry 1 starts at 24, entry 3 at 42 and entry 4 at 51; the first byte of each is the
    // column, 45. CLERK's field 62 leads to this record by its name.
    std::string screen(989, '\0');
    std::memcpy(screen.data(), "PROFILE", 7);
    for (int entry : {1, 3, 4}) {
      screen[static_cast<std::size_t>(15 + 9 * entry)] = 45;
      screen[static_cast<std::size_t>(15 + 9 * entry + 1)] = 30;
      screen[static_cast<std::size_t>(15 + 9 * entry + 2)] = 16;
    }
    AddRawRecord(ql::core::kScreen, screen);
    // The stored security mode letter of the CONTROL record (record 1 after the 10-byte
    // header, field 169 at 18): "E", a list of entries.
    std::fstream control(data_ + "/control.dat", std::ios::in | std::ios::out | std::ios::binary);
    // Byte 28 of the file. It is opened for reading and writing, so that the rest of the record
    // stays as it is.
    control.seekp(10 + 18);
    control.put('E');
  }

  // A record whose bytes are given whole (the tool takes text fields only).
  void AddRawRecord(int table, const std::string& bytes) {
    // The context lives in this local buffer, so the buffer has to last until FreeContext at the
    // end.
    std::vector<std::uint8_t> image(ql::core::ContextSize(), 0);
    ql::core::CreateContext(image);
    ASSERT_EQ(0, ql::core::OpenFilTransport(data_, ""));
    ql::core::RequestState& state = ql::core::CurrentRequestState();
    // Sends the table operations of this process to the dataset opened just above. The cursor is
    // cleared and given its saved key block before the first operation.
    state.transportType = ql::core::kTransportFil;
    state.cursor = {};
    state.cursor.EnsureSavedKeyBlock();
    std::vector<std::uint8_t> record(bytes.begin(), bytes.end());
    EXPECT_EQ(ql::core::AddTableRecord(table, record), 0);
    // Everything opened here is undone in reverse order: transport, request state, context. The
    // dataset is thus closed before a client process opens it, and the next call starts afresh.
    ql::core::CloseFilTransport();
    state = ql::core::RequestState{};
    ql::core::FreeContext();
  }

  // Gives the tool's printed records, one to a line, for the tests to search.
  std::string Dump(const std::string& table) {
    ChildOptions options;
    options.args = {kBin + "/qldataset", "dump", data_, table};
    return RunUnderUiScript(options, "", ql::testsupport::FreshFolder("qlclient_dump"), kRunMs).output;
  }

  std::string root_;
  std::string data_;
  std::string windir_;
  std::string transcript_;
  std::vector<std::string> environment_;  // more of the client's environment
  std::string workingDirectory_;          // empty: the test's own
};

TEST_F(QlclientTest, ScreensShowTheGeometryTheCellMetricsGive) {
  // The pieces of text that depend on the screen size. The main screen's is looked for behind its
  // class and parent, the other three at the end of a line.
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
    // These windows are placed by cells and are the same on both screens. With cells of 13 x 21,
    // column 2 gives 26 and one row gives 21.
    EXPECT_TRUE(Has(run, "rect=26,21,120,19 style=0x50000000 text=\"Document 1 of 3\"")) << "column 2, row 2 less 1";
    EXPECT_TRUE(Has(run, "class=\"QuilsysScreenClass\" parent=32 id=0 rect=90,68,368,136")) << "a type-12 screen";
    EXPECT_TRUE(Has(run, "class=\"QuilsysSubClass\" owner=32 rect=160,204,248,100")) << "a pop-up";
    EXPECT_TRUE(Has(run, "paint 53 0,0 \"Author & Typist\""));
  }
}

TEST_F(QlclientTest, KeysMoveThroughTheKeyModelIntoCommandsAndTimeOut) {
  // The keys arrive as single codes, F1 as 128 and F3 as 130, while Alt+F and then A choose a menu
  // item and arrive as command 145. Four seconds are within the time limit of five and two more
  // pass it, which gives key 0 and the end of the loop with 177.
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
  // The table is written in hex, two digits to a byte and eight bytes to a row, so row 2 begins at
  // byte 8. Digit 19 is the lower half of byte 9, and E in place of F clears its bit 0.
  table[2 * 9 + 1] = 'E';
  // Tries both ways to the command: the letter in the open menu, then, after Esc has closed it,
  // the Ins key.
  const ScriptedRun refused = Client("key Alt+F\nkey A\nkey Esc\nkey Ins\nstop 0\n", {"--rights-table=" + table});
  ASSERT_EQ(refused.exitCode, 0) << transcript_;
  // Menu numbers are the command plus 1000, so 1145 is the item for command 145.
  EXPECT_TRUE(Has(refused, "menu grey 1145"));
  EXPECT_TRUE(Has(refused, "beep 0"));
  EXPECT_FALSE(Has(refused, "qlclient command 145")) << "neither the menu nor the accelerator runs it";
  EXPECT_NE(Client("menu 1145\n", {"--rights-table=" + table}).exitCode, 0) << "the script cannot choose a grey item";

  // The same key with no table given, to show that it is the cleared bit that stops the command.
  const ScriptedRun allowed = Client("key Ins\nstop 0\n", {});
  EXPECT_TRUE(Has(allowed, "qlclient command 145")) << transcript_;
}

TEST_F(QlclientTest, F1InAMenuShowsTheCommandsHelp) {
  // Opening the menu puts the highlight on an item, and F1 there asks for its help. The command
  // itself must not run, which the last check covers.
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
  // The keys were all used up by the prompt and its help windows, so the host reports nothing
  // after the screen.
  EXPECT_EQ(HostLines(run), (std::vector<std::string>{"screen DEFAULT"})) << transcript_;
}

TEST_F(QlclientTest, CtrlF1OffersTheExtraItemToAUserWithRight28) {
  // The first two Esc close the help and the menu and do not reach the host. F7 and the last Esc
  // do, as 134 and 27.
  const ScriptedRun run = Client("key Ctrl+F1\nkey F1\nkey Esc\nkey Esc\nkey F7\nkey Esc\nstop 0\n", {"--read-keys"});
  ASSERT_EQ(run.exitCode, 0) << transcript_;
  EXPECT_TRUE(Has(run, "text=\"lose this menu\"")) << "the first label, its hot letter written apart";
  EXPECT_TRUE(Has(run, "text=\"Choose 0 to close this menu or 1 for the extra item\""));
  EXPECT_EQ(HostLines(run), (std::vector<std::string>{"screen DEFAULT", "key 134", "key 27"})) << transcript_;

  std::string rights(32, 'F');
  // Digit 6 is the upper half of byte 3, and E there leaves bit 4 clear. Right 28 is that bit, 3 x
  // 8 + 4.
  rights[2 * 3] = 'E';  // byte 3 without bit 4: no right 28
  const ScriptedRun without = Client("key Ctrl+F1\nkey Esc\nstop 0\n", {"--read-keys", "--rights=" + rights});
  EXPECT_FALSE(Has(without, "lose this menu"));
  // With no menu to close, the first Esc already reaches the host.
  EXPECT_EQ(HostLines(without), (std::vector<std::string>{"screen DEFAULT", "key 27"})) << transcript_;
}

TEST_F(QlclientTest, AClickAboveTheListRowsSelectsNothing) {
  // The click at height 5 lies above the rows and only beeps. The one at height 40 falls on the
  // second row, and Enter then reports that row with key 13.
  const ScriptedRun run = Client("click 20 5\nclick 20 40\nkey Enter\nstop 0\n", {"--list=3"});
  ASSERT_EQ(run.exitCode, 0) << transcript_;
  EXPECT_TRUE(Has(run, "beep 0"));
  EXPECT_EQ(HostLines(run), (std::vector<std::string>{"screen DEFAULT", "row 2 key 13"})) << transcript_;
}

TEST_F(QlclientTest, AUserWithoutHisScreenGetsTheDefaultAfterABox) {
  // PAT's screen MINE has no record, so the script must answer a box before the default is used.
  const ScriptedRun run = Client("box ok \"layout is missing\"\nstop 0\n", {"--user=PAT"});
  ASSERT_EQ(run.exitCode, 0) << transcript_;
  EXPECT_EQ(HostLines(run).front(), "screen DEFAULT");
}

TEST_F(QlclientTest, TheSessionMayEndAndTheSystemCloseLeaves) {
  // The question whether Windows may end the session is allowed and changes nothing. Menu number
  // 61536 is the system menu's Close; from the profile screen it ends the loop with 144, and the
  // script still has to stop the client.
  const ScriptedRun profile = Client("endsession\nmenu 61536\nstop 0\n", {});
  ASSERT_EQ(profile.exitCode, 0) << transcript_;
  EXPECT_TRUE(Has(profile, "endsession allowed"));
  EXPECT_EQ(HostLines(profile), (std::vector<std::string>{"screen DEFAULT", "loop 144"}));

  // In state 19 the client leaves by itself after Close, so this script needs no stop.
  const ScriptedRun list = Client("menu 61536\n", {"--state=19"});
  EXPECT_EQ(list.exitCode, 0) << transcript_;
  EXPECT_EQ(HostLines(list), (std::vector<std::string>{"screen DEFAULT", "loop 164"})) << "the host's close hook leaves";
}


TEST_F(QlclientTest, AProfileScreenEntersChecksAndStoresEveryKindOfField) {
  MakeProfileDataset(0);
  // The lines follow the order of the screen's fields. After each refusal the box is answered and
  // a correct value typed, so a refused value leaves the same field waiting. The three refusals
  // are an unknown author, a day that does not exist and an amount with two points.
  const ScriptedRun run = Client(
      "key Ins\n"
      "type \"Quarterly report\"\nkey Enter\n"            // a text
      "type \"nobody\"\nkey Enter\n"                       // a code the table does not hold
      "box ok \"NOBODY was not found: Author\"\n"
      "type \"pat\"\nkey Enter\n"
      "key F3\nkey Down\nkey Enter\nkey Enter\n"          // the document type from its lookup list
      "type \"word\"\nkey Enter\n"
      "type \"pat-v private\"\nkey Enter\n"                // a security list, put in order
      "type \"31-Feb-99\"\nkey Enter\n"                    // a date that does not exist
      "box ok \"The value is not valid Created\"\n"
      "type \"5-March-99\"\nkey Enter\n"
      "key F3\nkey Backspace\ntype \"u\"\nkey Enter\n"    // the environment from its pick list
      "key Enter\n"
      "type \"7\"\nkey Enter\n"                            // a number
      "type \"1.2.3\"\nkey Enter\n"                        // an amount with two decimal points
      "box ok \"An amount has one decimal point only:\"\n"
      "type \"12.5\"\nkey Enter\n"
      "stop 0\n",
      {"--profile", "--user=CLERK"});
  ASSERT_EQ(run.exitCode, 0) << transcript_;
  const std::vector<std::string> lines = HostLines(run);
  // Shows what the stored fields become: codes in capitals, PRIVATE moved in front of PAT-V,
  // numbers set to the right of their width, and the amount 12.5 held as 1250 hundredths.
  const std::vector<std::string> expected = {
      "stored 1", "field 1=\"       1\"", "field 9=\"Quarterly report\"", "field 3=\"PAT\"", "field 5=\"REPORT\"",
      "field 6=\"WORD\"", "field 4=\"PRIVATE PAT-V\"", "field 26=\" 5-March-99\"", "field 39=\"UNIX\"",
      "field 38=\"  7\"", "field -1=\"  1250\""};
  // Each line is looked for on its own, so other output in between does not matter.
  for (const std::string& line : expected)
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << transcript_;
  EXPECT_TRUE(Has(run, "\"Pat\"")) << "the author's name beside the field";
  EXPECT_TRUE(Has(run, "\"Report\"")) << "the type's description";
  EXPECT_TRUE(Has(run, "\"   12.50\"")) << "the amount shown back in its picture";
  const std::string stored = Dump("PROFILES");
  // The dump has the bare values, with the date as 19990305. Where a tab ends the piece, the value
  // must end there too: 38=7 would not match a 70.
  for (const char* field : {"1=1\t", "3=PAT\t", "4=PRIVATE PAT-V\t", "5=REPORT\t", "6=WORD\t", "9=Quarterly report\t",
                            "26=19990305\t", "38=7\t", "39=UNIX"})
    EXPECT_NE(stored.find(field), std::string::npos) << field << " in " << stored;
}

TEST_F(QlclientTest, ALookupListPagesThroughTheUsersAndPicksOneIntoItsField) {
  MakeProfileDataset(30);
  const ScriptedRun run = Client(
      "key Ins\ntype \"A name\"\nkey Enter\n"
      "type \"U05\"\nkey F3\n"                   // the list starts at U05
      "key PgDn\nkey Down\nkey Enter\n"          // the next page's second user
      "key Ctrl+PgDn\nkey Esc\nbox yes\nstop 0\n",
      {"--profile", "--user=CLERK"});
  ASSERT_EQ(run.exitCode, 0) << transcript_;
  EXPECT_TRUE(Has(run, "class=\"QuilsysLookupClass\"")) << transcript_;
  // The list opens at U05 and a page holds ten users, so PgDn leads to U15 and Down to U16.
  EXPECT_TRUE(Has(run, "\"User 16\"")) << "the name of the user picked";
  EXPECT_TRUE(Has(run, " \"U16\"")) << "U16 went into the author field";
  const std::vector<std::string> lines = HostLines(run);
  // Leaving a screen that has been filled in asks first; the script answers yes. The profile must
  // not have been stored, so the dump of the table is empty.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "left"), lines.end()) << "Esc left the screen without storing";
  EXPECT_EQ(Dump("PROFILES"), "");
}

TEST_F(QlclientTest, ThePreferencesDialogReadsAndWritesItsSettingsAndTheAboutBoxShows) {
  // Only the level is set beforehand. The dialog has to show it and write it back unchanged, while
  // the two check boxes add settings that were not in the file.
  std::ofstream(windir_ + "/rurorera.ini") << "[General]\nConfirmLevel=NEVER\n";
  const ScriptedRun run = Client(
      "menu 1115\ndialog PrefGeneralDlg\ncheck 501\ncheck 500 0\npress 1\n"
      "menu 1165\ndialog AboutDlg\npress 1\nstop 0\n",
      {});
  ASSERT_EQ(run.exitCode, 0) << transcript_;
  std::ifstream in(windir_ + "/rurorera.ini");
  std::stringstream ini;
  ini << in.rdbuf();
  EXPECT_NE(ini.str().find("3.0 Keys=FALSE"), std::string::npos) << ini.str();
  EXPECT_NE(ini.str().find("ResizeWin=No"), std::string::npos) << ini.str();
  EXPECT_NE(ini.str().find("ConfirmLevel=NEVER"), std::string::npos) << "the level shown is kept: " << ini.str();
  EXPECT_TRUE(Has(run, "template=\"AboutDlg\" modal")) << transcript_;
}

TEST_F(QlclientTest, ACommentOfSeveralHundredCharactersIsStoredAndReadBackUnchanged) {
  // The comment belongs to a document, so profile 1 has to exist before the editor is opened for
  // it.
  ASSERT_EQ(Tool({"qldataset", "add", data_, "PROFILES", "1=1", "9=Commented"}), 0);
  std::string typed;
  std::string stored;
  for (int i = 1; i <= 8; ++i) {
    const std::string line = "Line " + std::to_string(i) + " of the comment, typed in the comment editor.";
    // The script types a carriage return and a line feed between the lines, but the comment keeps
    // only the line feed. The transcript writes that as a backslash and an n, two characters for
    // one: 8 lines of 51 and 7 breaks make 422 characters here, for a comment of 415.
    typed += line + (i < 8 ? "\\x0D\\x0A" : "");
    stored += line + (i < 8 ? "\\n" : "");
  }
  ASSERT_GT(stored.size(), 300u);
  const ScriptedRun first = Client("dialog CommentDlg\ntext 101 \"" + typed + "\"\npress 1\nstop 0\n", {"--comment=1"});
  ASSERT_EQ(first.exitCode, 0) << transcript_;
  EXPECT_NE(std::find(HostLines(first).begin(), HostLines(first).end(), "comment stored " + std::to_string(stored.size() - 7)),
            HostLines(first).end())
      << transcript_;
  // A second process reads the comment, so the text has to come from the dataset. The dialog is
  // left with button 2, Cancel, which stores nothing.
  const ScriptedRun second = Client("dialog CommentDlg\npress 2\nstop 0\n", {"--comment=1"});
  ASSERT_EQ(second.exitCode, 0) << transcript_;
  const std::vector<std::string> lines = HostLines(second);
  ASSERT_GE(lines.size(), 2u) << transcript_;
  EXPECT_EQ(lines[1], "comment \"" + stored + "\"") << "line feeds, no carriage returns, nothing cut";
  EXPECT_EQ(lines[2], "comment left");
}

}  // namespace

namespace {

// Documents opened in their applications: the application is the task tests' child program
// (drive B: its directory), its files lie in drive Q: (a fresh folder). The dataset bills
// (CONTROL field 163 yes), the type MEMO is billed and its texts indexed, and so is the user.
class QlclientLaunchTest : public QlclientTest {
 protected:
  void SetUp() override {
    // The base must run first: it makes the root folder and the dataset that everything below adds
    // to.
    QlclientTest::SetUp();
    files_ = root_ + "/files";
    std::filesystem::create_directories(files_);
    // Maps the drive letters the client uses: C to the root, so that the dataset's full path still
    // works, B to the programs and Q to the documents.
    environment_ = {"QL_DRIVES=C=/;B=" + kBin + ";Q=" + files_};
    // The workstation's directory, where temporary files and check-in lists go.
    workingDirectory_ = root_ + "/work";
    std::filesystem::create_directories(workingDirectory_);
    // A Y in the user's field 59, and in the type's fields 103 and 104, switches on the billing
    // and indexing that the first test looks for.
    ASSERT_EQ(Tool({"qldataset", "add", data_, "USERS", "55=CLERK", "56=Clara", "59=Y", "62=DEFAULT"}), 0);
    ASSERT_EQ(Tool({"qldataset", "add", data_, "DOCTYPES", "98=MEMO", "99=Memo", "103=Y", "104=Y"}), 0);
    std::fstream control(data_ + "/control.dat", std::ios::in | std::ios::out | std::ios::binary);
    // Byte 12 of the file: the 10-byte header and the field's offset of 2.
    control.seekp(10 + 2);  // field 163, the billing switch
    control.put('Y');
  }
  void AddApplication(const std::string& code, const std::string& command) {
    ASSERT_EQ(Tool({"qldataset", "add", data_, "APPLICAT", "87=" + code, "88=Test application", "89=" + command, "97=Y"}), 0);
  }
  void AddDocument(const std::string& number, const std::string& application, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"qldataset", "add", data_, "PROFILES", "1=" + number, "3=CLERK", "5=MEMO",
                                     "6=" + application, "7=Q:\\", "8=doc" + number + ".txt", "9=Memo " + number,
                                     "30=N", "31=I"};
    // The extra fields come after the standard ones, so a field given twice takes the later value.
    // That is how a document can start as held, with 30=Y after 30=N.
    args.insert(args.end(), more.begin(), more.end());
    ASSERT_EQ(Tool(args), 0);
  }
  // The dump line of a table's record whose first field is `first`.
  std::string Row(const std::string& table, const std::string& first) {
    std::istringstream in(Dump(table));
    for (std::string line; std::getline(in, line);)
      if (line.rfind(first + "\t", 0) == 0 || line == first) return line;
    return "";
  }
  std::string Read(const std::string& name) {
    std::ifstream in(files_ + "/" + name);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string files_;
};

TEST_F(QlclientLaunchTest, AnOpenedDocumentIsHeldWhileItsApplicationRunsAndBookedWhenItEnds) {
  // %N becomes the document's number and %P%FC its full path. The child writes the words after its
  // first one to the file named by the first, one to a line, which shows afterwards what it was
  // given.
  AddApplication("EDIT", "B:\\QLCHILD args Q:\\OUT.TXT %N %P%FC");
  AddDocument("5", "EDIT");
  // The script's clock has to move on for the client to notice that the application has ended; 600
  // milliseconds are enough.
  const ScriptedRun run = Client("advance 600\nstop 0\n", {"--user=CLERK", "--open=5"});
  ASSERT_EQ(run.exitCode, 0) << transcript_;
  const std::vector<std::string> lines = HostLines(run);
  ASSERT_GE(lines.size(), 4u) << transcript_;
  EXPECT_EQ(lines[1], "launched B:\\QLCHILD args Q:\\OUT.TXT 5 Q:\\DOC5.TXT") << "the expanded command line";
  EXPECT_EQ(lines[2], "in use Y by CLERK open 1") << "held before the application's end";
  EXPECT_EQ(lines[3], "task ended marked 1 open 0");
  EXPECT_EQ(Read("out.txt"), "5\nQ:\\DOC5.TXT\n") << "the application got its words";

  const std::string profile = Row("PROFILES", "1=5");
  EXPECT_NE(profile.find("\t30=N"), std::string::npos) << "released: " << profile;
  // The user's name stays on the profile after the release; only the mark in field 30 goes back to
  // N.
  EXPECT_NE(profile.find("\t29=CLERK"), std::string::npos) << profile;
  EXPECT_NE(profile.find("\t34=2"), std::string::npos) << "dated as indexed: " << profile;
  EXPECT_EQ(Row("REQUESTS", "252=5"), "252=5") << "queued for indexing";
  const std::string billing = Row("BILLING", "45=5");
  EXPECT_NE(billing.find("\t49=CLERK"), std::string::npos) << billing;
  EXPECT_NE(billing.find("\t52=N"), std::string::npos) << billing;
  EXPECT_NE(Row("USERS", "55=CLERK").find("\t67=5"), std::string::npos) << "the first recent document";
}

// Covers two ways an opening can fail: document 5 is held by PAT from the start, and document 6
// belongs to an application whose program does not exist. The boxes come in the order in which the
// documents are opened.
TEST_F(QlclientLaunchTest, AHeldDocumentIsRefusedAndAStartThatFailsTakesTheMarkBack) {
  AddApplication("EDIT", "B:\\QLCHILD args Q:\\OUT.TXT %N %P%FC");
  AddApplication("GONE", "B:\\NOSUCH %P%FC");
  AddDocument("5", "EDIT", {"29=PAT", "30=Y"});
  AddDocument("6", "GONE");
  const ScriptedRun run =
      Client("box ok \"in use by PAT\"\nbox ok \"B:\\NOSUCH\"\nstop 0\n", {"--user=CLERK", "--open=5,6"});
  ASSERT_EQ(run.exitCode, 0) << transcript_;
  EXPECT_EQ(HostLines(run), (std::vector<std::string>{"screen DEFAULT", "open refused 5", "open refused 6"})) << transcript_;
  EXPECT_NE(Row("PROFILES", "1=5").find("\t29=PAT\t30=Y"), std::string::npos) << "PAT still holds it";
  const std::string unstarted = Row("PROFILES", "1=6");
  EXPECT_NE(unstarted.find("\t30=N"), std::string::npos) << "no start, no mark: " << unstarted;
  // Fields 28 and 29 are missing from the dump, so the attempt left no trace of use and not merely
  // a cleared mark.
  EXPECT_EQ(unstarted.find("\t28="), std::string::npos) << "still never used: " << unstarted;
  EXPECT_EQ(unstarted.find("\t29="), std::string::npos) << "nobody holds it: " << unstarted;
  // The refused document's application would have written this file, so an empty read shows that
  // it was never started.
  EXPECT_TRUE(Read("out.txt").empty());
}

// The application leaves a check-in list "QLCHECKIN 7E 8": document 7 with command 146
// (the first letter of "Edit"), then document 8 with none. Document 7 is shown in the list
// and its command runs only when the user may run it there: the rights table's row 2, byte 2
// bit 0 is changing in state 16.
TEST_F(QlclientLaunchTest, ACheckInListsCommandsRunThroughTheRightsTest) {
  // %R stands for the file of the check-in list. The child writes its remaining words there, one
  // to a line, so that file becomes the list.
  AddApplication("LIST", "B:\\QLCHILD args %R QLCHECKIN 7E 8");
  for (const char* n : {"5", "7", "8"}) AddDocument(n, "LIST");
  const ScriptedRun allowed = Client("advance 600\nstop 0\n", {"--user=CLERK", "--open=5"});
  ASSERT_EQ(allowed.exitCode, 0) << transcript_;
  EXPECT_TRUE(Has(allowed, "qlclient command 146")) << transcript_;

  std::string table(128, 'F');
  // Digit 21 is the lower half of byte 10, which is byte 2 of row 2; E clears its bit 0.
  table[2 * 10 + 1] = 'E';
  const ScriptedRun refused = Client("advance 600\nstop 0\n", {"--user=CLERK", "--open=5", "--rights-table=" + table});
  ASSERT_EQ(refused.exitCode, 0) << transcript_;
  // Proves that the application's end was handled in this run, so the missing command is due to
  // the right and not to a list that was never reached.
  EXPECT_TRUE(Has(refused, "qlclient task ended marked 1")) << transcript_;
  EXPECT_FALSE(Has(refused, "qlclient command 146")) << transcript_;
}

}  // namespace
