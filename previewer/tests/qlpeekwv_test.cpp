// qlpeekwv as a real process under a UI script: the pages the viewer shows, the menus and
// buttons, the status line, the hand-back to the client, and how a start without the viewer
// or with a bad command line ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "preview_child.h"
#include "tools/testsupport/ui_script_run.h"

namespace ql::previewer {
namespace {

using testing::FreshFolder;
using testing::WriteFile;

// What one run left behind, as Run fills it. The searches go line by line, so a text must lie
// within one line. Has throws for a segment that the run never reached, so check the exit code
// first to get a readable failure.
struct ViewerRun {
  int exitCode = -1;
  std::string stderrText;
  // The transcript cut at its script lines: segment 0 is the start-up, segment n what
  // action n brought about.
  std::vector<std::vector<std::string>> segments;

  bool Has(std::size_t n, const std::string& text) const {
    for (const std::string& line : segments.at(n))
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  bool Anywhere(const std::string& text) const {
    for (std::size_t n = 0; n < segments.size(); ++n)
      if (Has(n, text)) return true;
    return false;
  }
  // The lines that begin with `prefix`, in order.
  std::vector<std::string> Lines(const std::string& prefix) const {
    // The segments are joined here: the result keeps the order of the lines but not which action
    // caused them.
    std::vector<std::string> found;
    for (const auto& segment : segments)
      for (const std::string& line : segment)
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
  }
};

// Gives each test its own Windows folder with an SCC.INI and its own viewer folder, so a test can
// change or remove either without touching another. Run passes the Windows folder to the program
// in QL_WINDIR.
class QlpeekwvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshFolder("qlpeekwv");
    windows_ = dir_ + "/win";
    viewerDir_ = dir_ + "/scc";
    std::filesystem::create_directories(windows_);
    std::filesystem::create_directories(viewerDir_);
    // An empty file is enough for the viewer's library to count as present; the NoLibrary case
    // removes it to bring about the load failure.
    WriteFile(viewerDir_ + "/sc59vw.dll", "");
    WriteFile(windows_ + "/scc.ini", "[SCCVIEWER59]\r\nLoadDir=" + DosPath(viewerDir_) + "\r\n");
  }

  // C: is the host's root while QL_DRIVES is unset.
  static std::string DosPath(std::string host) {
    // The parameter is a copy, so the caller's path keeps its slashes. For example /tmp/a/scc
    // becomes C:\tmp\a\scc.
    for (char& c : host)
      if (c == '/') c = '\\';
    return "C:" + host;
  }

  // 40 lines, 12 to a page: 4 pages. "budget" on lines 5 and 30.
  std::string TextDocument() {
    std::string text;
    for (int i = 1; i <= 40; ++i)
      text += "line " + std::to_string(i) + (i == 5 || i == 30 ? " holds the Budget" : " of the text") + "\r\n";
    const std::string path = dir_ + "/report.txt";
    WriteFile(path, text);
    return path;
  }

  // Plays the script against the viewer and cuts the transcript into segments. Inherited QL_
  // settings are dropped, then QL_WINDIR and the test's own variables are set for the child, so a
  // test must pass here whatever else it needs.
  ViewerRun Run(std::vector<std::string> args, const std::string& script, std::vector<std::string> environment = {}) {
    testsupport::ChildOptions options;
    options.args = {QL_QLPEEKWV};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.dropEnvironment = {"QL_"};
    options.environment = {"QL_WINDIR=" + windows_};
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    options.workingDirectory = dir_;
    options.output = testsupport::Stream::kDiscard;
    options.error = testsupport::Stream::kPipe;
    const testsupport::ScriptedRun run = testsupport::RunUnderUiScript(std::move(options), script, dir_, 30000);
    ViewerRun result;
    result.exitCode = run.exitCode;
    result.stderrText = run.error;
    // Start-up lines come before the first script line, so segment 0 has to exist before the loop
    // calls back().
    result.segments.emplace_back();
    for (const std::string& line : run.transcript) {
      // The script line opens its segment and stays in it, so n recorded actions give n + 1
      // segments.
      if (line.rfind("script ", 0) == 0) result.segments.emplace_back();
      result.segments.back().push_back(line);
    }
    return result;
  }

