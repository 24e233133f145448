/*
 * Prepares the library's state for each test, moves files between the tests and the scratch drive,
 * and runs qlutest as a child process. All file helpers go through HostPath, and the child gets
 * the same folder as its drive Q:, so a file written by a test is visible to the utility under its
 * DOS name. ExitCodeOf covers code that ends early inside the test process itself, where no child
 * is involved.
 */
#include "mailutil/tests/mailutil_fixture.h"

#include <filesystem>

#include "mailutil/control_record.h"
#include "mailutil/program_end.h"
#include "tools/testsupport/scratch_files.h"

namespace ql::mailutil::testing {

void MailutilTest::SetUp() {
  DosTest::SetUp();
  // Tests close their sessions through the library, not CloseDataset, so the CONTROL record
  // read for an earlier test's dataset (its date picture, home id, security mode) would
  // still be in force.
  FreeControlRecord();
}

void MailutilTest::WriteFile(const std::string& relative, const std::string& bytes) const {
  const std::filesystem::path path = HostPath(relative);
  std::filesystem::create_directories(path.parent_path());
  testsupport::WriteWholeFile(path.string(), bytes);
}

std::string MailutilTest::ReadFile(const std::string& relative) const {
  return testsupport::ReadWholeFile(HostPath(relative));
}

std::string MailutilTest::OpenDataDataset() {
  const std::string dataPath = MakeDataset("DATA", "DATA1");
  // A function that returns a value cannot use ASSERT, so a failed open is recorded and the test
  // goes on.
  EXPECT_EQ(Open(dataPath), 0) << ErrorText();
  return dataPath;
}

testsupport::ChildResult MailutilTest::RunUtility(const std::vector<std::string>& arguments,
                                                  const std::vector<std::string>& environment,
                                                  const std::string& input) {
  testsupport::ChildOptions options;
  options.args = {std::string(QL_BIN_DIR) + "/qlutest"};
  options.args.insert(options.args.end(), arguments.begin(), arguments.end());
  options.environment = {"QL_DRIVES=C=/;Q=" + HostPath("")};
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  options.error = testsupport::Stream::kPipe;
  testsupport::ChildProcess child(options);
  if (!input.empty()) child.Send(input);
  // Closing the input, even when nothing was sent, lets a child that reads it meet the end instead
  // of waiting.
  child.CloseInput();
  testsupport::ChildResult result;
  result.exitCode = child.Wait(20000);
  result.timedOut = child.TimedOut();
  result.output = child.Output();
  result.error = child.ErrorOutput();
  return result;
}

int ExitCodeOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  }
  // A ProgramEnd that itself carries -1 would look the same as a normal return.
  return -1;
}

std::string OnDriveC(const std::string& hostPath) {
  // The path must be absolute: "/tmp/x" becomes "C:\tmp\x".
  std::string path = "C:" + hostPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

}  // namespace ql::mailutil::testing
