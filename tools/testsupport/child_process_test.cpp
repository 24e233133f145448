// The child-process driver against a real child: line exchange, the environment and folder
// it hands over, exit codes and captured output, and the time bounds that keep a hung child
// from hanging the test.
#include "tools/testsupport/child_process.h"

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tools/testsupport/scratch_files.h"

namespace ql::testsupport {
namespace {

const std::string kChild = QL_TESTSUPPORT_CHILD;
// A generous bound for steps that should succeed; it is used up only when something goes wrong.
constexpr int kMs = 20000;

ChildOptions Program(std::vector<std::string> args) {
  ChildOptions options;
  options.args = std::move(args);
  return options;
}

TEST(ChildProcessTest, ExchangesLinesWithTheEnvironmentAndFolderGiven) {
  // One variable for each way through ChildEnvironment: replaced by an extra entry, dropped by
  // prefix, and passed on untouched.
  setenv("QL_TS_REPLACED", "parent", 1);
  setenv("QL_TS_DROPPED", "parent", 1);
  setenv("QL_TS_KEPT", "parent", 1);
  const std::string folder = FreshFolder("ql_testsupport");
  ChildOptions options;
  options.args = {kChild};
  // The value "a=b" holds an '=' of its own, which must reach the child intact, as only the first
  // one ends the name.
  options.environment = {"QL_TS_REPLACED=child", "QL_TS_ADDED=a=b"};
  // Shorter than the variable's name on purpose: it matches QL_TS_DROPPED as a prefix.
  options.dropEnvironment = {"QL_TS_DROP"};
  options.workingDirectory = folder;
  ChildProcess child(options);
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Ask("echo one two", kMs), "one two");
  EXPECT_EQ(child.Ask("env QL_TS_REPLACED", kMs), "child");
  EXPECT_EQ(child.Ask("env QL_TS_ADDED", kMs), "a=b");
  EXPECT_EQ(child.Ask("env QL_TS_DROPPED", kMs), "(unset)");
  EXPECT_EQ(child.Ask("env QL_TS_KEPT", kMs), "parent");
  EXPECT_EQ(std::filesystem::path(child.Ask("cwd", kMs)), std::filesystem::path(folder));
  child.CloseInput();
  EXPECT_FALSE(child.Send("echo late"));
  EXPECT_EQ(child.Wait(kMs), 0);
  EXPECT_FALSE(child.TimedOut());
}

TEST(ChildProcessTest, RunCollectsExitCodeAndMoreOutputThanAPipeHolds) {
  ChildOptions options;
  options.args = {kChild, "lines", "100000", "3"};
  options.error = Stream::kPipe;
  const ChildResult run = RunChild(options, kMs);
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_FALSE(run.timedOut);
  // Each line has "line " and a line end, 6 bytes, plus its digits: 10 numbers have one digit, 90
  // have two, and so on up to 90000 with five. That makes 1088890 bytes, so the child can finish
  // only if Wait drains the pipe while it runs.
  EXPECT_EQ(run.output.size(), 100000u * 6 + 10 * 1 + 90 * 2 + 900 * 3 + 9000 * 4 + 90000 * 5);
  EXPECT_TRUE(run.output.ends_with("line 99999\n"));
  EXPECT_EQ(run.error, "done\n");
}

TEST(ChildProcessTest, BoundsKeepAHungChildFromHangingTheTest) {
  ChildProcess child(Program({kChild}));
  ASSERT_TRUE(child.Started());
  std::string line;
  // A ReadLine that runs out of time leaves the child running, so the next command can still be
  // sent. Only Wait kills on overrun.
  EXPECT_FALSE(child.ReadLine(line, 100)) << "a line that never comes";
  ASSERT_TRUE(child.Send("hang"));
  EXPECT_EQ(child.Wait(200), -1);
  EXPECT_TRUE(child.TimedOut());
  EXPECT_EQ(child.Wait(kMs), -1) << "a second wait answers the same";
}

TEST(ChildProcessTest, AbnormalEndsAnswerMinusOne) {
  ChildProcess killed(Program({kChild}));
  ASSERT_TRUE(killed.Send("abort"));
  EXPECT_EQ(killed.Wait(kMs), -1);
  // The child ended by its own signal, so the code is -1 as after an overrun, and only TimedOut
  // tells the two apart.
  EXPECT_FALSE(killed.TimedOut());

  ChildProcess exited(Program({kChild}));
  ASSERT_TRUE(exited.Send("exit 7"));
  EXPECT_EQ(exited.Wait(kMs), 7);

  ChildProcess missing(Program({kChild + ".missing"}));
  EXPECT_FALSE(missing.Started());
  EXPECT_EQ(missing.Wait(kMs), -1);
  EXPECT_EQ(RunChild(Program({kChild + ".missing"}), kMs).exitCode, -1);
}

// A second child must not inherit the first one's pipe ends, or closing the first one's
// input would never reach it.
TEST(ChildProcessTest, ClosingInputEndsAChildWhileAnotherRuns) {
  ChildProcess first(Program({kChild}));
  ChildProcess second(Program({kChild}));
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(second.Started());
  // Both children must be running before this point. Had the second one inherited the first one's
  // write end, the first would see no end of input and Wait would run into its bound.
  first.CloseInput();
  EXPECT_EQ(first.Wait(kMs), 0);
  EXPECT_FALSE(first.TimedOut());
  EXPECT_EQ(second.Ask("echo still here", kMs), "still here");
}

}  // namespace
}  // namespace ql::testsupport
