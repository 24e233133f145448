// qlexpand run as a program on a dataset that qldataset builds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Outcome of one finished child process. Start fills it from the wait status and the two capture
// files; exitCode is -1 when the shell did not exit normally.
struct ProgramRun {
  int exitCode;
  std::string out;
  std::string err;
};

// Makes one shell word of any text: each single quote closes the quoted part, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class QlexpandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("ql_qlexpand_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    data_ = (dir_ / "data").string();
    ASSERT_EQ(Start(QL_QLDATASET, {"create", data_, "--id", "DOCS1"}).exitCode, 0);
    // Field 87 must equal field 6 of the profile below (both WP), since qlexpand finds the
    // application by that code.
    ASSERT_EQ(Start(QL_QLDATASET, {"add", data_, "APPLICAT", "87=WP", "88=Word processor",
                                   "91=doc"}).exitCode, 0);
    ASSERT_EQ(Start(QL_QLDATASET, {"add", data_, "PROFILES", "1=36", "3=AUTH", "6=WP",
                                   "7=F:\\DOCS", "8=report.txt", "9=Quarterly report"})
                  .exitCode, 0);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs through the shell, so every argument passes through Quote. Each call overwrites the same
  // two capture files, which are therefore read before returning. dir_ must already exist for the
  // redirections to work.
  ProgramRun Start(const std::string& program, const std::vector<std::string>& args) {
    std::string command = "QL_DRIVES=C=/ timeout 60 " + Quote(program);
    for (const std::string& a : args) command += " " + Quote(a);
    const std::string out = (dir_ / "out.txt").string(), err = (dir_ / "err.txt").string();
    command += " >" + Quote(out) + " 2>" + Quote(err) + " </dev/null";
    const int status = std::system(command.c_str());
    ProgramRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(out), Read(err)};
    return run;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string Connect() const { return data_ + ":DOCS1"; }

  std::filesystem::path dir_;
  std::string data_;
};

TEST_F(QlexpandTest, ExpandsForADocumentOfTheDataset) {
  // 36 written in base 36 is 10, the second value expected; #8 pads to eight digits, while #9 cuts
  // the title to nine characters.
  const ProgramRun run = Start(QL_QLEXPAND, {Connect(), "36", "%N#8|%NB|%M#9|%A|%L|%LD|%D|%P%F|100%%"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "00000036|10|Quarterly|AUTH|WP|Word processor|DOCS1|F:\\DOCS\\REPORT.TXT|100%\n");

  const ProgramRun location = Start(QL_QLEXPAND, {"--call-type=4", Connect(), "36", "%D\\%N"});
  EXPECT_EQ(location.exitCode, 0) << location.err;
  EXPECT_EQ(location.out, "DOCS1\\36\n");
}

TEST_F(QlexpandTest, FailuresAndUsage) {
  const ProgramRun bad = Start(QL_QLEXPAND, {Connect(), "36", "x]"});
  EXPECT_EQ(bad.exitCode, 1);
  // The message starts with ExpandTemplate's result, here -1, and nothing reaches standard output
  // because it is written only after success.
  EXPECT_NE(bad.err.find("-1:"), std::string::npos) << bad.err;
  EXPECT_EQ(bad.out, "");

  // Well-formed commands that fail on the data give 1; a call type or argument count that qlexpand
  // rejects gives 2.
  EXPECT_EQ(Start(QL_QLEXPAND, {Connect(), "37", "%N"}).exitCode, 1);
  EXPECT_EQ(Start(QL_QLEXPAND, {data_ + ":OTHER", "36", "%N"}).exitCode, 1);
  EXPECT_EQ(Start(QL_QLEXPAND, {"--call-type=7", Connect(), "36", "%N"}).exitCode, 2);
  EXPECT_EQ(Start(QL_QLEXPAND, {Connect(), "36"}).exitCode, 2);
}

}  // namespace
