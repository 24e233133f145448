// Record files and the record operations: table creation, slot reuse through the free list,
// physical order, keys kept across updates and deletes, the checked update, the open check.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/byte_order.h"
#include "core/engine_codes.h"
#include "core/error_state.h"
#include "core/far_io.h"
#include "core/fatal_error.h"
#include "core/index_file.h"
#include "core/key_builder.h"
#include "core/record_file.h"
#include "core/record_forms.h"
#include "core/tests/engine_child_process.h"
#include "core/tests/engine_fixture.h"
#include "platform/dosfs/dosfs.h"

namespace ql::core {
namespace {

using testing::EngineTest;

// Adds the user and system time this process has used, in seconds. RUSAGE_SELF leaves child
// processes out, so the work of a lock-holding child does not count.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class RecordEngine : public EngineTest {
 protected:
  // Steps through index i until StepKey fails and returns the record numbers in the order met. how
  // is 1 to start at the first key and go on with step 3 (next), or 2 to start at the last and go
  // on with step 4 (previous). It moves the shared cursor, so a test must set the current record
  // again before working on one.
  std::vector<std::uint32_t> WalkIndex(int t, int i, int how, int& endCode) {
    std::vector<std::uint32_t> records;
    auto buffer = Blank(t);
    int step = how;
    while (StepKey(cursor(), t, i, step, buffer) == 0) {
      records.push_back(cursor().currentRecord[t]);
      step = how == 1 ? 3 : 4;
    }
    endCode = ErrorNumber();
    return records;
  }
};

TEST_F(RecordEngine, CreatedTablesHaveExactlyTheirFilesWithEmptyHeaders) {
  for (int t : {0, 5, 10, 12}) ASSERT_EQ(CreateTableFiles(t), 0) << t;
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(root())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"custom.dat", "custom.x01", "custom.x02", "custom.x03",
                                             "profiles.dat", "profiles.x01", "profiles.x02",
                                             "words.dat", "words.x01", "workstat.dat",
                                             "workstat.x01"}));
  for (int t : {0, 5, 10, 12}) {
    const std::string dat = HostFile(DataFileName(t));
    // An empty data file is its header alone: no freed slot, 1 as the next record number, and the
    // table's record length in two bytes.
    ASSERT_EQ(dat.size(), 10u);
    const auto* b = reinterpret_cast<const std::uint8_t*>(dat.data());
    EXPECT_EQ(GetLe32(b), 0u);
    EXPECT_EQ(GetLe32(b + 4), 1u);
    EXPECT_EQ(GetLe16(b + 8), RecordLength(t));
    for (int k = 1; k <= KeyCount(t); ++k) {
      const std::string x = HostFile(IndexFileName(t, k));
      ASSERT_EQ(x.size(), 2048u);
      // Encode fills in the header over zeros, so the comparison also requires the bytes it leaves
      // alone to be zero in the file.
      std::vector<std::uint8_t> expected(2048, 0);
      IndexHeader h;
      h.keyLength = KeyLength(t, k);
      h.maxEntries = MaxEntriesForKeyLength(h.keyLength);
      h.Encode(expected.data());
      EXPECT_EQ(0, std::memcmp(x.data(), expected.data(), 2048)) << IndexFileName(t, k);
    }
  }
}

