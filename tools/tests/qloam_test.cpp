// qloam as a separate process on a mapped drive: its three output lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "probe_process.h"

namespace {

namespace fs = std::filesystem;
using ql::tools::testing::RunTool;

const std::string kBin = QL_BIN_DIR;

class QloamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ql_qloam_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "docs");
    std::ofstream(dir_ / "docs/a.txt") << "abc";
    ::setenv("QL_DRIVES", ("C=/;Q=" + dir_.string()).c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QL_DRIVES");
    fs::remove_all(dir_);
  }
  // The tool's output and exit code for one command.
  std::string Run(const std::string& command, int exitCode = 0) {
    std::string output;
    EXPECT_EQ(RunTool({kBin + "/qloam", command}, &output), exitCode) << command;
    return output;
  }
  fs::path dir_;
};

TEST_F(QloamTest, PrintsResultAnswerAndArea) {
  const std::string zeros(2 * 72, '0');
  EXPECT_EQ(Run("99 a", 1), "1\nERROR727: Unknown file-access command\n4552524f52373237" + zeros +
                               std::string(160, '0') + "\n");
  const std::string copied = Run("!!srv!! 20 Q:\\DOCS\\A.TXT Q:\\DOCS\\B.TXT");
  EXPECT_EQ(copied.substr(0, 3), "0\n\n");
  EXPECT_EQ(copied.substr(3 + 160, 6), "737276");  // the connect text in bytes 80 to 82
  EXPECT_TRUE(fs::exists(dir_ / "docs/b.txt"));
}

// Directory trees: bounded by the DOS path length and by the DOS name rules, both refused
// before anything is made.
TEST_F(QloamTest, DirectoryTreesAreCheckedBeforeAnythingIsMade) {
  std::string deep = "Q:\\DEEP";
  for (int i = 0; i < 2000; ++i) deep += "\\A";
  struct Case {
    std::string command;
    int exitCode;
    std::string answer;
  } cases[] = {
      {"9 " + deep, 1, "ERROR628: The system reports the path as not valid"},
      {"9 Q:\\DOCS\\A*B", 1, "ERROR793: The directory name is not valid for DOS"},
      {"9 Q:\\DOCS\\A?", 1, "ERROR793: The directory name is not valid for DOS"},
      {"9 Q:\\DOCS\\NEW\\SUB", 0, ""},
  };
  for (const Case& c : cases) {
    const std::string output = Run(c.command, c.exitCode);
    EXPECT_EQ(output.substr(0, output.find('\n', 2) + 1),
              std::to_string(c.exitCode) + "\n" + c.answer + "\n")
        << c.command.substr(0, 40);
  }
  EXPECT_FALSE(fs::exists(dir_ / "deep"));
  EXPECT_FALSE(fs::exists(dir_ / "docs/a*b"));
  EXPECT_TRUE(fs::is_directory(dir_ / "docs/new/sub"));
}

TEST_F(QloamTest, UsageAndHostText) {
  std::string output;
  EXPECT_EQ(RunTool({kBin + "/qloam", "--help"}, &output), 0);
  EXPECT_EQ(output.rfind("usage: qloam", 0), 0u) << output;
  EXPECT_EQ(RunTool({kBin + "/qloam"}), 2);
  // A UTF-8 name reaches the disk as it was written; a character without a place in the
  // Windows character set, or a byte that is not UTF-8, is refused before anything is done.
  EXPECT_EQ(Run("9 Q:\\DOCS\\CAF\xC3\xA9").substr(0, 2), "0\n");
  EXPECT_TRUE(fs::is_directory(dir_ / "docs/caf\xC3\xA9"));
  for (const char* name : {"Q:\\DOCS\\\xE6\x97\xA5", "Q:\\DOCS\\A\xE2\x82"}) {
    EXPECT_EQ(RunTool({kBin + "/qloam", "9", name}, &output), 1);
    EXPECT_EQ(output, "");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "docs"), fs::directory_iterator()), 2);
}

}  // namespace