  std::string dir_;
  std::string windows_;
  std::string viewerDir_;
};

TEST_F(QlpeekwvTest, ShowsPagesWithTheTitleAndStatusLineAndTurnsThemByKeyAndMenu) {
  // The fourth argument is split at the double exclamation mark: the title before it, the status
  // text after it.
  const ViewerRun run = Run({TextDocument(), "TOKEN123", "4711", "Annual report!!Checked out by JS", "|0"},
                            "key PgDn\n"    // 1
                            "menu 5001\n"   // 2 the viewer's popup: previous page
                            "menu 5003\n"   // 3 last page
                            "key Home\n"    // 4
                            "menu 1144\n");  // 5 exit
  ASSERT_EQ(0, run.exitCode) << run.stderrText;
  ASSERT_EQ(6u, run.segments.size());
  EXPECT_TRUE(run.Has(0, "\"Document Viewer - Annual report\""));
  EXPECT_TRUE(run.Has(0, "\"Checked out by JS\""));
  EXPECT_TRUE(run.Has(0, "\"Page 1 of 4\""));
  EXPECT_TRUE(run.Has(0, " 0,0 \"line 1 of the text\""));
  // Lines are 16 pixels high, so the twelfth is painted at 11 * 16 = 176.
  EXPECT_TRUE(run.Has(0, " 0,176 \"line 12 of the text\""));
  EXPECT_FALSE(run.Has(0, "line 13 of"));
  EXPECT_TRUE(run.Has(1, "\"Page 2 of 4\""));
  EXPECT_TRUE(run.Has(1, " 0,0 \"line 13 of the text\""));
  EXPECT_TRUE(run.Has(2, "\"Page 1 of 4\""));
  EXPECT_TRUE(run.Has(3, "\"Page 4 of 4\""));
  EXPECT_TRUE(run.Has(3, " 0,0 \"line 37 of the text\""));
  EXPECT_TRUE(run.Has(4, "\"Page 1 of 4\""));
  // Exit is no hand-back.
  EXPECT_TRUE(run.Lines("vevuv").empty());
}

TEST_F(QlpeekwvTest, FindAndFindNextGoToEachMatchAndBeepWhenThereIsNoMore) {
  const ViewerRun run = Run({TextDocument()},
                            "click @1153 5 5\n"   // 1 the Search button opens the viewer's dialog
                            "dialog SccFindDlg\n"
                            "text 101 \"budget\"\n"
                            "press 1\n"           // 4 found on line 5
                            "key Ctrl+N\n"        // 5 line 30, page 3
                            "click @1186 5 5\n"   // 6 no more: a beep
                            "menu 1144\n");
  ASSERT_EQ(0, run.exitCode) << run.stderrText;
  // Before a find the Next button is grey; after one it is not.
  EXPECT_TRUE(run.Has(0, " 13,3 2186"));
  // The document has "Budget" with a capital, so this match also shows that the search ignores
  // case.
  EXPECT_TRUE(run.Has(4, "viewer found \"budget\" line 5"));
  EXPECT_TRUE(run.Has(4, " 13,3 1186"));
  EXPECT_TRUE(run.Has(5, "viewer found \"budget\" line 30"));
  EXPECT_TRUE(run.Has(5, "\"Page 3 of 4\""));
  EXPECT_TRUE(run.Has(5, " 0,80 \"line 30 holds the \""));  // the match is drawn on its own
  EXPECT_TRUE(run.Has(5, " 144,80 \"Budget\""));
  EXPECT_FALSE(run.Has(5, "beep"));
  EXPECT_TRUE(run.Has(6, "beep 0"));
  EXPECT_FALSE(run.Has(6, "viewer found"));
}

// After the viewer's find dialog, cancelled or without a match, its keys still turn the pages.
TEST_F(QlpeekwvTest, TheViewerKeepsItsKeysAfterASearchThatFoundNothing) {
  const ViewerRun run = Run({TextDocument()},
                            "key Ctrl+S\n"
                            "dialog SccFindDlg\n"
                            "press 2\n"              // 3 cancelled
                            "key PgDn\n"             // 4
                            "key Ctrl+S\n"
                            "dialog SccFindDlg\n"
                            "text 101 \"nowhere\"\n"
                            "press 1\n"              // 8 not found: a beep
                            "key PgDn\n"             // 9
                            "menu 1144\n");
  ASSERT_EQ(0, run.exitCode) << run.stderrText;
  EXPECT_TRUE(run.Has(4, "\"Page 2 of 4\""));
  EXPECT_TRUE(run.Has(8, "beep 0"));
  // One page on from where action 4 left it, so the failed search did not move the document
  // either.
  EXPECT_TRUE(run.Has(9, "\"Page 3 of 4\""));
}

TEST_F(QlpeekwvTest, CopyPrintHelpAndAboutDoWhatTheirMenusSay) {
  const ViewerRun run = Run({TextDocument()},
                            "key Ctrl+Ins\n"  // 1 the page
                            "menu 1187\n"     // 2 select all
                            "menu 1170\n"     // 3 everything
                            "menu 1096\n"     // 4
                            "menu 1112\n"     // 5
                            "menu 1166\n"     // 6
                            "menu 1173\n"     // 7
                            "menu 1165\n"     // 8
                            "dialog ABOUTDLG\n"
                            "press 1\n"       // 10
                            "menu 1144\n");
  ASSERT_EQ(0, run.exitCode) << run.stderrText;
  EXPECT_TRUE(run.Has(1, "viewer copy 248 \"line 1 of the text\\r\\nline 2 of the text\\r\\n"));
  // All 40 lines: 761 characters and 80 bytes of line ends.
  EXPECT_TRUE(run.Has(3, "viewer copy 841 \"line 1 of the text"));
  EXPECT_TRUE(run.Has(4, "viewer print 4 pages"));
  EXPECT_TRUE(run.Has(5, "viewer print setup"));
  EXPECT_TRUE(run.Has(6, "help \"qlpeekw.hlp\" index 0"));
  EXPECT_TRUE(run.Has(7, "help \"qlpeekw.hlp\" helponhelp 0"));
  EXPECT_TRUE(run.Has(10, "enddialog"));
}

TEST_F(QlpeekwvTest, AWordProcessorDocumentShowsItsText) {
  // An older KW document: magic, text start 16, version 1.0, no password.
  std::string kw = std::string("\xFFKWC\x10\0\0\0\0\0\x01\x00\0\0\0\0", 16);
  // The length 16 given above keeps the header's zero bytes, at the first of which a plain literal
  // would end. The text therefore lands at offset 16, the start the header names. A single line
  // feed ends the paragraph, so the second one is painted one line down, at 16.
  kw += "Minutes of the meeting\x0A" "Second paragraph";
  const std::string path = dir_ + "/minutes.kw";
  WriteFile(path, kw);
  const ViewerRun run = Run({path, "|0"}, "menu 1144\n");
  ASSERT_EQ(0, run.exitCode) << run.stderrText;
  EXPECT_TRUE(run.Has(0, " 0,0 \"Minutes of the meeting\""));
  EXPECT_TRUE(run.Has(0, " 0,16 \"Second paragraph\""));
  EXPECT_TRUE(run.Has(0, "\"Page 1 of 1\""));
}

struct HandBackCase {
  const char* name;
  std::vector<std::string> tail;  // the arguments after the path
  bool handedBack;
};

// QlpeekwvTest already derives from gtest's Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class HandBackTest : public QlpeekwvTest, public ::testing::WithParamInterface<HandBackCase> {};

// Ctrl+O hands back only when the launcher allowed it and a document number was given; the
// button shows the same: its grey bitmap 2086 otherwise.
TEST_P(HandBackTest, HandsBackOnlyWhatTheLauncherAllows) {
  const HandBackCase& c = GetParam();
  std::vector<std::string> args = {TextDocument()};
  args.insert(args.end(), c.tail.begin(), c.tail.end());
  // After a hand-back the window is gone and the Exit line is not played; otherwise Exit ends the
  // run. The segment counts below, 2 and 3, tell the two apart.
  const ViewerRun run = Run(args, "key Ctrl+O\nmenu 1144\n");
  ASSERT_EQ(0, run.exitCode) << run.stderrText;
  EXPECT_TRUE(run.Has(0, c.handedBack ? " 13,3 1086" : " 13,3 2086"));
  if (c.handedBack) {
    // The order counts: the token goes first, the document number last. The DigitZero case passes
    // TOKEN12345 and expects the same line, so the token is cut to 8 characters.
    EXPECT_EQ((std::vector<std::string>{"vevuv 16 token=\"TOKEN123\" answer=0", "vevuv 51 answer=0",
                                        "vevuv 13 4711 0 0 0 1 answer=0"}),
              run.Lines("vevuv"));
    EXPECT_EQ(2u, run.segments.size());  // Ctrl+O closed the window
  } else {
    EXPECT_TRUE(run.Lines("vevuv").empty());
    EXPECT_EQ(3u, run.segments.size());  // the window stayed until Exit
  }
}

// Digits 0 and 2 and a missing digit allow the hand-back, 1 and 3 forbid it. NoNumber has an
// allowing digit but no document number. The long case checks that the digit still counts after a
// status text of 300 characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandBackTest,
    ::testing::Values(HandBackCase{"DigitZero", {"TOKEN12345", "4711", "Report", "|0"}, true},
                      HandBackCase{"DigitTwo", {"TOKEN123", "4711", "Report", "|2"}, true},
                      HandBackCase{"NoDigit", {"TOKEN123", "4711", "Report"}, true},
                      HandBackCase{"DigitOne", {"TOKEN123", "4711", "Report", "|1"}, false},
                      HandBackCase{"DigitThree", {"TOKEN123", "4711", "Report", "|3"}, false},
                      HandBackCase{"NoNumber", {"|0"}, false},
                      HandBackCase{"LongLineDigitOne", {"TOKEN123", "4711", "Report!!" + std::string(300, 's'), "|1"},
                                   false}),
    [](const ::testing::TestParamInfo<HandBackCase>& info) { return std::string(info.param.name); });

