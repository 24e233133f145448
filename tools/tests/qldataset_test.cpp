// qldataset as a new user meets it: refusals that keep a dataset whole or openable, text
// in UTF-8 at the command line and in dumps, and failures named with their cause.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "probe_process.h"
#include "tools/testsupport/scratch_files.h"

namespace {

namespace fs = std::filesystem;
using ql::tools::testing::RunToolCapturing;

// The build must define QL_BIN_DIR as the directory of the built tools; each path the tests run is
// this string plus a slash and the tool's name.
const std::string kBin = QL_BIN_DIR;

struct ToolRun {
  int exitCode;
  std::string output;
  std::string error;
};

// GoogleTest builds a new fixture and runs SetUp for each TEST_F, so every test starts with its
// own dataset DOCS1 and no records from another test.
class QldatasetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ql::testsupport::FreshFolder("qlds");
    data_ = root_ + "/ds";
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs against a
    // dataset that was not created.
    ASSERT_EQ(Tool({"create", data_, "--id", "DOCS1"}).exitCode, 0);
  }
  // Puts the program path in front of the arguments and hands back the exit code unjudged, since
  // many callers expect a failure.
  static ToolRun Tool(std::vector<std::string> args) {
    args.insert(args.begin(), kBin + "/qldataset");
    const auto run = RunToolCapturing(std::move(args));
    return {run.exitCode, run.output, run.error};
  }
  std::string root_, data_;
};

TEST_F(QldatasetTest, CreateRefusesWhatCouldNotBeOpenedOrWouldBeLost) {
  ASSERT_EQ(Tool({"add", data_, "USERS", "55=ANNA"}).exitCode, 0);
  const std::string deep = root_ + "/" + std::string(60, 'd');
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;  // a piece of standard error
  } cases[] = {
      {{"create", data_, "--id", "DOCS2"}, 1, "already holds a dataset (--replace empties it)"},
      {{"create", root_ + "/b", "--id", "A:B"}, 1, "may hold no blank, colon, slash"},
      {{"create", root_ + "/b", "--id", "A B"}, 1, "may hold no blank, colon, slash"},
      {{"create", root_ + "/b", "--id", "NINECHARS"}, 1, "must have 1 to 8 characters"},
      {{"create", deep, "--id", "DOCS1"}, 1, "allows at most"},
      {{"create", data_}, 2, "usage: qldataset"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Tool(c.args);
    // args[1] is the target directory in each case, so it tells which row failed. EXPECT lets the
    // remaining rows run.
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[1] << " " << run.error;
    EXPECT_NE(run.error.find(c.message), std::string::npos) << run.error;
  }
  EXPECT_FALSE(fs::exists(root_ + "/b")) << "nothing is made for a refused id";
  EXPECT_FALSE(fs::exists(deep)) << "nothing is made for a directory the connection cannot name";
  // The dump also shows 59=N and 61=N, which the add did not pass; an exact comparison has to
  // include them.
  EXPECT_EQ(Tool({"dump", data_, "USERS"}).output, "55=ANNA\t59=N\t61=N\n") << "the dataset is whole";

  // The same directory and id as the first refused case; only --replace turns the refusal into an
  // emptied dataset.
  EXPECT_EQ(Tool({"create", data_, "--id", "DOCS2", "--replace"}).exitCode, 0);
  EXPECT_EQ(Tool({"dump", data_, "USERS"}).output, "");
}

TEST_F(QldatasetTest, TextIsUtf8OutsideAndOneRecordIsOneLine) {
  ASSERT_EQ(Tool({"add", data_, "USERS", "55=ANNA", "56=Anna M\xC3\xBCller \xE2\x82\xAC"}).exitCode, 0);
  // Tab separates fields and newline ends a record in a dump, so inside a value they must come out
  // as \x09 and \x0A.
  ASSERT_EQ(Tool({"add", data_, "USERS", "55=BEN", "56=two\nlines\tand a tab"}).exitCode, 0);
  EXPECT_EQ(Tool({"dump", data_, "USERS"}).output,
            "55=ANNA\t56=Anna M\xC3\xBCller \xE2\x82\xAC\t59=N\t61=N\n"
            "55=BEN\t56=two\\x0Alines\\x09and a tab\t59=N\t61=N\n");

  // Two characters without a place in the set; the message names the first, whose bytes E6 97 A5
  // decode to U+65E5.
  const ToolRun cjk = Tool({"add", data_, "USERS", "55=\xE6\x97\xA5\xE6\x9C\xAC"});
  EXPECT_EQ(cjk.exitCode, 1);
  EXPECT_NE(cjk.error.find("\"\xE6\x97\xA5\" (U+65E5) has no place in the Windows character set"),
            std::string::npos) << cjk.error;
  // F0 opens a four-byte sequence but only one more byte follows, so the text is cut short.
  const ToolRun broken = Tool({"add", data_, "USERS", "55=\xF0\x9F"});
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_NE(broken.error.find("is not UTF-8"), std::string::npos) << broken.error;
  EXPECT_EQ(Tool({"dump", data_, "USERS"}).output.find("55=\xE6"), std::string::npos);
}

TEST_F(QldatasetTest, FailuresNameWhatTheyAreAbout) {
  ASSERT_EQ(Tool({"add", data_, "USERS", "55=ANNA"}).exitCode, 0);
  const ToolRun duplicate = Tool({"add", data_, "USERS", "55=ANNA"});
  EXPECT_EQ(duplicate.exitCode, 1);
  EXPECT_NE(duplicate.error.find("add to USERS (key 55=ANNA) failed: A record with this key already "
                                 "exists (engine code -105)"),
            std::string::npos) << duplicate.error;

  const ToolRun missing = Tool({"dump", root_ + "/nowhere", "USERS"});
  EXPECT_EQ(missing.exitCode, 1) << "a missing dataset is a failure, not a fatal error";
  // The message shows the directory with a trailing backslash, hence the escaped one before the
  // colon.
  EXPECT_NE(missing.error.find("nowhere\\: it holds no control.dat"), std::string::npos) << missing.error;

  // A damaged index: the engine's text, its code, the table, and the tool that repairs it.
  std::ofstream(data_ + "/users.x01", std::ios::binary | std::ios::trunc) << std::string(2048, '\0');
  // The temporary stream above is closed at the end of its statement, so the zeroed index is on
  // disk before the tool starts.
  const ToolRun damaged = Tool({"add", data_, "USERS", "55=BEN"});
  EXPECT_EQ(damaged.exitCode, 144);
  EXPECT_NE(damaged.error.find("The index is damaged: USERS (engine code -111); mendqlw repairs the dataset"),
            std::string::npos) << damaged.error;

  const ToolRun help = Tool({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(help.output.rfind("usage: qldataset", 0), 0u) << help.output;
  // Exit code 2, as for create without --id, keeps a misused command apart from a failed one,
  // which gives 1.
  EXPECT_EQ(Tool({"remove", data_, "USERS"}).exitCode, 2);
}

// Every tool answers --help with its usage on standard output and exit code 0.
TEST(ToolUsage, EveryToolPrintsItsUsageOnHelp) {
  // The list is kept by hand: a new tool is covered only once its name is added here.
  for (const char* tool : {"qldataset", "qlprobe", "qlexpand", "qloam", "qlfileserver", "qldosapi", "mkctx"}) {
    const auto run = RunToolCapturing({kBin + "/" + tool, "--help"});
    EXPECT_EQ(run.exitCode, 0) << tool;
    EXPECT_EQ(run.output.rfind(std::string("usage: ") + tool, 0), 0u) << tool << ": " << run.output;
  }
}

}  // namespace
