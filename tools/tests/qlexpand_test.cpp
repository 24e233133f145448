// qlexpand on a fresh qldataset directory: the template language against a real profile and
// application record, and its failures as exit codes.
#include <gtest/gtest.h>
#include <stdlib.h>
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

// Dates by the date picture (the Windows programs' default DD-MMM-YY), custom fields by the
// types of the dataset's CONTROL record, and the program's own directory.
TEST_F(QlexpandTest, DatesCustomTypesAndTheProgramDirectory) {
  const std::string typed = (dir_ / "typed").string();
  // Custom field 1 text, 2 number, 3 date.
  ASSERT_EQ(RunTool({kBin + "/qldataset", "create", typed, "--id", "TYPED",
                     "180=TNDTTTTTTTTTTTTT"}), 0);
  ASSERT_EQ(RunTool({kBin + "/qldataset", "add", typed, "CUSTOM", "113=2", "109=77",
                     "110=Seventy-seven"}), 0);
  ASSERT_EQ(RunTool({kBin + "/qldataset", "add", typed, "PROFILES", "1=36", "10=abc", "11=77",
                     "12=19950307", "26=19950307", "28=19961231"}), 0);
  std::string out;
  ASSERT_EQ(RunTool({kBin + "/qldataset", "dump", typed, "CUSTOM"}, &out), 0);
  EXPECT_EQ(out, "109=77\t110=Seventy-seven\t113=2\n");
  EXPECT_EQ(RunTool({kBin + "/qldataset", "add", typed, "PROFILES", "1=37", "11=many"}), 1)
      << "a number field takes numbers only";

  ::unsetenv("QL_DRIVES");  // drive C: is the host root
  std::string program = "C:" + fs::canonical(kBin).string() + "\\";
  for (char& c : program) if (c == '/') c = '\\';
  ASSERT_EQ(Expand({typed + ":TYPED", "36", "%DR|%DC|%1|%2#5|%2|%2D|%3|%O"}, &out), 0);
  EXPECT_EQ(out, "31-December-96| 7-March-95|ABC|00077|77|Seventy-seven| 7-March-95|" + program + "\n");

  // The text custom fields of a dataset made without types, and a profile without dates.
  ASSERT_EQ(Expand({Connect(), "36", "<%DR%DC%1#3>"}, &out), 0);
  EXPECT_EQ(out, "<>\n");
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