TEST_F(QlpeekwvTest, AGreyHandBackCannotBeChosenAndARefusalOfTheClientKeepsTheDocument) {
  // Choosing a grey item ends the run with exit code 3 and a message on the error stream, so this
  // run needs no Exit line.
  const ViewerRun grey = Run({TextDocument(), "TOKEN123", "4711", "Report", "|1"}, "menu 1086\n");
  EXPECT_EQ(3, grey.exitCode);
  EXPECT_NE(std::string::npos, grey.stderrText.find("menu item 1086 is grey"));

  const ViewerRun refused = Run({TextDocument(), "TOKEN123", "4711", "Report", "|0"}, "menu 1086\n",
                                {"QL_VEVUV_ANSWER=1"});
  ASSERT_EQ(0, refused.exitCode) << refused.stderrText;
  // The first call is answered with 1, and the calls 51 and 13 of a full hand-back do not follow.
  EXPECT_EQ((std::vector<std::string>{"vevuv 16 token=\"TOKEN123\" answer=1"}), refused.Lines("vevuv"));
}

// One way to lack the viewer and the box that reports it. In boxText, WIN/ stands for the test's
// Windows folder, whose path is known only at run time.
struct MissingCase {
  const char* name;
  const char* iniText;  // nullptr: the fixture's SCC.INI, "": none
  bool withLibrary;
  const char* boxText;
};

