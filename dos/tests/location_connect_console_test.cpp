// Location connect in a DOS utility: a share's password asked on the console (answered on
// piped input) and the drive it redirected still there for the next utility.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tools/testsupport/child_process.h"
#include "tools/testsupport/scratch_files.h"

namespace ql::dos::testing {
namespace {

const std::string kDriver = std::string(QL_BIN_DIR) + "/qldosapi";

TEST(LocationConnectConsoleTest, AsksForTheSharesPasswordAndTheDriveOutlivesTheUtility) {
  const std::string folder = testsupport::FreshFolder("qlconsole");
  std::filesystem::create_directories(folder + "/docs");
  std::filesystem::create_directories(folder + "/net");
  testsupport::WriteWholeFile(folder + "/docs/a.txt", "hello");
  testsupport::WriteWholeFile(folder + "/net.conf", "[redirector]\nroot = " + folder + "/net\nshare = \\\\SRV\\DOCS " +
                                                        folder + "/docs password=secret\n[dos]\nlastdrive = E\n");
  const std::vector<std::string> environment = {"QL_NETCONF=" + folder + "/net.conf", "QL_DRIVES=C=/"};
  const auto run = [&](const std::vector<std::string>& command, const std::string& input, std::string& output) {
    std::vector<std::string> args = {kDriver, "launch", "QLOAM.INT"};
    args.insert(args.end(), command.begin(), command.end());
    testsupport::ChildProcess child({.args = args, .environment = environment});
    if (!input.empty()) child.Send(input);
    child.CloseInput();
    const int code = child.Wait(20000);
    output = child.Output();
    return code;
  };
  std::string output;
  ASSERT_EQ(run({"1", "\\\\SRV\\DOCS\\A.TXT", "/dosmap"}, "wrong\nsecret", output), 0);
  // Asked (0x80) until the second answer was right, then connected.
  EXPECT_NE(output.find("result 128"), std::string::npos) << output;
  EXPECT_EQ(output.find("secret"), std::string::npos) << output;
  ASSERT_EQ(run({"7", "F:\\A.TXT"}, "", output), 0);
  EXPECT_NE(output.find("result 0"), std::string::npos) << output;
}

}  // namespace
}  // namespace ql::dos::testing
