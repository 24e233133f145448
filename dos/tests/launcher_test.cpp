// The DOS launcher: programs started directly with their words, the file-access module run in
// this process, shell macros, and the connection of a network transport closed around a
// program and opened again after it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "dos/api.h"
#include "dos/tests/dos_fixture.h"
#include "platform/dosfs/dosfs.h"
#include "storage/integration_runner.h"
#include "tools/testsupport/child_process.h"

namespace ql::dos::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kChildExitCode = 7;

std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class LauncherTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    // P: holds the test programs (qlchild), as a DOS drive of programs would.
    const std::string drives = std::getenv("QL_DRIVES");
    setenv("QL_DRIVES", (drives + ";P=" + fs::path(QL_TASK_CHILD).parent_path().string()).c_str(), 1);
    dosfs::ReloadEnvironment();
    path_ = MakeDataset("A", "DOCA");
  }

  // Through the integration runner, as document events start their commands.
  static int Launch(const std::string& path, const std::string& arguments) {
    std::vector<char> area(std::max<std::size_t>(arguments.size() + 1, 160), '\0');
    std::copy(arguments.begin(), arguments.end(), area.begin());
    return storage::LaunchApplication(true, path, area);
  }

  std::string Words() { return ReadHost(HostPath("out.txt")); }

  std::string path_;
};

TEST_F(LauncherTest, AProgramGetsItsWordsWithoutTheMarkerAndIsWaitedFor) {
  ASSERT_EQ(Open(path_), 0);
  struct Case {
    const char* arguments;
    const char* words;
  };
  for (const Case& c : {Case{"args Q:\\OUT.TXT one %dos:mem two", "one\ntwo\n"},
                        Case{"args Q:\\OUT.TXT one %DOS two", "one\ntwo\n"},
                        Case{"args Q:\\OUT.TXT  one   %DOS:MEM", "one\n"},
                        Case{"args Q:\\OUT.TXT %dosbox %win", "box\n%win\n"},
                        Case{"args Q:\\OUT.TXT 50% off", "50%\noff\n"}}) {
    fs::remove(HostPath("out.txt"));
    // A ".DLL" is started as the program of the same name.
    EXPECT_EQ(Launch("P:\\QLCHILD.DLL", c.arguments), kChildExitCode) << c.arguments;
    EXPECT_EQ(Words(), c.words) << c.arguments;
  }
  // Neither a command line a shell would read nor an unknown program runs anything.
  EXPECT_EQ(Launch("P:\\QLCHILD.EXE", "args Q:\\OUT.TXT a;touch Q:\\X $(id)"), kChildExitCode);
  EXPECT_EQ(Words(), "a;touch\nQ:\\X\n$(id)\n");
  EXPECT_EQ(Launch("P:\\NOSUCH.EXE", "x"), -1);
  EXPECT_EQ(storage::LastSystemError(), 2);
  // An integration that names no program starts nothing.
  for (const char* blank : {"", "   "}) {
    storage::SetLastSystemError(0);
    EXPECT_EQ(Launch(blank, " "), -1) << '"' << blank << '"';
    EXPECT_EQ(storage::LastSystemError(), 2);
  }
  // More words than a program is given, and a path too long to hold, are refused.
  EXPECT_EQ(Launch("P:\\QLCHILD.EXE", "args Q:\\OUT.TXT 1 2 3 4 5 6 7"), -1);
  EXPECT_EQ(storage::LastSystemError(), 7);
  EXPECT_EQ(Launch("P:\\" + std::string(130, 'Q') + ".EXE", ""), -1);
  // The session is still connected.
  Record user = MakeRecord(core::kUsers, {{55, "NOBODY"}});
  EXPECT_EQ(ApiFindRecord(core::kUsers, 1, user), kApiFailed);
  EXPECT_EQ(ApiGetErrorCode(), -101);
}

TEST_F(LauncherTest, ANetworkConnectionIsClosedWhileTheProgramRunsAndOpenedAfterIt) {
  ASSERT_EQ(Open(path_ + ":NP"), 0) << ErrorText();
  PipeTransportEvents().clear();
  std::vector<std::string> seen;
  PipeTransportWatcher() = [&](const std::string& event) {
    seen.push_back(event + (fs::exists(HostPath("out.txt")) ? " after" : " before"));
  };
  EXPECT_EQ(Launch("P:\\QLCHILD.EXE", "args Q:\\OUT.TXT word"), kChildExitCode);
  EXPECT_EQ(seen, (std::vector<std::string>{"close before", "open after"}));
  Record user = MakeRecord(core::kUsers, {{55, "NOBODY"}});
  EXPECT_EQ(ApiFindRecord(core::kUsers, 1, user), kApiFailed);
  EXPECT_EQ(ApiGetErrorCode(), -101);

  // The file-access module runs in this process: the connection stays open.
  seen.clear();
  std::ofstream(HostPath("src.txt")) << "text";
  EXPECT_EQ(Launch("qloam.int", "20 Q:\\SRC.TXT Q:\\DST.TXT"), 0);
  EXPECT_EQ(ReadHost(HostPath("dst.txt")), "text");
  EXPECT_EQ(Launch("OTHER.INT", "20 Q:\\SRC.TXT Q:\\DST.TXT"), -1);
  EXPECT_EQ(storage::LastSystemError(), 2);
  EXPECT_TRUE(seen.empty());
}

TEST_F(LauncherTest, AShellMacroSaysThatNoShellIsThere) {
  testsupport::ChildOptions options;
  options.args = {std::string(QL_BIN_DIR) + "/qldosapi", "launch", "MACRO.SHM", "hello"};
  options.error = testsupport::Stream::kPipe;
  const testsupport::ChildResult result = testsupport::RunChild(options, 20000);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "MACRO.SHM\nresult 0\n");
  EXPECT_EQ(result.error, "Not running under KW Shell!\n");
}

}  // namespace
}  // namespace ql::dos::testing
