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
  std::string Run(const std::string& command) {
    std::string output;
    EXPECT_EQ(RunTool({kBin + "/qloam", command}, &output), 0);
    return output;
  }
  fs::path dir_;
};

TEST_F(QloamTest, PrintsResultAnswerAndArea) {
  const std::string zeros(2 * 72, '0');
  EXPECT_EQ(Run("99 a"), "1\nERROR727\n4552524f52373237" + zeros + std::string(160, '0') + "\n");
  const std::string copied = Run("!!srv!! 20 Q:\\DOCS\\A.TXT Q:\\DOCS\\B.TXT");
  EXPECT_EQ(copied.substr(0, 3), "0\n\n");
  EXPECT_EQ(copied.substr(3 + 160, 6), "737276");  // the connect text in bytes 80 to 82
  EXPECT_TRUE(fs::exists(dir_ / "docs/b.txt"));
}

}  // namespace
