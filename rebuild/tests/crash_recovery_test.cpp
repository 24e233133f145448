// A program stopped at every crash point of add, change and delete (PROFILES with its two
// indexes and its postings, RESTORE with one index): afterwards every record that was there
// before is found by every key and no key names a free or reused slot; the stopped operation
// either left nothing, or left its indexes marked so that the next operation says so and
// mode "N" of mendqlw repairs them, after which the operation can be run again.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/crash_points.h"
#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "core/tests/child_process.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/host_paths.h"
#include "rebuild/tests/dataset_check.h"
#include "tools/testsupport/child_process.h"
#include "tools/testsupport/scratch_files.h"

namespace {

namespace fs = std::filesystem;
using namespace ql;
using core::kProfiles;
using core::kRestore;
using core::kWords;

constexpr int kChildMs = 60000;
constexpr std::uint32_t kSeeded = 5;
constexpr int kFatalExit = 144;

struct CrashCase {
  std::string table;
  std::string op;     // add, change or delete
  std::string point;  // QL_CRASH_AT
};

std::string CaseName(const ::testing::TestParamInfo<CrashCase>& info) {
  std::string name = info.param.table + "_" + info.param.point;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// Every point of each operation, a per-key point once for each key; for the PROFILES add also
// the points of its posting update and of the first WORDS record it adds.
std::vector<CrashCase> AllCases() {
  std::vector<CrashCase> cases;
  for (const auto& [table, t] : {std::pair{"PROFILES", kProfiles}, std::pair{"RESTORE", kRestore}}) {
    for (const std::string op : {"add", "change", "delete"}) {
      for (const std::string_view point : core::crash_point::kAll) {
        if (!point.starts_with(op + ".")) continue;
        const bool perKey = point.find(".key-") != std::string_view::npos;
        for (int pass = 1; pass <= (perKey ? core::KeyCount(t) : 1); ++pass)
          cases.push_back({table, op, std::string(point) + ":" + std::to_string(pass)});
      }
    }
  }
  for (const std::string_view point : core::crash_point::kAll)
    if (point.starts_with("posting.")) cases.push_back({"PROFILES", "add", std::string(point)});
  for (const char* point : {"add.marked:2", "add.record-written:2"})
    cases.push_back({"PROFILES", "add", point});
  return cases;
}

struct ProgramRun {
  int exitCode = -1;
  std::string output;
};

ProgramRun RunChildProgram(const std::string& program, const std::vector<std::string>& args,
                    const std::string& crashAt = "") {
  testsupport::ChildOptions options;
  options.args = {winsys::ExecutableDirectory() + "/" + program};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.dropEnvironment = {"QL_UI_", "QL_CRASH_AT="};
  if (!crashAt.empty()) options.environment.push_back("QL_CRASH_AT=" + crashAt);
  options.error = testsupport::Stream::kPipe;
  const testsupport::ChildResult result = testsupport::RunChild(std::move(options), kChildMs);
  return {result.exitCode, result.output + result.error};
}

bool IsMarked(const fs::path& dir, int t) {
  for (int k = 1; k <= core::KeyCount(t); ++k) {
    const std::string header =
        testsupport::ReadWholeFile((dir / core::IndexFileName(t, k)).string()).substr(0, 26);
    if (header.size() == 26 && core::GetLe16(reinterpret_cast<const std::uint8_t*>(header.data()) + 16) != 0)
      return true;
  }
  return false;
}

// The document numbers of the live records of the table.
std::multiset<std::uint32_t> NumbersIn(const fs::path& dir, int t) {
  std::multiset<std::uint32_t> numbers;
  for (const auto& [n, record] : rebuild::testing::LiveRecords(dir, t))
    numbers.insert(core::GetFieldNumber(record, t == kProfiles ? 1 : 272));
  return numbers;
}

class SeededDataset : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QL_DRIVES");
    dosfs::ReloadEnvironment();
    data_ = fs::path(core::testing::FreshFolder("crash")) / "data";
    ASSERT_EQ(RunChildProgram("qldataset", {"create", data_.string(), "--id", "DOCS1"}).exitCode, 0);
    fs::create_directories(data_ / "status");
    ASSERT_EQ(Child({"seed", data_.string(), std::to_string(kSeeded)}).exitCode, 0);
  }
  ProgramRun Child(const std::vector<std::string>& args, const std::string& crashAt = "") {
    return RunChildProgram("dataset_child", args, crashAt);
  }
  // Mode "N" on every table; the stopped program is still counted as a user.
  core::testing::ChildRun ScanAllTables() {
    std::string dos = data_.string();
    for (char& c : dos)
      if (c == '/') c = '\\';
    return core::testing::RunProgram(
        "mendqlw", {"datapath=C:" + dos + ":DOCS1"},
        "dialog Mend1Dlg\npress 1\ndialog Mend2Dlg\nselect 202 \"Scan tables only\"\ncheck 205\n"
        "press 1\ndialog Mend9Dlg\npress 1\ndialog Mend5Dlg\npress 1\n");
  }
  std::string Problems() {
    std::string all;
    for (int t : {kProfiles, kRestore, kWords}) all += rebuild::testing::ProblemsOf(data_, t);
    return all;
  }
  fs::path data_;
};

