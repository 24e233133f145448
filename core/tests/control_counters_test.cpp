// The counters of control.dat: their rules at the edges, failures that must not answer a
// number, and eight processes drawing document numbers at once.
#include "core/control_counters.h"

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "core/byte_order.h"
#include "core/engine_codes.h"
#include "core/error_state.h"
#include "core/tests/engine_child_process.h"
#include "core/tests/engine_fixture.h"
#include "platform/dosfs/dosfs.h"

namespace ql::core {
namespace {

class ControlCounters : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(CreateTableFiles(kControl), 0);
  }
  // Counter bytes as the file holds them (0 beyond its end).
  std::uint32_t Stored(std::size_t offset, int width) {
    const std::string file = HostFile("control.dat");
    std::uint8_t b[4] = {};
    for (int i = 0; i < width && offset + i < file.size(); ++i) b[i] = file[offset + i];
    return width == 2 ? GetLe16(b) : GetLe32(b);
  }
};

TEST_F(ControlCounters, NumbersSequencesAndSessionsAtTheirEdges) {
  std::uint32_t number = 99;
  ASSERT_EQ(TakeDocumentNumber(number), 0);  // beyond the end of the file: 0
  EXPECT_EQ(number, 0u);
  ASSERT_EQ(TakeDocumentNumber(number), 0);
  EXPECT_EQ(number, 1u);
  EXPECT_EQ(Stored(500, 4), 2u);

  ASSERT_EQ(StoreSessionCounters(-1, 7), 0);  // only the peak
  std::int32_t open = 1, peak = 0;
  ASSERT_EQ(LoadSessionCounters(open, peak), 0);
  EXPECT_EQ(open, 0);
  EXPECT_EQ(peak, 7);

  std::uint16_t sequence = 0;
  for (int i = 0; i < 999; ++i) ASSERT_EQ(TakeFileSequence(sequence), 0);
  EXPECT_EQ(sequence, 998u);
  ASSERT_EQ(TakeFileSequence(sequence), 0);
  EXPECT_EQ(sequence, 999u);
  ASSERT_EQ(TakeFileSequence(sequence), 0);
  EXPECT_EQ(sequence, 0u);

  ASSERT_EQ(StoreSessionCounters(9999, 9999), 0);
  EXPECT_EQ(CountSessionIn(), 0);
  EXPECT_EQ(Stored(506, 4), 9999u);
  ASSERT_EQ(StoreSessionCounters(-3, -1), 0);
  EXPECT_EQ(CountSessionIn(), -1);
  EXPECT_EQ(static_cast<std::int32_t>(Stored(506, 4)), -3);
  ASSERT_EQ(CountSessionOut(), 0);
  EXPECT_EQ(static_cast<std::int32_t>(Stored(506, 4)), -4);
  ASSERT_EQ(StoreSessionCounters(0, -1), 0);
  ASSERT_EQ(CountSessionOut(), 0);
  EXPECT_EQ(Stored(506, 4), 0u);
  ASSERT_EQ(CountSessionIn(), 0);
  ASSERT_EQ(LoadSessionCounters(open, peak), 0);
  EXPECT_EQ(open, 1);
  EXPECT_EQ(peak, 9999);
}

TEST_F(ControlCounters, AFailedReadOrAShortWriteFailsTheCall) {
  std::uint32_t number = 0;
  ASSERT_EQ(TakeDocumentNumber(number), 0);
  ASSERT_EQ(TakeDocumentNumber(number), 0);
  dosfs::InjectError(dosfs::kErrIo, 1, dosfs::kInjectRead);
  number = 12345;
  EXPECT_EQ(TakeDocumentNumber(number), -1);
  EXPECT_EQ(ErrorNumber(), dosfs::kErrIo);
  EXPECT_EQ(number, 12345u);
  EXPECT_EQ(Stored(500, 4), 2u);  // nothing computed from nothing was stored

  dosfs::InjectError(dosfs::kErrNoSpace, 1, dosfs::kInjectWrite);
  EXPECT_EQ(TakeDocumentNumber(number), -1);
  EXPECT_EQ(number, 12345u);
  // The lock was given back on the failing paths: the next call goes through.
  ASSERT_EQ(TakeDocumentNumber(number), 0);
  EXPECT_EQ(number, 2u);
}

TEST_F(ControlCounters, EightProcessesTakeDistinctContiguousNumbers) {
  constexpr int kProcesses = 8;
  constexpr int kEach = 1000;
  std::vector<std::unique_ptr<testing::EngineChild>> children;
  for (int i = 0; i < kProcesses; ++i) {
    // A frozen clock makes the waits between lock attempts cost no real time.
    children.push_back(std::make_unique<testing::EngineChild>(
        std::vector<std::string>{"QL_CLOCK=1700000000"}));
    ASSERT_EQ(children.back()->Ask("dir C:\\"), "ok");
    ASSERT_EQ(children.back()->Ask("dos"), "ok");
  }
  for (auto& child : children) ASSERT_TRUE(child->Send("take " + std::to_string(kEach)));
  std::vector<std::uint32_t> all;
  for (auto& child : children) {
    std::istringstream numbers(child->ReadLine());
    std::uint32_t n;
    int count = 0;
    while (numbers >> n) {
      all.push_back(n);
      ++count;
    }
    EXPECT_EQ(count, kEach);
  }
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), std::size_t(kProcesses * kEach));
  for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], i);
  EXPECT_EQ(Stored(500, 4), std::uint32_t(kProcesses * kEach));
}

}  // namespace
}  // namespace ql::core
