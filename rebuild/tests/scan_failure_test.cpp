// A record that cannot be moved during compaction: the scan stops with -1 and the table keeps
// every record it had, once each, with nothing live beyond its header. Run in process on a
// dataset made with qldataset, with an engine that refuses one add.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/connection.h"
#include "core/engine_codes.h"
#include "core/error_state.h"
#include "core/executor_engine.h"
#include "core/flavour.h"
#include "core/program_id.h"
#include "core/recording_hooks.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "core/tests/forwarding_engine.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/host_paths.h"
#include "rebuild/rebuild_state.h"
#include "rebuild/table_scan.h"
#include "rebuild/tests/local_dataset.h"

namespace {

namespace fs = std::filesystem;
using namespace ql;
using rebuild::testing::Le32At;
using rebuild::testing::ReadHostFile;

constexpr std::size_t kLength = 17;

std::string Le32(std::uint32_t v) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return b;
}

std::string Record(std::uint32_t document, const std::string& text) {
  std::string r = Le32(document) + std::string(4, '\0') + text;
  r.resize(kLength, '\0');
  return r;
}

// Passes everything to the record engine, except the add of one document to RESTORE.
class RefusingEngine : public core::testing::ForwardingEngine {
 public:
  RefusingEngine(core::ExecutorEngine& inner, std::uint32_t refused)
      : ForwardingEngine(inner), refused_(refused) {}
  int ExecRecordOp(core::ClientCursorState& c, int op, int t, std::span<std::uint8_t> r) override {
    if (op == 5 && t == core::kRestore && r.size() >= 4 &&
        (r[0] | r[1] << 8 | r[2] << 16 | std::uint32_t(r[3]) << 24) == refused_) {
      core::SetErrorNumber(core::kErrShortIo);
      return -1;
    }
    return inner_.ExecRecordOp(c, op, t, r);
  }

 private:
  std::uint32_t refused_;
};

TEST(ScanFailure, AFailedMoveKeepsEveryRecordOnceAndNothingBeyondTheHeader) {
  rebuild::testing::LocalDataset dataset;
  ASSERT_TRUE(dataset.Made());
  const fs::path data = dataset.Data();
  // 1 kept, 2 freed, 3 empty, 4 moved to 2, 5 a duplicate, 6 refused by the engine.
  const std::string slots = Record(5, "A") + std::string(4, '\xFF') + std::string(13, '\0') +
                            Record(0, "ZERO") + Record(7, "B") + Record(5, "DUP") + Record(9, "C");
  std::ofstream(data / "restore.dat", std::ios::binary)
      << Le32(2) + Le32(7) + std::string("\x11\x00", 2) + slots;

  ASSERT_EQ(dataset.Open(), 0);

  rebuild::State() = rebuild::RebuildState{};
  rebuild::State().choice.FillSlots(-1);
  rebuild::State().choice.SetSlot(0, static_cast<std::int16_t>(core::kRestore));
  core::recording::Reset();
  RefusingEngine engine(core::CurrentExecutorEngine(), 9);
  core::SetExecutorEngine(&engine);
  const int result = rebuild::ScanTables(false);
  core::SetExecutorEngine(nullptr);
  dataset.Close();

  EXPECT_EQ(result, -1);
  const auto boxes = core::recording::CallsOf("ShowErrorBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].args[0], "A record could not be moved in the table; the scan stopped.");

  const std::string file = ReadHostFile(data / "restore.dat");
  ASSERT_EQ(file.size(), 10 + 6 * kLength) << "not cut";
  EXPECT_EQ(Le32At(file, 4), 7u) << "the header covers the record that stayed";
  const auto slot = [&](int n) { return file.substr(10 + (n - 1) * kLength, kLength); };
  EXPECT_EQ(slot(1), Record(5, "A"));
  EXPECT_EQ(slot(2), Record(7, "B"));
  EXPECT_EQ(slot(6), Record(9, "C"));
  // The old slot of the moved record, the empty one and the duplicate are on the free list.
  std::vector<std::uint32_t> chain;
  for (std::uint32_t n = Le32At(file, 0); n != 0 && chain.size() < 10; n = Le32At(slot(n), 4)) {
    EXPECT_EQ(Le32At(slot(n), 0), 0xFFFFFFFFu) << "slot " << n;
    chain.push_back(n);
  }
  EXPECT_EQ(chain, (std::vector<std::uint32_t>{4, 5, 3}));
  EXPECT_EQ(Le32At(ReadHostFile(data / "control.dat"), 506), 0u) << "the dataset is given back";
}

// Freed slots after the last record are dropped like any other freed slot: the file is cut
// after the last record, where they would otherwise stay, on no free list, for good.
TEST(ScanTail, FreedSlotsAfterTheLastRecordAreCutOff) {
  rebuild::testing::LocalDataset dataset;
  ASSERT_TRUE(dataset.Made());
  const fs::path data = dataset.Data();
  const std::string freed = std::string(4, '\xFF') + std::string(13, '\0');
  std::ofstream(data / "restore.dat", std::ios::binary)
      << Le32(4) + Le32(5) + std::string("\x11\x00", 2) + Record(5, "A") + Record(7, "B") + freed + freed;

  ASSERT_EQ(dataset.Open(), 0);
  rebuild::State() = rebuild::RebuildState{};
  rebuild::State().choice.FillSlots(-1);
  rebuild::State().choice.SetSlot(0, static_cast<std::int16_t>(core::kRestore));
  EXPECT_EQ(rebuild::ScanTables(false), 0);
  dataset.Close();

  const std::string file = ReadHostFile(data / "restore.dat");
  ASSERT_EQ(file.size(), 10 + 2 * kLength);
  EXPECT_EQ(Le32At(file, 0), 0u) << "free list";
  EXPECT_EQ(Le32At(file, 4), 3u) << "next record";
  EXPECT_EQ(file.substr(10, 2 * kLength), Record(5, "A") + Record(7, "B"));
}

// DOS with FILES=12: the scan of every table uses up the handles that the tables it opened
// do not give back by themselves.
TEST(ScanHandles, ATableScannedWhenDosHasFewHandlesLeftKeepsItsRecords) {
  setenv("QL_FILES", "12", 1);
  ql::dosfs::ReloadEnvironment();
  rebuild::testing::LocalDataset dataset;
  ASSERT_TRUE(dataset.Made());
  const fs::path data = dataset.Data();
  std::ofstream(data / "restore.dat", std::ios::binary)
      << Le32(0) + Le32(3) + std::string("\x11\x00", 2) + Record(5, "A") + Record(7, "B");
  ASSERT_EQ(dataset.Open(), 0);
  rebuild::State() = rebuild::RebuildState{};
  for (int k = 0; k < 25; ++k) rebuild::State().choice.SetSlot(k, static_cast<std::int16_t>(k < 23 ? k : -1));
  core::recording::Reset();
  EXPECT_EQ(rebuild::ScanTables(false), 0);
  dataset.Close();
  unsetenv("QL_FILES");
  ql::dosfs::ReloadEnvironment();
  EXPECT_EQ(ReadHostFile(data / "restore.dat").substr(10), Record(5, "A") + Record(7, "B"));
  EXPECT_TRUE(core::recording::CallsOf("ShowErrorBox").empty()) << "no table was damaged";
}

}  // namespace