TEST_F(RecordEngine, FreedSlotsAreReusedMostRecentFirstThenTheFileGrows) {
  ASSERT_EQ(CreateTableFiles(kStore), 0);
  for (std::uint32_t k = 1; k <= 6; ++k) ASSERT_EQ(Add(kStore, StoreRecord(k * 10)), 0);
  // Freeing 5 and then 3 leaves 3 at the head of the list with 5 behind it. The three adds
  // therefore get 3, then 5, and with the list empty the next new number, 7.
  for (std::uint32_t n : {5u, 3u}) {
    cursor().currentRecord[kStore] = n;
    ASSERT_EQ(DeleteCurrentRecord(cursor(), kStore), 0);
    EXPECT_EQ(cursor().currentRecord[kStore], 0u);
  }
  std::vector<std::uint32_t> placed;
  for (std::uint32_t k : {100u, 110u, 120u}) {
    ASSERT_EQ(Add(kStore, StoreRecord(k)), 0);
    placed.push_back(cursor().currentRecord[kStore]);
  }
  EXPECT_EQ(placed, (std::vector<std::uint32_t>{3, 5, 7}));

  // Physical order skips freed records, ends with -103 and starts again at record 1.
  cursor().currentRecord[kStore] = 2;
  ASSERT_EQ(DeleteCurrentRecord(cursor(), kStore), 0);
  cursor().currentRecord[kStore] = 3;
  ASSERT_EQ(DeleteCurrentRecord(cursor(), kStore), 0);
  // Both deletes left the current record at 0, so operation 8 begins with record 1. Slots 2 and 3
  // are passed over.
  auto buffer = Blank(kStore);
  std::vector<std::uint32_t> order;
  while (ExecRecordOp(cursor(), 8, kStore, buffer) == 0) order.push_back(cursor().currentRecord[kStore]);
  EXPECT_EQ(ErrorNumber(), kErrEnd);
  EXPECT_EQ(order, (std::vector<std::uint32_t>{1, 4, 5, 6, 7}));
  ASSERT_EQ(ExecRecordOp(cursor(), 8, kStore, buffer), 0);
  EXPECT_EQ(cursor().currentRecord[kStore], 1u);

  // Reading the record at the next number is the end; a freed one answers -101 with its bytes.
  OpenTableFiles(kStore, 0);
  EXPECT_EQ(ReadRecordSlot(DataFileHandle(kStore), 8, buffer), -1);
  EXPECT_EQ(ErrorNumber(), kErrEnd);
  EXPECT_EQ(ReadRecordSlot(DataFileHandle(kStore), 3, buffer), -1);
  EXPECT_EQ(ErrorNumber(), kErrNotFound);
  // A freed slot holds 0xFFFFFFFF, then the number of the slot that headed the free list before
  // it, then zeros. Slot 2 was freed just before slot 3, so slot 3 links to 2.
  EXPECT_EQ(GetLe32(buffer.data()), 0xFFFFFFFFu);
  EXPECT_EQ(GetLe32(buffer.data() + 4), 2u);  // the head before it
  EXPECT_TRUE(std::all_of(buffer.begin() + 8, buffer.end(), [](auto b) { return b == 0; }));
}

TEST_F(RecordEngine, RefusedAddWritesNothingAndLeavesNoCurrentRecord) {
  ASSERT_EQ(CreateTableFiles(kUsers), 0);
  ASSERT_EQ(Add(kUsers, UserRecord("ANNA", "Anna Berg")), 0);
  const std::vector<std::string> files = {"users.dat", "users.x01", "users.x02"};
  // All three files are compared, since a duplicate found in the first index must leave the second
  // index and the data file alone too.
  const auto before = HostFiles(files);
  EXPECT_EQ(Add(kUsers, UserRecord("ANNA", "Another Anna")), -1);
  EXPECT_EQ(ErrorNumber(), kErrDuplicateKey);
  EXPECT_EQ(cursor().currentRecord[kUsers], 0u);
  EXPECT_TRUE(HostFiles(files) == before) << "a file changed";
  ASSERT_EQ(Add(kUsers, UserRecord("BORIS", "Boris Lind")), 0);
  EXPECT_EQ(cursor().currentRecord[kUsers], 2u);
}

