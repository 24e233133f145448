// Eight programs add and delete profiles on one dataset for a bounded time while two others
// connect and walk both indexes over and over, and the test dumps the table and connects
// mendqlw meanwhile: no connection is refused, no walk misses or repeats a profile, and every
// add a writer was told of and did not delete again is there once at the end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "core/tests/child_process.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/host_paths.h"
#include "rebuild/tests/dataset_check.h"
#include "tools/testsupport/child_process.h"

namespace {

namespace fs = std::filesystem;
using namespace ql;

constexpr int kWriters = 8;
constexpr int kWalkers = 2;
constexpr std::uint32_t kStable = 20;  // profiles no writer touches
// Writers, walkers and the dump loop all get this same time, so they overlap; kChildMs is only the
// much longer limit on waiting for a child to end.
constexpr int kLoadMs = 1500;
constexpr int kChildMs = 60000;

std::unique_ptr<testsupport::ChildProcess> StartChild(const std::vector<std::string>& args) {
  testsupport::ChildOptions options;
  options.args = {winsys::ExecutableDirectory() + "/dataset_child"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.dropEnvironment = {"QL_UI_", "QL_CRASH_AT="};
  options.pipeInput = false;
  options.error = testsupport::Stream::kPipe;
  return std::make_unique<testsupport::ChildProcess>(std::move(options));
}

// Turns a host path into the form mendqlw takes: /tmp/x/data becomes C:\tmp\x\data. This relies on
// C: standing for the root, which is why the test removes QL_DRIVES first.
std::string DosPath(const fs::path& path) {
  std::string dos = path.string();
  for (char& c : dos)
    if (c == '/') c = '\\';
  return "C:" + dos;
}

TEST(Contention, WritersWalkersDumpsAndConnectionsShareOneDataset) {
  unsetenv("QL_DRIVES");
  dosfs::ReloadEnvironment();
  const fs::path data = fs::path(core::testing::FreshFolder("contention")) / "data";
  ASSERT_EQ(core::testing::RunProgram("qldataset", {"create", data.string(), "--id", "DOCS1"}, "").exitCode, 0);
  fs::create_directories(data / "status");
  {
    // Seeding has ended before any writer starts, so profiles 1 to 20 must appear in every dump.
    auto seed = StartChild({"seed", data.string(), std::to_string(kStable)});
    ASSERT_EQ(seed->Wait(kChildMs), 0) << seed->ErrorOutput();
  }

  std::vector<std::unique_ptr<testsupport::ChildProcess>> writers, walkers;
  // The writers get base numbers 100000, 200000 and so on up to 800000, well apart from each other
  // and from the seeded profiles.
  for (int w = 0; w < kWriters; ++w)
    writers.push_back(StartChild({"write", data.string(), std::to_string(100000 * (w + 1)),
                                  std::to_string(kLoadMs)}));
  for (int w = 0; w < kWalkers; ++w)
    walkers.push_back(StartChild({"walk", data.string(), std::to_string(kStable), std::to_string(kLoadMs)}));

  int rounds = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLoadMs);
  while (std::chrono::steady_clock::now() < end) {
    const core::testing::ChildRun dump = core::testing::RunProgram("qldataset", {"dump", data.string(), "PROFILES"}, "");
    ASSERT_EQ(dump.exitCode, 0) << dump.output;
    std::set<std::uint32_t> dumped;
    std::istringstream lines(dump.output);
    // A line such as "1=17" carries field 1, the document number, and yields 17. Only the seeded
    // numbers are checked, since the others may come and go while the dump runs.
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("1=", 0) == 0) dumped.insert(static_cast<std::uint32_t>(std::stoul(line.substr(2))));
    for (std::uint32_t n = 1; n <= kStable; ++n) ASSERT_TRUE(dumped.count(n)) << n << " not dumped";
    // The script answers only the first dialog. By the usage text a further question left
    // unanswered would give exit code 3, so expecting 0 also shows that the run ended there.
    const core::testing::ChildRun tool =
        core::testing::RunProgram("mendqlw", {"datapath=" + DosPath(data) + ":DOCS1"}, "dialog Mend1Dlg\npress 2\n");
    ASSERT_EQ(tool.exitCode, 0) << "mendqlw could not connect";
    ++rounds;
  }

  // A multiset, so that a profile present twice differs from one present once; a set would hide
  // the repeat.
  std::multiset<std::uint32_t> expected;
  for (std::uint32_t n = 1; n <= kStable; ++n) expected.insert(n);
  int adds = 0;
  for (auto& writer : writers) {
    // Waiting for the writer to end first means that its whole report is there to be read.
    ASSERT_EQ(writer->Wait(kChildMs), 0) << writer->ErrorOutput();
    std::istringstream lines(writer->Output());
    for (std::string verb, number; lines >> verb >> number;) {
      if (verb == "added") {
        expected.insert(static_cast<std::uint32_t>(std::stoul(number)));
        // Counts every reported add, including those deleted later, as a measure of the load.
        ++adds;
      } else if (verb == "deleted") {
        expected.erase(expected.find(static_cast<std::uint32_t>(std::stoul(number))));
      }
    }
  }
  for (auto& walker : walkers) {
    ASSERT_EQ(walker->Wait(kChildMs), 0) << walker->ErrorOutput();
    EXPECT_EQ(walker->Output().rfind("walks ", 0), 0u) << walker->Output();
  }
  EXPECT_GT(rounds, 0);
  // Asks for more adds than there are writers, so the test cannot pass on a nearly idle dataset.
  EXPECT_GT(adds, kWriters);

  // Read only after all writers and walkers have ended, so the table no longer changes while it is
  // compared.
  std::multiset<std::uint32_t> present;
  for (const auto& [n, record] : rebuild::testing::LiveRecords(data, core::kProfiles))
    present.insert(core::GetFieldNumber(record, 1));
  EXPECT_EQ(present, expected);
  // An empty text means that the check found no problem. WORDS is checked too, although the test
  // compares none of its records.
  EXPECT_EQ(rebuild::testing::ProblemsOf(data, core::kProfiles), "");
  EXPECT_EQ(rebuild::testing::ProblemsOf(data, core::kWords), "");
}

}  // namespace
