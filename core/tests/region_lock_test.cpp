// Region locks against another process (the Windows box after a series, the DOS wait), the
// open-file list, and an index left marked by a process killed during an insert.
#include "core/region_lock.h"

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/byte_order.h"
#include "core/control_counters.h"
#include "core/engine_codes.h"
#include "core/error_state.h"
#include "core/fatal_error.h"
#include "core/file_handle_list.h"
#include "core/index_file.h"
#include "core/key_builder.h"
#include "core/record_fields.h"
#include "core/tests/engine_child_process.h"
#include "core/tests/engine_fixture.h"
#include "platform/clock/clock.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/ui_script.h"

namespace ql::core {
namespace {

class RegionLock : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(CreateTableFiles(kControl), 0);
    std::uint32_t number = 0;
    ASSERT_EQ(TakeDocumentNumber(number), 0);  // the counter exists: 1 is stored
    ASSERT_EQ(child_.Ask("dir C:\\"), "ok");
  }
  void TearDown() override {
    SetLockWait({});
    winsys::ClearUiScript();
    ql::clock::Thaw();
    EngineTest::TearDown();
  }
  std::uint32_t StoredNumber() {
    const std::string file = HostFile("control.dat");
    return GetLe32(reinterpret_cast<const std::uint8_t*>(file.data()) + 500);
  }
  std::size_t BoxesShown() {
    std::size_t boxes = 0;
    for (const auto& line : winsys::TranscriptLines()) {
      boxes += line.rfind("box caption=", 0) == 0 && line.find("buttons=RETRYCANCEL") != line.npos;
    }
    return boxes;
  }
  testing::EngineChild child_;
};

TEST_F(RegionLock, WindowsAsksRetryOrCancelAfterEachSeriesAndCancelIsFatal) {
  ASSERT_EQ(child_.Ask("lock C:\\control.dat 500 4"), "ok");
  winsys::LoadUiScriptText("box retry\nbox cancel\n");
  std::vector<std::size_t> boxesBeforeWait;
  SetLockWait([&](std::uint32_t ms) {
    EXPECT_LT(ms, 100u);
    boxesBeforeWait.push_back(BoxesShown());
  });
  const std::size_t boxesAtStart = BoxesShown();
  std::uint32_t number = 0;
  try {
    TakeDocumentNumber(number);
    FAIL() << "the lock was granted";
  } catch (const FatalUnwind& unwind) {
    EXPECT_EQ(unwind.code, kAbortedLocking);
  }
  // 51 attempts, each followed by its wait, then the box; Retry gives 51 more.
  ASSERT_EQ(boxesBeforeWait.size(), 2u * kLockAttemptsPerSeries);
  EXPECT_EQ(boxesBeforeWait[50], boxesAtStart);
  EXPECT_EQ(boxesBeforeWait[51], boxesAtStart + 1);
  EXPECT_EQ(BoxesShown(), boxesAtStart + 2);
  EXPECT_EQ(StoredNumber(), 1u);
}

// A UI script freezes the clock, but the other program lets go in real time: the waits of a
// series pass for real (and move the frozen clock on), so a short lock is granted within the
// series instead of the box being asked at once and its answer used up.
TEST_F(RegionLock, UnderAUiScriptTheWaitsOfASeriesPassInRealTime) {
  winsys::LoadUiScriptText("box cancel\n");
  ASSERT_TRUE(ql::clock::IsFrozen());
  ASSERT_EQ(child_.Ask("hold C:\\control.dat 500 4 300"), "ok");
  const std::size_t boxesAtStart = BoxesShown();
  const std::uint64_t frozenAtStart = ql::clock::TickMs();
  std::uint32_t number = 0;
  ASSERT_EQ(TakeDocumentNumber(number), 0);
  EXPECT_EQ(number, 1u);
  EXPECT_EQ(child_.ReadLine(), "released");
  EXPECT_EQ(BoxesShown(), boxesAtStart);
  EXPECT_GE(ql::clock::TickMs() - frozenAtStart, 250u);
}