class MissingViewerTest : public QlpeekwvTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingViewerTest, ShowsWhatIsMissingAndEnds) {
  const MissingCase& c = GetParam();
  // The three states of iniText need both steps: nullptr skips both and keeps the fixture's file,
  // an empty text only removes it, and other text replaces it.
  if (c.iniText) std::filesystem::remove(windows_ + "/scc.ini");
  if (c.iniText && *c.iniText) WriteFile(windows_ + "/scc.ini", c.iniText);
  if (!c.withLibrary) std::filesystem::remove(viewerDir_ + "/sc59vw.dll");
  const ViewerRun run = Run({TextDocument()}, "box ok\n");
  EXPECT_EQ(1, run.exitCode) << run.stderrText;
  std::string expected = c.boxText;
  // Replaces the three letters WIN and keeps the slash after them. The NoLibrary text has no such
  // mark and is used as it stands.
  if (const std::size_t at = expected.find("WIN/"); at != std::string::npos) expected.replace(at, 3, windows_);
  EXPECT_TRUE(run.Has(0, expected)) << expected;
  EXPECT_FALSE(run.Anywhere("class=\"SCCVIEWER59\""));
}

// NoLoadDir keeps the section but leaves out its key, so the file is found and the box names
// LoadDir instead of a number. NoLibrary matches just the end of the text, without the folder
// before the library's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, MissingViewerTest,
    ::testing::Values(MissingCase{"NoIniFile", "", true, "text=\"Unable to load WIN/SCC.INI: 2\""},
                      MissingCase{"NoLoadDir", "[SCCVIEWER59]\r\n", true, "text=\"Cannot read WIN/SCC.INI: LoadDir\""},
                      MissingCase{"NoLibrary", nullptr, false, "SC59VW.DLL: 2\""}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

TEST_F(QlpeekwvTest, APreloadedViewerIsNotLoadedAgain) {
  // With this setting the program does not load the library itself, although the fixture's SCC.INI
  // and library are both in place.
  WriteFile(windows_ + "/rurorera.ini", "[General]\r\nPreloadPreviewer=1\r\n");
  // The script is empty because no box is expected that would need an answer.
  const ViewerRun run = Run({TextDocument()}, "");
  // Nobody else registered the viewer's class in this process: no viewer window, no box.
  EXPECT_EQ(1, run.exitCode) << run.stderrText;
  EXPECT_FALSE(run.Anywhere("box "));
  EXPECT_FALSE(run.Anywhere("class=\"SCCVIEWER59\""));
}

TEST_F(QlpeekwvTest, ABadCommandLineOrADocumentTheViewerRefusesEndsAfterItsBox) {
  // A token without a document number is refused, while a path alone or a path with just the digit
  // is accepted by other tests.
  const ViewerRun bad = Run({TextDocument(), "TOKEN123"}, "box ok \"command line is not valid\"\n");
  EXPECT_EQ(1, bad.exitCode) << bad.stderrText;

  // A name the DOS code page cannot hold is refused before anything is shown.
  const ViewerRun foreign = Run({dir_ + "/\xE6\x97\xA5.txt", "|0"}, "");
  EXPECT_EQ(1, foreign.exitCode) << foreign.stderrText;
  // The message goes to the error stream, as the script has no box to answer.
  EXPECT_NE(std::string::npos, foreign.stderrText.find("qlpeekwv: ")) << foreign.stderrText;

  const std::string missing = dir_ + "/missing.txt";
  const ViewerRun refused = Run({missing, "|0"}, "box ok\n");
  // The viewer's refusal of a document ends with its own code, 144, unlike the 1 of the failed
  // starts above.
  EXPECT_EQ(144, refused.exitCode) << refused.stderrText;
  EXPECT_TRUE(refused.Has(0, "text=\"Unable to load " + missing + ": 2\""));
}

}  // namespace
}  // namespace ql::previewer
