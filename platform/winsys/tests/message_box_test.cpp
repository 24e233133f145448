/*
 * Checks how message boxes take their answers from a UI script, and how a run fails when the
 * script has no fitting answer. Inside the test process a failure is a RunFailed exception, so
 * those tests catch it and read its text. The later tests start a probe program as a child, where
 * the same failure shows as an exit code and a message on standard error. Other tests cover the
 * script reader itself: which lines it refuses and how it splits words, targets and keys.
 */
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/winsys/message_box.h"
#include "platform/winsys/tests/test_support.h"
#include "platform/winsys/winuser.h"
#include "tools/testsupport/child_process.h"
#include "tools/testsupport/scratch_files.h"

namespace ql::winsys::testing {
namespace {

class MessageBoxTest : public WinsysTest {};

TEST_F(MessageBoxTest, ScriptAnswersEachBoxInTurnAndTranscriptRecordsIt) {
  // The first line is a comment and takes no turn. A quoted word after the answer must occur in
  // the box's text, as "overwrite" does in "Really overwrite?".
  LoadUiScriptText("# two boxes\nbox retry\nbox no \"overwrite\"\n");
  EXPECT_EQ(IDRETRY, MessageBox(0, "Locked", "Rebuild", MB_RETRYCANCEL | MB_ICONEXCLAMATION));
  EXPECT_EQ(IDNO, MessageBox(0, "Really overwrite?", "Q", MB_YESNOCANCEL | MB_ICONQUESTION |
                                                          MB_DEFBUTTON2));
  EXPECT_TRUE(TranscriptHas(
      "box caption=\"Rebuild\" text=\"Locked\" buttons=RETRYCANCEL icon=EXCLAMATION default=1"));
  EXPECT_TRUE(TranscriptHas("box answer=retry"));
  EXPECT_TRUE(TranscriptHas(
      "box caption=\"Q\" text=\"Really overwrite?\" buttons=YESNOCANCEL icon=QUESTION default=2"));
  EXPECT_TRUE(TranscriptHas("box answer=no"));
}

TEST_F(MessageBoxTest, EveryButtonSetAcceptsOnlyItsOwnButtons) {
  // Pairs a button set with a scripted answer and the id it should return.
  struct Case {
    UINT flags;
    const char* answer;
    int id;  // 0: not a button of this box
  } cases[] = {{MB_OK, "ok", IDOK},           {MB_OK, "cancel", 0},
               {MB_OKCANCEL, "cancel", IDCANCEL}, {MB_ABORTRETRYIGNORE, "ignore", IDIGNORE},
               {MB_ABORTRETRYIGNORE, "ok", 0},    {MB_YESNOCANCEL, "yes", IDYES},
               {MB_YESNO, "no", IDNO},            {MB_YESNO, "cancel", 0},
               {MB_RETRYCANCEL, "abort", 0}};
  for (const Case& c : cases) {
    LoadUiScriptText(std::string("box ") + c.answer + "\n");
    if (c.id) {
      EXPECT_EQ(c.id, MessageBox(0, "t", "c", c.flags)) << c.answer;
    } else {
      // An answer the box has no button for fails the run and is not replaced by a default.
      EXPECT_THROW(MessageBox(0, "t", "c", c.flags), RunFailed) << c.answer;
    }
  }
}

TEST_F(MessageBoxTest, UnansweredBoxesFailTheRunWithTheReason) {
  try {
    // No script has been loaded at this point, so the very first box has to fail. Both its caption
    // and its text must be in the reason.
    MessageBox(0, "No script here", "Err", MB_OK);
    FAIL() << "no failure";
  } catch (const RunFailed& f) {
    EXPECT_NE(std::string(f.what()).find("unscripted message box \"Err\": \"No script here\""),
              std::string::npos);
  }
  // One action answers one box, so the second box finds the script empty.
  LoadUiScriptText("box ok\n");
  MessageBox(0, "first", "c", MB_OK);
  EXPECT_THROW(MessageBox(0, "second", "c", MB_OK), RunFailed);  // used up
  LoadUiScriptText("key Enter\n");
  EXPECT_THROW(MessageBox(0, "third", "c", MB_OK), RunFailed);   // next action is no box
  LoadUiScriptText("box ok \"expected\"\n");
  EXPECT_THROW(MessageBox(0, "other text", "c", MB_OK), RunFailed);
  // The failure is also written to the transcript, as its last line.
  EXPECT_EQ("fail", TranscriptLines().back().substr(0, 4));
}

TEST_F(MessageBoxTest, MalformedScriptLinesAreRefusedWithTheirLineNumber) {
  const char* bad[] = {"box maybe", "frobnicate 1", "key Hyper+Q", "text 12", "click 1",
                       "check 5 7", "advance soon", "type \"open"};
  for (const char* line : bad) {
    try {
      // The comment in front makes the bad line the second one, which shows that comment lines are
      // counted too.
      LoadUiScriptText(std::string("# comment\n") + line + "\n");
      FAIL() << line;
    } catch (const RunFailed& f) {
      EXPECT_NE(std::string(f.what()).find("line 2"), std::string::npos) << f.what();
    }
  }
}

TEST_F(MessageBoxTest, ScriptWordsAndKeysAreReadAsWritten) {
  // Inside quotes the script reads \" as a quote and \x41 as "A", but the \n in "c:\new" stays a
  // backslash and an n, so that paths can be written plainly.
  LoadUiScriptText("text 1002 \"a \\\"b\\\"\\x41 c:\\new\"\nkey @200 Ctrl+Home F7 #34 q\nclick @class:edit 3 4 double\n");
  ScriptAction t = TakeScriptAction();
  EXPECT_EQ(ScriptVerb::Text, t.verb);
  EXPECT_EQ("a \"b\"A c:\\new", t.words[1]);
  ScriptAction k = TakeScriptAction();
  // A word starting with @ is taken out as the target, so words[0] is "Ctrl+Home" and words[2] is
  // "#34", a key given by its number.
  EXPECT_EQ("@200", k.target);
  ScriptKey key;
  ASSERT_TRUE(ParseScriptKey(k.words[0], &key));
  EXPECT_TRUE(key.ctrl);
  EXPECT_EQ(VK_HOME, key.vk);
  ASSERT_TRUE(ParseScriptKey(k.words[2], &key));
  EXPECT_EQ(34u, key.vk);
  ASSERT_TRUE(ParseScriptKey(k.words[3], &key));
  // A letter stands for its key, whose code is the capital letter.
  EXPECT_EQ(static_cast<unsigned>('Q'), key.vk);
  EXPECT_EQ("@class:edit", TakeScriptAction().target);
  // Going the other way, quoting doubles the backslash and writes control characters as escapes.
  EXPECT_EQ("\"x\\\\y\\n\\x01\"", QuoteUiText("x\\y\n\x01"));
}

// Runs the probe program with the given environment additions (this process's QL_UI_ settings
// left out); answers its exit code, standard output and standard error. Bounded in time: a
// probe that hangs is killed.
testsupport::ChildResult RunProbe(const std::vector<std::string>& env, std::string arg = "box") {
  testsupport::ChildOptions options;
  options.args = {QL_WINSYS_PROBE, arg};
  options.environment = env;
  // Drops inherited settings only: those passed in env carry the same prefix and must still reach
  // the probe.
  options.dropEnvironment = {"QL_UI_"};
  options.pipeInput = false;
  options.error = testsupport::Stream::kPipe;
  testsupport::ChildResult r = testsupport::RunChild(std::move(options), 60000);
  // ADD_FAILURE is used because this function returns a value, and the FAIL and ASSERT macros work
  // only in functions returning void.
  if (r.timedOut) ADD_FAILURE() << "probe did not end";
  return r;
}

TEST_F(MessageBoxTest, UnscriptedBoxInAChildProcessExitsWithAClearMessage) {
  testsupport::ChildResult r = RunProbe({});
  // An exit code of -1 means there was no normal exit, so comparing the code any further would be
  // pointless.
  ASSERT_NE(-1, r.exitCode) << "the probe did not exit";
  EXPECT_EQ(kUnscriptedExitCode, r.exitCode);
  EXPECT_NE(r.error.find("unscripted message box \"Rebuild\""), std::string::npos) << r.error;
  // The message also names the variable that would have supplied a script, so that whoever reads
  // it knows what to set.
  EXPECT_NE(r.error.find("QL_UI_SCRIPT"), std::string::npos) << r.error;
}

TEST_F(MessageBoxTest, ScriptedBoxInAChildProcessAnswersAndWritesTheTranscript) {
  const std::string folder = testsupport::FreshFolder("child_box");
  const std::string script = folder + "/script", transcript = folder + "/transcript";
  FILE* f = fopen(script.c_str(), "w");
  ASSERT_TRUE(f);
  fputs("box yes\n", f);
  // Closed before the probe starts, since the text may otherwise still sit in this process's
  // buffer.
  fclose(f);
  testsupport::ChildResult r = RunProbe({"QL_UI_SCRIPT=" + script, "QL_UI_TRANSCRIPT=" + transcript});
  ASSERT_NE(-1, r.exitCode) << "the probe did not exit";
  EXPECT_EQ(0, r.exitCode) << r.error;
  // 6 is the value of IDYES, printed by the probe after the box returned.
  EXPECT_EQ("answer 6\n", r.output);
  FILE* t = fopen(transcript.c_str(), "r");
  ASSERT_TRUE(t);
  char line[512] = {};
  std::string all;
  while (fgets(line, sizeof line, t)) all += line;
  fclose(t);
  EXPECT_NE(all.find("box answer=yes\n"), std::string::npos) << all;
}

TEST_F(MessageBoxTest, AChildMessageLoopRunsItsScriptAndFailsWhenItIsUsedUp) {
  const std::string script = testsupport::FreshFolder("child_loop") + "/script";
  FILE* f = fopen(script.c_str(), "w");
  ASSERT_TRUE(f);
  // Gives the loop two characters and nothing more. The probe prints both, and its next wait for a
  // message finds the script used up and ends the run.
  fputs("type \"ok\"\n", f);
  fclose(f);
  testsupport::ChildResult r = RunProbe({"QL_UI_SCRIPT=" + script}, "loop");
  ASSERT_NE(-1, r.exitCode) << "the probe did not exit";
  EXPECT_EQ(kUnscriptedExitCode, r.exitCode);
  EXPECT_EQ("char o\nchar k\n", r.output);
  EXPECT_NE(r.error.find("unscripted wait"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("used up"), std::string::npos) << r.error;
  // Opening with "w" empties the file, so the second run sees only Alt+F4. That closes the loop in
  // the regular way, and the probe exits with its own code 9.
  f = fopen(script.c_str(), "w");
  fputs("key Alt+F4\n", f);
  fclose(f);
  r = RunProbe({"QL_UI_SCRIPT=" + script}, "loop");
  ASSERT_NE(-1, r.exitCode) << "the probe did not exit";
  EXPECT_EQ(9, r.exitCode);
}

}  // namespace
}  // namespace ql::winsys::testing
