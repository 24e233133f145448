// The framework's tests: the DOS library's fixture (a scratch drive Q: with datasets made by
// qldataset, every session closed after the test), no CONTROL record kept from an earlier
// test, and the helpers the framework's tests share: files on the scratch drive, runs that
// end early, and runs of the qlutest utility.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dos/tests/dos_fixture.h"
#include "tools/testsupport/child_process.h"

namespace ql::mailutil::testing {

class MailutilTest : public dos::testing::DosTest {
 protected:
  void SetUp() override;

  // Writes a file below the scratch drive (relative host path, directories made).
  void WriteFile(const std::string& relative, const std::string& bytes) const;
  std::string ReadFile(const std::string& relative) const;

  // The dataset Q:\DATA (id DATA1) opened in the current library session; its data path.
  std::string OpenDataDataset();

  // Runs qlutest with the arguments; the scratch drive is Q:, `input` is sent as one line.
  testsupport::ChildResult RunUtility(const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& environment = {},
                                      const std::string& input = "");
};

// The exit code of a body that must end the run early (ProgramEnd), or -1 when it returned.
int ExitCodeOf(const std::function<void()>& body);

// The host path `path` as a DOS path of drive C: (mapped to the host's root).
std::string OnDriveC(const std::string& hostPath);

}  // namespace ql::mailutil::testing