// An index marked by a program that stopped, met by a checked change through another index:
// the change ends with the fatal error of the mark (not an abort while that error unwinds
// through the record's lock) and writes nothing.
TEST_F(SeededDataset, AChangeThatMeetsAMarkedIndexEndsWithItsFatalErrorAndWritesNothing) {
  const fs::path index2 = data_ / core::IndexFileName(kProfiles, 2);
  std::string bytes = testsupport::ReadWholeFile(index2.string());
  bytes[16] = 1;
  testsupport::WriteWholeFile(index2.string(), bytes);
  const std::string records = testsupport::ReadWholeFile((data_ / "profiles.dat").string());
  const ProgramRun change = Child({"change", data_.string(), "PROFILES", "1", "9"});
  EXPECT_EQ(change.exitCode, kFatalExit) << change.output;
  EXPECT_EQ(testsupport::ReadWholeFile((data_ / "profiles.dat").string()), records);
}

class CrashRecovery : public SeededDataset, public ::testing::WithParamInterface<CrashCase> {
 protected:
  bool IsMarkedBefore(int t) const { return markedBefore_.count(t) != 0 && markedBefore_.at(t); }
  std::map<int, bool> markedBefore_;
};

TEST_P(CrashRecovery, TheDatasetIsWholeOrMarkedAndRepairedAndTheOperationRunsAgain) {
  const CrashCase& c = GetParam();
  const int t = c.table == "PROFILES" ? kProfiles : kRestore;
  std::vector<std::string> args = {c.op, data_.string(), c.table};
  if (c.op == "add") args.push_back("6");
  if (c.op == "change") args.insert(args.end(), {"3", "7"});
  if (c.op == "delete") args.push_back("4");
  const ProgramRun stopped = Child(args, c.point);
  ASSERT_EQ(stopped.exitCode, core::kCrashExitCode) << "the point was not passed\n" << stopped.output;

  for (int table : {kProfiles, kRestore, kWords}) markedBefore_[table] = IsMarked(data_, table);
  const bool marked = IsMarkedBefore(kProfiles) || IsMarkedBefore(kRestore) || IsMarkedBefore(kWords);
  // The next operation of the same kind on the table (and, for a profile, on its words)
  // meets the mark, if there is one, before it writes anything.
  std::vector<std::string> nextArgs = {c.op, data_.string(), c.table};
  if (c.op == "add") nextArgs.push_back("8");
  if (c.op == "change") nextArgs.insert(nextArgs.end(), {"1", "9"});
  if (c.op == "delete") nextArgs.push_back("2");
  const ProgramRun next = Child(nextArgs);
  if (marked) {
    EXPECT_EQ(next.exitCode, kFatalExit) << next.output;
    const core::testing::ChildRun scan = ScanAllTables();
    ASSERT_EQ(scan.exitCode, 0);
  } else {
    EXPECT_EQ(next.exitCode, 0) << next.output;
  }
  EXPECT_EQ(Problems(), "");

  std::multiset<std::uint32_t> numbers = NumbersIn(data_, t);
  std::multiset<std::uint32_t> expected;
  for (std::uint32_t n = 1; n <= kSeeded; ++n) expected.insert(n);
  // The next add was refused by a mark of its table, or it was stored and only its postings
  // met the mark of WORDS; a change or delete that met a mark changed nothing.
  if (c.op == "add" &&
      (!marked || (c.table == "PROFILES" && numbers.count(8) == 1 && !IsMarkedBefore(kProfiles))))
    expected.insert(8);
  if (c.op == "change" && !marked) {
    expected.erase(1);
    expected.insert(9);
  }
  if (c.op == "delete" && !marked) expected.erase(2);
  // The stopped operation took effect whole or not at all.
  if (c.op == "add" && numbers.count(6) == 0) {
    EXPECT_EQ(Child(args).exitCode, 0) << "the add runs again";
    numbers = NumbersIn(data_, t);
    EXPECT_EQ(Problems(), "");
  }
  if (c.op == "add") expected.insert(6);
  if (c.op == "change" && numbers.count(7) != 0) {
    expected.erase(3);
    expected.insert(7);
  }
  if (c.op == "delete" && numbers.count(4) == 0) expected.erase(4);
  EXPECT_EQ(numbers, expected);
}

INSTANTIATE_TEST_SUITE_P(EveryPoint, CrashRecovery, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
