#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/winsys/message_box.h"
#include "platform/winsys/tests/test_support.h"
#include "platform/winsys/winuser.h"

extern char** environ;

namespace ql::winsys::testing {
namespace {

class MessageBoxTest : public WinsysTest {};

TEST_F(MessageBoxTest, ScriptAnswersEachBoxInTurnAndTranscriptRecordsIt) {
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
      EXPECT_THROW(MessageBox(0, "t", "c", c.flags), RunFailed) << c.answer;
    }
  }
}

TEST_F(MessageBoxTest, UnansweredBoxesFailTheRunWithTheReason) {
  try {
    MessageBox(0, "No script here", "Err", MB_OK);
    FAIL() << "no failure";
  } catch (const RunFailed& f) {
    EXPECT_NE(std::string(f.what()).find("unscripted message box \"Err\": \"No script here\""),
              std::string::npos);
  }
  LoadUiScriptText("box ok\n");
  MessageBox(0, "first", "c", MB_OK);
  EXPECT_THROW(MessageBox(0, "second", "c", MB_OK), RunFailed);  // used up
  LoadUiScriptText("key Enter\n");
  EXPECT_THROW(MessageBox(0, "third", "c", MB_OK), RunFailed);   // next action is no box
  LoadUiScriptText("box ok \"expected\"\n");
  EXPECT_THROW(MessageBox(0, "other text", "c", MB_OK), RunFailed);
  EXPECT_EQ("fail", TranscriptLines().back().substr(0, 4));
}

TEST_F(MessageBoxTest, MalformedScriptLinesAreRefusedWithTheirLineNumber) {
  const char* bad[] = {"box maybe", "frobnicate 1", "key Hyper+Q", "text 12", "click 1",
                       "check 5 7", "advance soon", "type \"open"};
  for (const char* line : bad) {
    try {
      LoadUiScriptText(std::string("# comment\n") + line + "\n");
      FAIL() << line;
    } catch (const RunFailed& f) {
      EXPECT_NE(std::string(f.what()).find("line 2"), std::string::npos) << f.what();
    }
  }
}

TEST_F(MessageBoxTest, ScriptWordsAndKeysAreReadAsWritten) {
  LoadUiScriptText("text 1002 \"a \\\"b\\\"\\x41 c:\\new\"\nkey @200 Ctrl+Home F7 #34 q\nclick @class:edit 3 4 double\n");
  ScriptAction t = TakeScriptAction();
  EXPECT_EQ(ScriptVerb::Text, t.verb);
  EXPECT_EQ("a \"b\"A c:\\new", t.words[1]);
  ScriptAction k = TakeScriptAction();
  EXPECT_EQ("@200", k.target);
  ScriptKey key;
  ASSERT_TRUE(ParseScriptKey(k.words[0], &key));
  EXPECT_TRUE(key.ctrl);
  EXPECT_EQ(VK_HOME, key.vk);
  ASSERT_TRUE(ParseScriptKey(k.words[2], &key));
  EXPECT_EQ(34u, key.vk);
  ASSERT_TRUE(ParseScriptKey(k.words[3], &key));
  EXPECT_EQ(static_cast<unsigned>('Q'), key.vk);
  EXPECT_EQ("@class:edit", TakeScriptAction().target);
  EXPECT_EQ("\"x\\\\y\\n\\x01\"", QuoteUiText("x\\y\n\x01"));
}

// Runs the probe program with the given environment additions; answers exit status and stderr.
struct ChildResult {
  int status = -1;
  std::string err;
  std::string out;
};

ChildResult RunProbe(const std::vector<std::string>& env, std::string arg = "box") {
  int errPipe[2], outPipe[2];
  EXPECT_EQ(0, pipe(errPipe));
  EXPECT_EQ(0, pipe(outPipe));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("QL_UI_", 0) != 0) envText.push_back(v);
  }
  for (const std::string& e : env) envText.push_back(e);
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string prog = QL_WINSYS_PROBE;
  char* argv[] = {prog.data(), arg.data(), nullptr};
  pid_t pid;
  EXPECT_EQ(0, posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv, envp.data()));
  posix_spawn_file_actions_destroy(&actions);
  close(errPipe[1]);
  close(outPipe[1]);
  ChildResult r;
  // Bounded: a child that hangs is killed after 20 s of silence.
  pollfd fds[2] = {{errPipe[0], POLLIN, 0}, {outPipe[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    int n = poll(fds, 2, 20000);
    if (n <= 0) {
      kill(pid, SIGKILL);
      ADD_FAILURE() << "probe did not end";
      break;
    }
    for (pollfd& p : fds) {
      if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP))) continue;
      char buf[512];
      ssize_t got = read(p.fd, buf, sizeof buf);
      if (got <= 0) {
        close(p.fd);
        p.fd = -1;
        --open;
      } else {
        (p.fd == errPipe[0] ? r.err : r.out).append(buf, static_cast<std::size_t>(got));
      }
    }
  }
  for (pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  waitpid(pid, &r.status, 0);
  return r;
}

TEST_F(MessageBoxTest, UnscriptedBoxInAChildProcessExitsWithAClearMessage) {
  ChildResult r = RunProbe({});
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(kUnscriptedExitCode, WEXITSTATUS(r.status));
  EXPECT_NE(r.err.find("unscripted message box \"Rebuild\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("QL_UI_SCRIPT"), std::string::npos) << r.err;
}

TEST_F(MessageBoxTest, ScriptedBoxInAChildProcessAnswersAndWritesTheTranscript) {
  const std::string script = "child_box.script", transcript = "child_box.transcript";
  FILE* f = fopen(script.c_str(), "w");
  ASSERT_TRUE(f);
  fputs("box yes\n", f);
  fclose(f);
  ChildResult r = RunProbe({"QL_UI_SCRIPT=" + script, "QL_UI_TRANSCRIPT=" + transcript});
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(0, WEXITSTATUS(r.status)) << r.err;
  EXPECT_EQ("answer 6\n", r.out);
  FILE* t = fopen(transcript.c_str(), "r");
  ASSERT_TRUE(t);
  char line[512] = {};
  std::string all;
  while (fgets(line, sizeof line, t)) all += line;
  fclose(t);
  EXPECT_NE(all.find("box answer=yes\n"), std::string::npos) << all;
}

TEST_F(MessageBoxTest, AChildMessageLoopRunsItsScriptAndFailsWhenItIsUsedUp) {
  const std::string script = "child_loop.script";
  FILE* f = fopen(script.c_str(), "w");
  ASSERT_TRUE(f);
  fputs("type \"ok\"\n", f);
  fclose(f);
  ChildResult r = RunProbe({"QL_UI_SCRIPT=" + script}, "loop");
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(kUnscriptedExitCode, WEXITSTATUS(r.status));
  EXPECT_EQ("char o\nchar k\n", r.out);
  EXPECT_NE(r.err.find("unscripted wait"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("used up"), std::string::npos) << r.err;
  f = fopen(script.c_str(), "w");
  fputs("key Alt+F4\n", f);
  fclose(f);
  r = RunProbe({"QL_UI_SCRIPT=" + script}, "loop");
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(9, WEXITSTATUS(r.status));
}

}  // namespace
}  // namespace ql::winsys::testing
