// Region locks and the mandatory-lock check, between two processes and between two handles
// of one process.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/tests/child_process.h"
#include "platform/dosfs/tests/temp_drive.h"

namespace ql::dosfs {
namespace {

using testing::ChildProcess;
using testing::TempDrive;

class RegionLocks : public ::testing::Test {
 protected:
  RegionLocks() { drive.WriteHostFile("data/profiles.dat", std::string(4096, 'x')); }
  TempDrive drive;
};

std::string HandleOf(const std::string& answer) { return answer.substr(3); }

TEST_F(RegionLocks, ChildLockStopsParentLockAndReadUntilUnlocked) {
  ChildProcess child;
  ASSERT_TRUE(child.running());
  std::string opened = child.Ask("open C:\\DATA\\PROFILES.DAT 2 4");
  ASSERT_EQ(opened.substr(0, 3), "ok ");
  std::string h = HandleOf(opened);
  ASSERT_EQ(child.Ask("lock " + h + " 100 10"), "ok 0");

  int mine = Open("C:\\DATA\\PROFILES.DAT", kReadWrite, Share::kDenyNone);
  ASSERT_GE(mine, 0);
  EXPECT_FALSE(LockRegion(mine, 105, 1));
  EXPECT_EQ(LastError(), kErrAccessDenied);
  char buffer[20];
  ASSERT_EQ(Seek(mine, 95, 0), 95);
  SetLastError(0);
  EXPECT_EQ(Read(mine, buffer, 10), -1);  // 95..104 overlaps the child's 100..109
  EXPECT_EQ(LastError(), kErrAccessDenied);
  EXPECT_EQ(Seek(mine, 0, 1), 95) << "a refused read moves nothing";
  ASSERT_EQ(Seek(mine, 98, 0), 98);
  EXPECT_EQ(Write(mine, "abc", 3), -1);
  EXPECT_EQ(LastError(), kErrAccessDenied);
  // Bytes beside the region are free.
  ASSERT_EQ(Seek(mine, 90, 0), 90);
  EXPECT_EQ(Read(mine, buffer, 10), 10);
  EXPECT_TRUE(LockRegion(mine, 110, 5));

  ASSERT_EQ(child.Ask("unlock " + h + " 100 10"), "ok 0");
  EXPECT_TRUE(LockRegion(mine, 100, 10));
  ASSERT_EQ(Seek(mine, 95, 0), 95);
  EXPECT_EQ(Read(mine, buffer, 20), 20) << "a handle reads through its own locks";
  // Now the child is the one refused, for its lock and its read alike.
  EXPECT_EQ(child.Ask("lock " + h + " 100 1"), "err 5");
  EXPECT_EQ(child.Ask("read " + h + " 99 2"), "err 5");
  EXPECT_EQ(child.Ask("read " + h + " 0 99"), "ok 99");
  EXPECT_TRUE(Close(mine));
  EXPECT_EQ(child.Ask("lock " + h + " 100 1"), "ok 0") << "closing released the parent's locks";
}

TEST_F(RegionLocks, TwoHandlesOfOneProcessConflictAndCloseKeepsTheOthersLocks) {
  int a = Open("C:\\DATA\\PROFILES.DAT", kReadWrite, Share::kDenyNone);
  int b = Open("c:/data/profiles.dat", kReadWrite, Share::kDenyNone);
  int c = Open("C:\\DATA\\PROFILES.DAT", kRead, Share::kDenyNone);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_GE(c, 0);
  ASSERT_TRUE(LockRegion(a, 0, 10));
  EXPECT_FALSE(LockRegion(b, 9, 1));
  EXPECT_EQ(LastError(), kErrAccessDenied);
  ASSERT_TRUE(LockRegion(c, 20, 6));
  // b and c are closed in turn; a's lock must survive both closes, unlike classic locks.
  EXPECT_TRUE(Close(c));
  int d = Open("C:\\DATA\\PROFILES.DAT", kReadWrite, Share::kDenyNone);
  ASSERT_GE(d, 0);
  EXPECT_FALSE(LockRegion(d, 0, 1));
  EXPECT_TRUE(LockRegion(d, 20, 6)) << "c's lock went with c";
  EXPECT_TRUE(Close(b));
  char byte;
  ASSERT_EQ(Seek(d, 5, 0), 5);
  EXPECT_EQ(Read(d, &byte, 1), -1);
  EXPECT_EQ(LastError(), kErrAccessDenied);
  EXPECT_TRUE(Close(a));
  EXPECT_TRUE(LockRegion(d, 0, 10));
  EXPECT_TRUE(Close(d));
}

// A transfer inside the handle's own locks goes through; one that reaches past them still
// meets another handle's lock, and so does one under a read-only handle's lock where another
// read-only handle holds the same bytes (their host locks do not exclude each other).
TEST_F(RegionLocks, OwnLocksLetATransferThroughOnlyWhereTheyCoverAllOfIt) {
  int a = Open("C:\\DATA\\PROFILES.DAT", kReadWrite, Share::kDenyNone);
  int b = Open("C:\\DATA\\PROFILES.DAT", kReadWrite, Share::kDenyNone);
  int readerA = Open("C:\\DATA\\PROFILES.DAT", kRead, Share::kDenyNone);
  int readerB = Open("C:\\DATA\\PROFILES.DAT", kRead, Share::kDenyNone);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_GE(readerA, 0);
  ASSERT_GE(readerB, 0);
  ASSERT_TRUE(LockRegion(a, 100, 10));
  ASSERT_TRUE(LockRegion(a, 110, 10));
  ASSERT_TRUE(LockRegion(b, 120, 10));
  char buffer[32];
  struct Case {
    int handle;
    long long at;
    std::uint32_t count;
    long expected;
  } cases[] = {
      {a, 100, 20, 20},  // both of a's regions together
      {a, 105, 10, 10},
      {a, 110, 12, -1},  // two bytes of b's region
      {a, 99, 5, 5},     // ... and bytes nobody holds
      {b, 115, 10, -1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Seek(c.handle, c.at, 0), c.at);
    EXPECT_EQ(Read(c.handle, buffer, c.count), c.expected) << c.at << " " << c.count;
    ASSERT_EQ(Seek(c.handle, c.at, 0), c.at);
    EXPECT_EQ(Write(c.handle, buffer, c.count), c.expected) << c.at << " " << c.count;
  }
  ASSERT_TRUE(LockRegion(readerA, 200, 10));
  if (LockRegion(readerB, 200, 10)) {
    ASSERT_EQ(Seek(readerA, 200, 0), 200);
    SetLastError(0);
    EXPECT_EQ(Read(readerA, buffer, 10), -1);
    EXPECT_EQ(LastError(), kErrAccessDenied);
  }
  for (int h : {a, b, readerA, readerB}) Close(h);
}

// The caller vouches for the bytes, so another handle's lock no longer stops the write; the
// access of the handle and the position still rule it.
TEST_F(RegionLocks, AWriteOfBytesFoundFreeIsNotAskedAgain) {
  int a = Open("C:\\DATA\\PROFILES.DAT", kReadWrite, Share::kDenyNone);
  int b = Open("C:\\DATA\\PROFILES.DAT", kReadWrite, Share::kDenyNone);
  int reader = Open("C:\\DATA\\PROFILES.DAT", kRead, Share::kDenyNone);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(LockRegion(b, 100, 10));
  ASSERT_EQ(Seek(a, 100, 0), 100);
  EXPECT_EQ(Write(a, "12345", 5), -1);
  EXPECT_EQ(WriteFoundFree(a, "12345", 5), 5);
  EXPECT_EQ(Seek(a, 0, 1), 105);
  EXPECT_EQ(WriteFoundFree(reader, "12345", 5), -1);
  EXPECT_EQ(LastError(), kErrAccessDenied);
  for (int h : {a, b, reader}) Close(h);
  EXPECT_EQ(drive.ReadHostFile("data/profiles.dat").substr(98, 9), "xx12345xx");
}

TEST_F(RegionLocks, OneHandleNeitherNestsNorPartlyUnlocks) {
  int h = Open("C:\\DATA\\PROFILES.DAT", kReadWrite, Share::kDenyNone);
  ASSERT_GE(h, 0);
  ASSERT_TRUE(LockRegion(h, 0, 10));
  EXPECT_FALSE(LockRegion(h, 5, 10));
  EXPECT_EQ(LastError(), kErrAccessDenied);
  EXPECT_TRUE(LockRegion(h, 10, 16)) << "adjacent regions are separate locks";
  EXPECT_FALSE(UnlockRegion(h, 0, 5));
  EXPECT_EQ(LastError(), kErrAccessDenied);
  EXPECT_TRUE(UnlockRegion(h, 0, 10));
  int other = Open("C:\\DATA\\PROFILES.DAT", kReadWrite, Share::kDenyNone);
  EXPECT_TRUE(LockRegion(other, 0, 10));
  EXPECT_FALSE(LockRegion(other, 25, 1)) << "10..25 is still held";
  EXPECT_FALSE(LockRegion(h, 0, 0));
  EXPECT_EQ(LastError(), kErrInvalidArgument);
  EXPECT_FALSE(LockRegion(h, 0xFFFFFFF0u, 0x20));
  EXPECT_EQ(LastError(), kErrInvalidArgument);
  Close(other);
  Close(h);
}

TEST_F(RegionLocks, OutsideFcntlLockOnTheSameBytesConflicts) {
  std::string host = (drive.root() / "data/profiles.dat").string();
  int fd = open(host.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 10;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
  int h = Open("C:\\DATA\\PROFILES.DAT", kReadWrite, Share::kDenyNone);
  ASSERT_GE(h, 0);
  EXPECT_FALSE(LockRegion(h, 0, 10));
  EXPECT_EQ(LastError(), kErrAccessDenied);
  EXPECT_TRUE(LockRegion(h, 10, 16));
  // And an outside tool sees ours.
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 12;
  probe.l_len = 1;
  ASSERT_EQ(fcntl(fd, F_OFD_GETLK, &probe), 0);
  EXPECT_NE(probe.l_type, F_UNLCK);
  close(fd);
  Close(h);
}

}  // namespace
}  // namespace ql::dosfs