// The record's own write fails after its keys are in (here its slot lies beyond what DOS can
// address; a full disk fails the same way): the keys come out again, the slot goes back, the
// marks are cleared and every lock is given back before the failure ends the run.
TEST_F(RecordEngine, AnAddWhoseRecordCannotBeWrittenLeavesNothingBehind) {
  ASSERT_EQ(CreateTableFiles(kUsers), 0);
  ASSERT_EQ(Add(kUsers, UserRecord("ANNA", "Anna Berg")), 0);
  // The files are closed before the host file is rewritten, so the next Add opens them again and
  // works from the altered header.
  CloseAllTableFiles();
  std::string dat = HostFile("users.dat");
  // Bytes 4 to 7 of the header are the next record number. No slot is free, so the next add has to
  // use slot 20,000,000.
  PutLe32(reinterpret_cast<std::uint8_t*>(dat.data()) + 4, 20'000'000);
  std::ofstream(root() / "users.dat", std::ios::binary) << dat;
  try {
    Add(kUsers, UserRecord("BORIS", "Boris Lind"));
    FAIL() << "the record was written";
  } catch (const FatalUnwind&) {
  }
  EXPECT_EQ(ErrorNumber(), kErrSeek);
  // The data file equals the altered image byte for byte, so the next record number was put back
  // and nothing was appended.
  EXPECT_EQ(HostFile("users.dat"), dat);
  for (const char* name : {"users.x01", "users.x02"}) {
    const std::string x = HostFile(name);
    EXPECT_EQ(GetLe16(reinterpret_cast<const std::uint8_t*>(x.data()) + 16), 0u) << name;
  }
  // The probe is a separate handle, so a lock still held through the engine's own handle would
  // make LockRegion fail. For the data file the region is its 10-byte header.
  for (auto [name, length] : {std::pair{"C:\\users.dat", 10}, {"C:\\users.x02", 26}}) {
    const int probe = dosfs::Open(name, dosfs::kReadWrite);
    EXPECT_TRUE(dosfs::LockRegion(probe, 0, length)) << name << ": the lock was given back";
    dosfs::Close(probe);
  }
  int end = 0;
  EXPECT_EQ(WalkIndex(kUsers, 1, 1, end), (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(WalkIndex(kUsers, 2, 1, end), (std::vector<std::uint32_t>{1}));
}

// A read that meets a record another program holds waits between its tries: it ends once
// the holder lets go, having used a small part of that time.
TEST_F(RecordEngine, AReadOfARecordHeldElsewhereWaitsWithoutSpinning) {
  ASSERT_EQ(CreateTableFiles(kStore), 0);
  ASSERT_EQ(Add(kStore, StoreRecord(1, "HELD")), 0);
  testing::EngineChild holder;
  // Record 1 begins at byte 10, right behind the header. The child locks exactly that record for
  // 1000 milliseconds, and its answer confirms the lock is in place before the timing starts.
  ASSERT_EQ(holder.Ask("hold C:\\store.dat 10 " + std::to_string(RecordLength(kStore)) + " 1000"),
            "ok");
  const double cpuBefore = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  auto record = Blank(kStore);
  cursor().currentRecord[kStore] = 1;
  ASSERT_EQ(ExecRecordOp(cursor(), 7, kStore, record), 0);
  const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(holder.ReadLine(), "released");
  EXPECT_EQ(GetFieldText(record, 288), "HELD");
  // The clock starts a little after the lock does, so the bound is 0.8 seconds rather than the
  // full one. A loop that retried without pausing would use close to a second of processor time,
  // well over the 0.2 allowed.
  EXPECT_GT(waited.count(), 0.8);
  EXPECT_LT(CpuSeconds() - cpuBefore, 0.2);
}

TEST_F(RecordEngine, UpdateToAnExistingKeyOneChangesNothing) {
  ASSERT_EQ(CreateTableFiles(kUsers), 0);
  ASSERT_EQ(Add(kUsers, UserRecord("ANNA", "Anna Berg")), 0);
  ASSERT_EQ(Add(kUsers, UserRecord("BORIS", "Boris Lind")), 0);
  // Record 2 tries to take record 1's id, and changes its name too.
  cursor().currentRecord[kUsers] = 2;
  // The id collides but the name does not. Were the name's key replaced before the id is checked,
  // the second index would point to a name the record does not have.
  auto changed = UserRecord("ANNA", "Somebody Else");
  EXPECT_EQ(ExecRecordOp(cursor(), 6, kUsers, changed), -1);
  EXPECT_EQ(ErrorNumber(), kErrDuplicateKey);
  // Both records are still found by their own keys, and the stored record is unchanged.
  auto found = Blank(kUsers);
  std::uint8_t key[kKeyBufferSize] = {};
  BuildKey(kUsers, 1, key, UserRecord("BORIS", ""));
  ASSERT_EQ(FindKeyExact(cursor(), kUsers, 1, key, found), 0);
  EXPECT_EQ(cursor().currentRecord[kUsers], 2u);
  EXPECT_EQ(GetFieldText(found, 56), "Boris Lind");
  int end = 0;
  EXPECT_EQ(WalkIndex(kUsers, 1, 1, end), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(WalkIndex(kUsers, 2, 1, end), (std::vector<std::uint32_t>{1, 2}));

  // An update of a record freed meanwhile keeps the read's own code.
  cursor().currentRecord[kUsers] = 1;
  ASSERT_EQ(DeleteCurrentRecord(cursor(), kUsers), 0);
  cursor().currentRecord[kUsers] = 1;
  auto other = UserRecord("CARL", "Carl");
  EXPECT_EQ(ExecRecordOp(cursor(), 6, kUsers, other), -1);
  EXPECT_EQ(ErrorNumber(), kErrNotFound);

  // A sound update moves its keys.
  cursor().currentRecord[kUsers] = 2;
  auto renamed = UserRecord("BORIS", "Aaron Lind");
  ASSERT_EQ(ExecRecordOp(cursor(), 6, kUsers, renamed), 0);
  BuildKey(kUsers, 2, key, UserRecord("", "Aaron Lind"));
  ASSERT_EQ(FindKeyExact(cursor(), kUsers, 2, key, found), 0);
  EXPECT_EQ(cursor().currentRecord[kUsers], 2u);
}

TEST_F(RecordEngine, StepsWalkTheKeysInOrderAndEndWithEndAndBeginning) {
  ASSERT_EQ(CreateTableFiles(kStore), 0);
  // M + 1 keys are one more than an index page of this key length can take, so the walks have to
  // cross from page to page in both directions. In a new file key k also lands in record k, which
  // lets one list serve for both.
  const std::uint32_t M = MaxEntriesForKeyLength(KeyLength(kStore, 1));
  std::vector<std::uint32_t> ascending;
  for (std::uint32_t k = 1; k <= M + 1; ++k) {
    ASSERT_EQ(Add(kStore, StoreRecord(k)), 0);
    ascending.push_back(k);
  }
  int end = 0;
  EXPECT_EQ(WalkIndex(kStore, 1, 1, end), ascending);
  EXPECT_EQ(end, kErrEnd);
  auto descending = ascending;
  std::reverse(descending.begin(), descending.end());
  EXPECT_EQ(WalkIndex(kStore, 1, 2, end), descending);
  EXPECT_EQ(end, kErrBeginning);
  // A missing key positions on the next greater one, whose record becomes current.
  std::uint8_t key[kKeyBufferSize] = {};
  // M + 5 is greater than the last key, M + 1, so there is no next greater key to stand on and the
  // current record becomes 0.
  BuildKey(kStore, 1, key, StoreRecord(M + 5));
  auto buffer = Blank(kStore);
  EXPECT_EQ(FindKeyExact(cursor(), kStore, 1, key, buffer), -1);
  EXPECT_EQ(ErrorNumber(), kErrNotFound);
  EXPECT_EQ(cursor().currentRecord[kStore], 0u);
  ASSERT_EQ(StepKey(cursor(), kStore, 1, 3, buffer), 0);  // starts at the first key
  EXPECT_EQ(cursor().currentRecord[kStore], 1u);
}

// What a reader can meet between an index step and the read of its record, while another
// program deletes the record or deletes it and reuses its slot: the walk goes on after the
// entry, and an exact find does not hand out the other record.
TEST_F(RecordEngine, StepsAndFindsPassOverAnEntryWhoseRecordWentMeanwhile) {
  ASSERT_EQ(CreateTableFiles(kStore), 0);
  for (std::uint32_t k = 1; k <= 4; ++k) ASSERT_EQ(Add(kStore, StoreRecord(k)), 0);
  // Slot 2 is freed and slot 3 holds another record, their keys still in the index.
  const int handle = DataFileHandle(kStore);
  // The slot functions work below the index, which is how the keys of 2 and 3 stay behind.
  // FreeRecordSlot works on the header obtained under the lock, and the unlock is given that same
  // header.
  DataFileHeader header = LockDataHeader(handle);
  ASSERT_EQ(FreeRecordSlot(handle, header, 2), 0);
  UnlockDataHeader(handle, header);
  auto other = StoreRecord(9);
  DelocaliseRecord(kStore, other);
  WriteRecordSlot(handle, 3, other);

  int end = 0;
  // Entry 2 leads to a freed slot. Entry 3 leads to a live record whose own key is 9, so a
  // successful read is not enough: the record has to be matched against the entry.
  EXPECT_EQ(WalkIndex(kStore, 1, 1, end), (std::vector<std::uint32_t>{1, 4}));
  EXPECT_EQ(end, kErrEnd);
  EXPECT_EQ(WalkIndex(kStore, 1, 2, end), (std::vector<std::uint32_t>{4, 1}));
  EXPECT_EQ(end, kErrBeginning);
  auto found = Blank(kStore);
  for (std::uint32_t k : {2u, 3u}) {
    std::uint8_t key[kKeyBufferSize] = {};
    BuildKey(kStore, 1, key, StoreRecord(k));
    EXPECT_EQ(FindKeyExact(cursor(), kStore, 1, key, found), -1) << k;
    EXPECT_EQ(ErrorNumber(), kErrNotFound);
  }
}

TEST_F(RecordEngine, DeleteWithoutCurrentAndOfARecordFreedElsewhere) {
  ASSERT_EQ(CreateTableFiles(kStore), 0);
  EXPECT_EQ(DeleteCurrentRecord(cursor(), kStore), -1);
  EXPECT_EQ(ErrorNumber(), kErrNoCurrent);
  ASSERT_EQ(Add(kStore, StoreRecord(1)), 0);
  ASSERT_EQ(Add(kStore, StoreRecord(2)), 0);
  cursor().currentRecord[kStore] = 1;
  ASSERT_EQ(DeleteCurrentRecord(cursor(), kStore), 0);
  const std::string before = HostFile("store.dat");
  cursor().currentRecord[kStore] = 1;  // another client still stands on it
  // Deleting a record that is already free succeeds without writing. Putting the slot on the free
  // list a second time would let two later adds receive the same slot.
  EXPECT_EQ(DeleteCurrentRecord(cursor(), kStore), 0);
  EXPECT_EQ(HostFile("store.dat"), before);
  int end = 0;
  EXPECT_EQ(WalkIndex(kStore, 1, 1, end), (std::vector<std::uint32_t>{2}));
}

TEST_F(RecordEngine, CheckedUpdateRefusesAChangedRecordAndAlwaysGivesItsLockBack) {
  ASSERT_EQ(CreateTableFiles(kStore), 0);
  ASSERT_EQ(Add(kStore, StoreRecord(1, "FIRST")), 0);
  const auto before = StoreRecord(1, "FIRST");
  const auto after = StoreRecord(1, "SECOND");
  const auto stale = StoreRecord(1, "OTHER");
  const std::uint32_t L = RecordLength(kStore);
  const int probe = dosfs::Open("C:\\store.dat", dosfs::kReadWrite);
  ASSERT_GE(probe, 0);
  // Tries the lock on record 1, at byte 10, through a handle of its own and gives it back at once,
  // so that the probe does not block the next engine call.
  auto lockIsFree = [&] {
    const bool free = dosfs::LockRegion(probe, 10, L);
    if (free) dosfs::UnlockRegion(probe, 10, L);
    return free;
  };
  EXPECT_EQ(CheckUpdate(cursor(), kStore, stale, after), -1);
  EXPECT_EQ(ErrorNumber(), kErrRecordChanged);
  EXPECT_TRUE(lockIsFree());
  ASSERT_EQ(CheckUpdate(cursor(), kStore, before, after), 0);
  EXPECT_TRUE(lockIsFree());
  // A record freed meanwhile: the reread fails with its own code, and the lock is back.
  ASSERT_EQ(Add(kStore, StoreRecord(2)), 0);
  // The copied cursor acts as a second client on record 2. Its delete zeroes the current record in
  // the copy only, so cursor() still points at the freed record.
  ClientCursorState other = cursor();
  ASSERT_EQ(DeleteCurrentRecord(other, kStore), 0);
  EXPECT_EQ(CheckUpdate(cursor(), kStore, StoreRecord(2), StoreRecord(2, "X")), -1);
  EXPECT_EQ(ErrorNumber(), kErrNotFound);
  EXPECT_TRUE(lockIsFree());
  dosfs::Close(probe);
  // Identical images write nothing.
  cursor().currentRecord[kStore] = 1;
  const std::string file = HostFile("store.dat");
  EXPECT_EQ(CheckUpdate(cursor(), kStore, after, after), 0);
  EXPECT_EQ(HostFile("store.dat"), file);
}

TEST_F(RecordEngine, CheckedProfileUpdateKeepsFieldsOthersChanged) {
  ASSERT_EQ(CreateTableFiles(kProfiles), 0);
  auto profile = Blank(kProfiles);
  PutFieldNumber(profile, 1, 258);
  PutFieldText(profile, 33, "old");
  ASSERT_EQ(Add(kProfiles, profile), 0);
  auto before = Blank(kProfiles);
  PutFieldNumber(before, 1, 258);
  PutFieldText(before, 33, "old");
  DelocaliseRecord(kProfiles, before);
  // Another workstation raised fields 36 and 37 meanwhile.
  auto elsewhere = before;
  PutFieldNumber(elsewhere, 36, 77);
  PutFieldNumber(elsewhere, 37, 5);
  ClientCursorState other = cursor();
  ASSERT_EQ(ExecRecordOp(other, 6, kProfiles, elsewhere), 0);
  auto after = before;
  PutFieldText(after, 33, "new");
  // The stored record no longer equals before in fields 36 and 37, yet the update goes through.
  // Both images have 0 there, so the caller did not change them, and the stored 77 and 5 survive
  // beside the new text.
  ASSERT_EQ(CheckUpdate(cursor(), kProfiles, before, after), 0);
  auto stored = Blank(kProfiles);
  ASSERT_EQ(ExecRecordOp(cursor(), 7, kProfiles, stored), 0);
  EXPECT_EQ(GetFieldText(stored, 33), "new");
  EXPECT_EQ(GetFieldNumber(stored, 36), 77u);
  EXPECT_EQ(GetFieldNumber(stored, 37), 5u);
}

TEST_F(RecordEngine, OpenCheckAnswersTheFormatOnlyForTheRightDataset) {
  ASSERT_EQ(CreateTableFiles(kControl), 0);
  auto control = Blank(kControl);
  PutFieldNumber(control, 170, 400);
  PutFieldText(control, 171, "SALES");
  ASSERT_EQ(Add(kControl, control), 0);
  EXPECT_EQ(CheckDatasetIdentity(cursor(), 400, "SALES"), 400);
  // The format and the name must both match: 300 against 400 fails, and so does a name that
  // differs in its last letter.
  EXPECT_EQ(CheckDatasetIdentity(cursor(), 300, "SALES"), -1);
  EXPECT_EQ(CheckDatasetIdentity(cursor(), 400, "SALEZ"), -1);
  auto old = Blank(kControl);
  PutFieldNumber(old, 170, 310);
  PutFieldText(old, 171, "SALES");
  cursor().currentRecord[kControl] = 1;
  ASSERT_EQ(ExecRecordOp(cursor(), 6, kControl, old), 0);
  // Here the stored and the requested format agree at 310 and the answer is still -1, so agreement
  // alone is not enough.
  EXPECT_EQ(CheckDatasetIdentity(cursor(), 310, "SALES"), -1);
  std::uint32_t next = 0;
  ASSERT_EQ(ReadNextRecordNumber(kControl, next), 0);
  EXPECT_EQ(next, 2u);
}

TEST_F(RecordEngine, ProfileIndexTwoHoldsOnlyProfilesWithField40) {
  ASSERT_EQ(CreateTableFiles(kProfiles), 0);
  auto profile = Blank(kProfiles);
  PutFieldNumber(profile, 1, 258);
  ASSERT_EQ(Add(kProfiles, profile), 0);
  int end = 0;
  // Field 40 is 0, and such a record gets no entry in index 2. Setting it to 9 must add the entry
  // and setting it back to 0 must remove it, with index 1 unchanged.
  EXPECT_TRUE(WalkIndex(kProfiles, 2, 1, end).empty());
  cursor().currentRecord[kProfiles] = 1;
  PutFieldNumber(profile, 40, 9);
  ASSERT_EQ(ExecRecordOp(cursor(), 6, kProfiles, profile), 0);
  EXPECT_EQ(WalkIndex(kProfiles, 2, 1, end), (std::vector<std::uint32_t>{1}));
  cursor().currentRecord[kProfiles] = 1;
  PutFieldNumber(profile, 40, 0);
  ASSERT_EQ(ExecRecordOp(cursor(), 6, kProfiles, profile), 0);
  EXPECT_TRUE(WalkIndex(kProfiles, 2, 1, end).empty());
  EXPECT_EQ(WalkIndex(kProfiles, 1, 1, end), (std::vector<std::uint32_t>{1}));
}

TEST_F(RecordEngine, FileSizeChangesAndReadsThatFillTheirRest) {
  ASSERT_EQ(CreateDataFile(kStore), 0);
  ASSERT_EQ(SetFileSize("C:\\store.dat", 4), 0);
  EXPECT_EQ(HostFile("store.dat"), std::string("\0\0\0\0", 4));
  ASSERT_EQ(SetFileSize("C:\\store.dat", 16), 0);
  EXPECT_EQ(HostFile("store.dat").size(), 16u);
  EXPECT_EQ(SetFileSize("C:\\missing\\x.dat", 0), -1);
  EXPECT_TRUE(CurrentFileHandleList().entries.empty() ||
              CurrentFileHandleList().entries[0] == -1);  // the reservations were given back
  const int h = dosfs::Open("C:\\store.dat", dosfs::kReadWrite);
  std::vector<std::uint8_t> buffer(8, 0xAA);
  // The file has 16 bytes, so a read of 8 at offset 12 finds 4 and returns that count. The rest of
  // the buffer is zeroed; the 0xAA put in beforehand would show a byte left untouched.
  EXPECT_EQ(ReadFarAt(h, buffer, 0, 12), 4);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(8, 0));
  dosfs::Close(h);
}

}  // namespace
}  // namespace ql::core