// Cancel at a busy index: every lock comes before the first write, so the add changed
// nothing, gave back the locks it held, and runs again once the index is free.
TEST_F(RegionLock, AnAddCancelledAtABusyIndexLeavesNothingBehind) {
  ASSERT_EQ(CreateTableFiles(kUsers), 0);
  ASSERT_EQ(Add(kUsers, UserRecord("ANNA", "Anna Berg")), 0);
  const std::vector<std::string> files = {"users.dat", "users.x01", "users.x02"};
  const auto before = HostFiles(files);
  ASSERT_EQ(child_.Ask("lock C:\\users.x02 0 26"), "ok");
  winsys::LoadUiScriptText("box cancel\n");
  SetLockWait([](std::uint32_t) {});
  try {
    Add(kUsers, UserRecord("BORIS", "Boris Lind"));
    FAIL() << "the busy index was passed";
  } catch (const FatalUnwind& unwind) {
    EXPECT_EQ(unwind.code, kAbortedLocking);
  }
  EXPECT_TRUE(HostFiles(files) == before) << "a file changed";
  ASSERT_EQ(child_.Ask("unlock"), "ok");
  ASSERT_EQ(Add(kUsers, UserRecord("BORIS", "Boris Lind")), 0);
  EXPECT_EQ(cursor().currentRecord[kUsers], 2u);
}

TEST_F(RegionLock, DosKeepsTryingUntilTheOtherProcessLetsGo) {
  SetFlavour(BuildKind::Dos);
  ASSERT_EQ(child_.Ask("lock C:\\control.dat 500 4"), "ok");
  int waits = 0;
  SetLockWait([&](std::uint32_t) {
    if (++waits == 3 * kLockAttemptsPerSeries) {
      EXPECT_EQ(child_.Ask("unlock"), "ok");
    }
  });
  std::uint32_t number = 0;
  ASSERT_EQ(TakeDocumentNumber(number), 0);
  EXPECT_EQ(number, 1u);
  EXPECT_EQ(waits, 3 * kLockAttemptsPerSeries);
  EXPECT_EQ(StoredNumber(), 2u);
}

TEST_F(RegionLock, KilledInsertLeavesTheIndexMarkedAndTheNextUseNamesTheTable) {
  SetFlavour(BuildKind::Dos);  // the fatal text stays in LastErrorText
  ASSERT_EQ(CreateTableFiles(kStore), 0);
  // Holding node 1's bytes stops the child's insert right after it marked the header.
  const int blocker = dosfs::Open("C:\\store.x01", dosfs::kReadWrite);
  ASSERT_GE(blocker, 0);
  ASSERT_TRUE(dosfs::LockRegion(blocker, 2048, 2048));
  ASSERT_EQ(child_.Ask("insert C:\\store.x01 23 7"), "inserting");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::uint16_t flag = 0;
  while (flag == 0 && std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(root() / "store.x01", std::ios::binary);
    std::uint8_t header[26] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    flag = GetLe16(header + 16);
    // The child is a real process: give it the processor between looks at its file.
    if (flag == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(flag, 1u);
  child_.Kill();
  dosfs::UnlockRegion(blocker, 2048, 2048);
  dosfs::Close(blocker);

  auto record = Blank(kStore);
  try {
    StepKey(cursor(), kStore, 1, 1, record);
    FAIL() << "the marked index was used";
  } catch (const FatalUnwind&) {
  }
  EXPECT_EQ(ErrorNumber(), kErrIndexBusy);
  EXPECT_NE(LastErrorText().find("STORE"), std::string::npos) << LastErrorText();
}

class FileHandles : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    for (int t = 0; t < kTableCount; ++t) ASSERT_EQ(CreateDataFile(t), 0);
  }
  std::vector<int>& List() { return CurrentFileHandleList().entries; }
};

TEST_F(FileHandles, MostRecentFirstAndTheFifteenthTableFileEvictsTheOldest) {
  for (int t = 0; t < 14; ++t) OpenTableFiles(t, 0);
  EXPECT_EQ(List().size(), 15u);
  EXPECT_EQ(List()[0], 14);  // table 13
  EXPECT_EQ(List()[13], 1);  // table 0, the least recent
  EXPECT_EQ(TouchFileHandle(5), 0);  // already open: moves to the front
  EXPECT_EQ(List()[0], 5);
  EXPECT_EQ(TouchFileHandle(5), 0);
  OpenTableFiles(14, 0);
  EXPECT_EQ(List()[0], 15);
  EXPECT_EQ(DataFileHandle(0), -1);  // evicted
  EXPECT_GE(DataFileHandle(1), 0);
  EXPECT_EQ(TouchFileHandle(-200), 0);  // not listed: nothing changes
  EXPECT_EQ(List()[0], 15);
}

