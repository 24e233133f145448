// qlexpand on a fresh qldataset directory: the template language against a real profile and
// application record, and its failures as exit codes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "probe_process.h"

namespace {

namespace fs = std::filesystem;
using ql::tools::testing::RunTool;

const std::string kBin = QL_BIN_DIR;

class QlexpandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ql_qlexpand_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    data_ = (dir_ / "data").string();
    ASSERT_EQ(RunTool({kBin + "/qldataset", "create", data_, "--id", "DOCS1"}), 0);
    ASSERT_EQ(RunTool({kBin + "/qldataset", "add", data_, "APPLICAT", "87=WP",
                       "88=Word processor", "91=doc"}), 0);
    ASSERT_EQ(RunTool({kBin + "/qldataset", "add", data_, "PROFILES", "1=36", "3=AUTH", "6=WP",
                       "7=F:\\DOCS", "8=report.txt", "9=Quarterly report"}), 0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  int Expand(std::vector<std::string> args, std::string* output = nullptr) {
    args.insert(args.begin(), kBin + "/qlexpand");
    return RunTool(std::move(args), output);
  }
  std::string Connect() const { return data_ + ":DOCS1"; }

  fs::path dir_;
  std::string data_;
};

TEST_F(QlexpandTest, ExpandsForADocumentOfTheDataset) {
  std::string out;
  EXPECT_EQ(Expand({Connect(), "36", "%N#8|%NB|%M#9|%A|%L|%LD|%D|%P%F|100%%"}, &out), 0);
  EXPECT_EQ(out, "00000036|10|Quarterly|AUTH|WP|Word processor|DOCS1|F:\\DOCS\\REPORT.TXT|100%\n");

  EXPECT_EQ(Expand({"--call-type=4", Connect(), "36", "%D\\%N"}, &out), 0);
  EXPECT_EQ(out, "DOCS1\\36\n");
}

TEST_F(QlexpandTest, FailuresAndUsage) {
  std::string out;
  EXPECT_EQ(Expand({Connect(), "36", "x]"}, &out), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(Expand({Connect(), "37", "%N"}), 1);          // no such document
  EXPECT_EQ(Expand({data_ + ":OTHER", "36", "%N"}), 1);  // another database id
  EXPECT_EQ(Expand({"--call-type=7", Connect(), "36", "%N"}), 2);
  EXPECT_EQ(Expand({Connect(), "36"}), 2);
}

// What a new user feeds the tool: a template over the language's length, an include that
// never ends, text outside ASCII. Each ends with an answer, and a cut is said aloud.
TEST_F(QlexpandTest, LongTemplatesLoopingIncludesAndUtf8) {
  using ql::tools::testing::RunToolCapturing;
  const std::string loop = (dir_ / "loop.inc").string();
  std::ofstream(loop) << "x^" << loop;
  struct Case {
    std::string text;
    int exitCode;
    std::string output;
    std::string error;  // a piece of standard error
  } cases[] = {
      {std::string(1030, 'a'), 0, std::string(1024, 'a') + "\n",
       "warning: the template has 1030 characters; only the first 1024 are expanded"},
      {"<^" + loop + " >", 1, "", "An include of the template includes itself: " + loop},
      {"%N \xC3\xA9t\xC3\xA9 \xE2\x82\xAC", 0, "36 \xC3\xA9t\xC3\xA9 \xE2\x82\xAC\n", ""},
      {"\xE6\x97\xA5", 1, "", "(U+65E5) has no place in the Windows character set"},
  };
  for (const Case& c : cases) {
    const auto run = RunToolCapturing({kBin + "/qlexpand", Connect(), "36", c.text});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.text.substr(0, 30) << run.error;
    EXPECT_EQ(run.output, c.output);
    EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
  }
  std::string usage;
  EXPECT_EQ(Expand({"--help"}, &usage), 0);
  EXPECT_EQ(usage.rfind("usage: qlexpand", 0), 0u) << usage;
}

}  // namespace