TEST_F(FileHandles, ReservationsNarrowTheListAndAListOfReservationsIsFatal) {
  for (int i = 0; i < 10; ++i) EXPECT_EQ(TouchFileHandle(kReservation), 1);
  for (int t = 0; t < 4; ++t) OpenTableFiles(t, 0);
  OpenTableFiles(4, 0);
  EXPECT_EQ(DataFileHandle(0), -1);
  EXPECT_GE(DataFileHandle(4), 0);
  for (int t = 1; t <= 4; ++t) CloseTableFiles(t);
  for (int i = 0; i < 4; ++i) TouchFileHandle(kReservation);
  try {
    OpenTableFiles(5, 0);
    FAIL() << "a reservation was evicted";
  } catch (const FatalUnwind&) {
  }
  EXPECT_EQ(ErrorNumber(), kErrNoHandleSlot);
}

// An operation opens its table's data file, then index files one after the other. With all
// but two places reserved (as a DOS utility may leave the list) a record is still found by
// either key and changed in one key: the data file stays while the indexes take turns in the
// other place. An add holds the data file with every index of the table, so it needs one place
// per file: PROFILES three.
TEST_F(FileHandles, FindsAndChangesWithAllButTwoPlacesReservedInBothFlavours) {
  for (BuildKind kind : {BuildKind::Windows, BuildKind::Dos}) {
    SCOPED_TRACE(kind == BuildKind::Dos ? "DOS" : "Windows");
    SetFlavour(kind);
    List().clear();  // allocated again with the flavour's size
    ASSERT_EQ(CreateTableFiles(kProfiles), 0);
    auto reserve = [](int places) {
      const int n = CurrentFlavour().handleListSize - places;
      for (int i = 0; i < n; ++i) TouchFileHandle(kReservation);
      return n;
    };
    auto profile = [](std::uint32_t n, std::uint32_t group) {
      auto record = Blank(kProfiles);
      PutFieldNumber(record, 1, n);
      PutFieldNumber(record, 40, group);  // key 2
      return record;
    };
    auto find = [&](int key, std::uint32_t n, std::uint32_t group) {
      std::uint8_t bytes[kKeyBufferSize] = {};
      BuildKey(kProfiles, key, bytes, profile(n, group));
      auto found = Blank(kProfiles);
      return FindKeyExact(cursor(), kProfiles, key, bytes, found) == 0 ? GetFieldNumber(found, 1) : 0u;
    };
    int reserved = reserve(3);
    for (std::uint32_t n = 1; n <= 4; ++n) ASSERT_EQ(Add(kProfiles, profile(n, 100 + n)), 0) << n;
    for (int i = 0; i < reserved; ++i) TouchFileHandle(-kReservation);

    reserved = reserve(2);
    EXPECT_EQ(find(2, 0, 103), 3u);
    auto changed = profile(3, 203);
    ASSERT_EQ(ExecRecordOp(cursor(), 6, kProfiles, changed), 0);
    EXPECT_EQ(find(2, 0, 203), 3u);
    EXPECT_EQ(find(2, 0, 103), 0u);
    EXPECT_EQ(find(1, 3, 0), 3u);
    for (int i = 0; i < reserved; ++i) TouchFileHandle(-kReservation);
    CloseAllTableFiles();
  }
}

// The Windows programs hold ANSI names, the DOS ones names in the DOS code page already:
// each opens the file of that name (an e with acute is 0xE9 in ANSI, 0x82 in page 437).
TEST_F(FileHandles, SharedOpensTakeNamesInTheFlavoursOwnCodePage) {
  std::ofstream(root() / "caf\xC3\xA9.txt") << "coffee";
  const std::pair<BuildKind, const char*> cases[] = {{BuildKind::Windows, "C:\\CAF\xC9.TXT"},
                                                     {BuildKind::Dos, "C:\\caf\x82.txt"}};
  for (const auto& [kind, path] : cases) {
    SetFlavour(kind);
    const int handle = OpenSharedFile(path, dosfs::kRead, false);
    ASSERT_GE(handle, 0) << path;
    char text[8] = {};
    EXPECT_EQ(dosfs::Read(handle, text, sizeof text), 6);
    EXPECT_STREQ(text, "coffee");
    dosfs::Close(handle);
  }
}

TEST_F(FileHandles, EvictionPassesOverAFileThisSessionHoldsLocked) {
  for (int t = 0; t < 14; ++t) OpenTableFiles(t, 0);
  const int held = DataFileHandle(0);  // the least recent entry
  ASSERT_EQ(LockRegion(held, 0, 10), 0);
  OpenTableFiles(14, 0);
  EXPECT_EQ(DataFileHandle(0), held);  // still open, its lock still there
  EXPECT_EQ(DataFileHandle(1), -1);    // the next least recent went instead
  EXPECT_EQ(UnlockRegion(held, 0, 10), 0);
}

}  // namespace
}  // namespace ql::core
