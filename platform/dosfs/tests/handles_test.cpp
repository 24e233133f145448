// Handles: share modes, the handle limit and its free-handle test, transfers and seeks,
// and the injected errors.
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/tests/child_process.h"
#include "platform/dosfs/tests/temp_drive.h"

namespace ql::dosfs {
namespace {

using testing::ChildProcess;
using testing::TempDrive;

// Exercises handles on one small file, from opening under share modes to transfers, locks and
// forced errors. The fixture is built anew for each test, with a ten-byte f.dat in its own
// temporary drive, so offsets and lengths in the tests follow from "abcdefghij". Sharing is tested
// both inside this process and against a child that opens the same file. Failing calls return -1
// or false and leave their reason in LastError, which is checked before another call can change
// it.
class Handles : public ::testing::Test {
 protected:
  Handles() { drive.WriteHostFile("f.dat", "abcdefghij"); }
  TempDrive drive;
};

TEST_F(Handles, DenyWriteBlocksASecondWriterInAnotherProcessAndInThisOne) {
  int h = Open("F.DAT", kRead, Share::kDenyWrite);
  ASSERT_GE(h, 0);
  ChildProcess child;
  ASSERT_TRUE(child.running());
  // Modes 2 and 1 both include writing and meet the deny; mode 0 only reads and passes. The
  // child's "err 5" carries its own LastError.
  EXPECT_EQ(child.Ask("open C:\\F.DAT 2 4"), "err 5");
  EXPECT_EQ(child.Ask("open C:\\F.DAT 1 4"), "err 5");
  EXPECT_EQ(child.Ask("open C:\\F.DAT 0 4").substr(0, 3), "ok ");
  EXPECT_EQ(Open("f.dat", kWrite, Share::kDenyNone), -1);
  EXPECT_EQ(LastError(), kErrAccessDenied);
  ASSERT_TRUE(Close(h));
  // The child does not close this handle, so it is still a writer when the parent asks to deny
  // writing below.
  std::string w = child.Ask("open C:\\F.DAT 2 4");
  ASSERT_EQ(w.substr(0, 3), "ok ") << "the deny went with its handle";
  // The child now writes: a deny-write open must fail against it.
  EXPECT_EQ(Open("F.DAT", kRead, Share::kDenyWrite), -1);
  EXPECT_EQ(LastError(), kErrAccessDenied);
}

// Sharing is judged both ways: the new open must respect the first one's deny, and its own deny
// must not hit access already granted. So a writer that denies nothing still makes a later
// deny-write open fail.
TEST_F(Handles, ShareModeTable) {
  struct Case {
    unsigned firstAccess;
    Share firstShare;
    unsigned secondAccess;
    Share secondShare;
    bool secondOpens;
  } cases[] = {
      {kReadWrite, Share::kDenyNone, kReadWrite, Share::kDenyNone, true},
      {kReadWrite, Share::kDenyReadWrite, kRead, Share::kDenyNone, false},
      {kRead, Share::kDenyRead, kRead, Share::kDenyNone, false},
      {kRead, Share::kDenyRead, kWrite, Share::kDenyNone, true},
      {kRead, Share::kDenyWrite, kRead, Share::kDenyWrite, true},
      {kWrite, Share::kDenyNone, kRead, Share::kDenyWrite, false},
      {kRead, Share::kDenyNone, kReadWrite, Share::kDenyRead, false},
      {kRead, Share::kCompatibility, kReadWrite, Share::kCompatibility, true},
  };
  // Both handles are closed in each round, because one left open would take part in the share
  // check of the next case.
  for (const Case& c : cases) {
    int a = Open("F.DAT", c.firstAccess, c.firstShare);
    ASSERT_GE(a, 0);
    int b = Open("F.DAT", c.secondAccess, c.secondShare);
    EXPECT_EQ(b >= 0, c.secondOpens) << "case " << (&c - cases);
    if (b >= 0) Close(b);
    else EXPECT_EQ(LastError(), kErrAccessDenied);
    Close(a);
  }
}

TEST_F(Handles, LimitIsReachedAndReportedAndDuplicationTestsForAFreeHandle) {
  // The new limit counts only once ReloadEnvironment has run.
  setenv("QL_FILES", "6", 1);
  ReloadEnvironment();
  EXPECT_EQ(HandleLimit(), 6);
  int handles[6];
  for (int i = 0; i < 5; ++i) {
    handles[i] = Open("F.DAT", kRead, Share::kDenyNone);
    ASSERT_EQ(handles[i], 5 + i) << "handles count up from 5";
  }
  // A duplicate uses up a handle of its own: five opens gave 5 to 9, so the copy is 10 and the
  // limit of 6 is reached.
  handles[5] = Duplicate(handles[0]);
  ASSERT_EQ(handles[5], 10);
  EXPECT_EQ(OpenHandleCount(), 6);
  EXPECT_EQ(Duplicate(handles[1]), -1);
  EXPECT_EQ(LastError(), kErrTooManyOpenFiles);
  EXPECT_EQ(Open("F.DAT", kRead, Share::kDenyNone), -1);
  EXPECT_EQ(LastError(), kErrTooManyOpenFiles);
  // The handle limit has to be checked before the host file is made, or a refused open would leave
  // an empty new.dat behind.
  EXPECT_EQ(Open("NEW.DAT", kReadWrite | kCreate, Share::kDenyNone), -1);
  EXPECT_FALSE(std::filesystem::exists(drive.root() / "new.dat")) << "nothing is created";
  // This frees number 7, which the next Duplicate must hand out again.
  ASSERT_TRUE(Close(handles[2]));
  int again = Duplicate(handles[1]);
  EXPECT_EQ(again, 7) << "the lowest free number";
  // A duplicate shares the position of its original.
  char c;
  // Seeking the original to 4 makes the copy read 'e' (offset 4), and the original then stands at
  // 5.
  ASSERT_EQ(Seek(handles[0], 4, 0), 4);
  ASSERT_EQ(Read(handles[5], &c, 1), 1);
  EXPECT_EQ(c, 'e');
  EXPECT_EQ(Seek(handles[0], 0, 1), 5);
  Close(again);
  // Index 2 is left out: its handle was closed above and its number went to "again", which is
  // closed too.
  for (int i : {0, 1, 3, 4, 5}) EXPECT_TRUE(Close(handles[i]));
  EXPECT_FALSE(Close(handles[0]));
  EXPECT_EQ(LastError(), kErrBadHandle);
  EXPECT_EQ(OpenHandleCount(), 0);
}

// A lock belongs to the open file behind the handles, not to one handle number. Either copy can
// release it, and closing one copy keeps it. A separate Open of the same file is a stranger and is
// refused until the last copy closes.
TEST_F(Handles, LocksOfADuplicateStayUntilTheLastCopyCloses) {
  int a = Open("F.DAT", kReadWrite, Share::kDenyNone);
  int copy = Duplicate(a);
  int other = Open("F.DAT", kReadWrite, Share::kDenyNone);
  ASSERT_TRUE(LockRegion(a, 0, 4));
  EXPECT_TRUE(UnlockRegion(copy, 0, 4)) << "the copy is the same open file";
  ASSERT_TRUE(LockRegion(copy, 0, 4));
  Close(a);
  EXPECT_FALSE(LockRegion(other, 0, 4));
  Close(copy);
  EXPECT_TRUE(LockRegion(other, 0, 4));
  Close(other);
}

TEST_F(Handles, TransfersSeeksAndAccess) {
  int h = Open("F.DAT", kReadWrite, Share::kDenyNone);
  ASSERT_GE(h, 0);
  // Two back from the end of ten bytes is 8, so the read gets "ij" and leaves the position at 10.
  EXPECT_EQ(Seek(h, -2, 2), 8);
  char two[2];
  EXPECT_EQ(Read(h, two, 2), 2);
  EXPECT_EQ(std::string(two, 2), "ij");
  // This would land at -1, before the start of the file.
  EXPECT_EQ(Seek(h, -11, 2), -1);
  EXPECT_EQ(LastError(), kErrInvalidArgument);
  // One more than the largest 32-bit offset.
  EXPECT_EQ(Seek(h, 0x100000000ll, 0), -1);
  EXPECT_EQ(Seek(h, 0, 1), 10) << "a refused seek keeps the position";
  // Seeking past the end is allowed. The write at 12 then fills bytes 10 and 11 with zeros and
  // makes the length 13.
  EXPECT_EQ(Seek(h, 12, 0), 12);
  EXPECT_EQ(Write(h, "Z", 1), 1);
  EXPECT_EQ(FileLength(h), 13);
  EXPECT_EQ(drive.ReadHostFile("f.dat"), std::string("abcdefghij\0\0Z", 13));
  EXPECT_TRUE(ChangeSize(h, 3));
  EXPECT_EQ(FileLength(h), 3);
  Close(h);
  int r = Open("F.DAT", kRead, Share::kDenyNone);
  EXPECT_EQ(Write(r, "x", 1), -1);
  EXPECT_EQ(LastError(), kErrAccessDenied);
  EXPECT_FALSE(ChangeSize(r, 0));
  Close(r);
  int w = Open("F.DAT", kWrite | kAppend, Share::kDenyNone);
  EXPECT_EQ(Read(w, two, 1), -1);
  EXPECT_EQ(LastError(), kErrAccessDenied);
  // The seek does not matter for an appending handle: "+" still lands after "abc".
  Seek(w, 0, 0);
  EXPECT_EQ(Write(w, "+", 1), 1);
  Close(w);
  EXPECT_EQ(drive.ReadHostFile("f.dat"), "abc+");
  EXPECT_EQ(Open("F.DAT", kReadWrite | kCreate | kExclusive, Share::kDenyNone), -1);
  EXPECT_EQ(LastError(), kErrFileExists);
  // Create empties a file that exists, where the exclusive open above refuses it.
  int t = Create("F.DAT");
  ASSERT_GE(t, 0);
  EXPECT_EQ(FileLength(t), 0);
  Close(t);
  EXPECT_EQ(Open("C:\\", kRead, Share::kDenyNone), -1);
  EXPECT_EQ(Open("", 7, Share::kDenyNone), -1);
  EXPECT_EQ(LastError(), kErrInvalidAccess);
}

TEST_F(Handles, InjectedErrorComesBackExactlyAsManyTimesAsAsked) {
  int h = Open("F.DAT", kReadWrite, Share::kDenyNone);
  ASSERT_GE(h, 0);
  for (int code : {kErrAccessDenied, kErrCurrentDirectory, kErrInvalidArgument}) {
    InjectError(code, 3, kInjectRead);
    char c;
    int failures = 0;
    for (int i = 0; i < 10; ++i) {
      Seek(h, 0, 0);
      // Clears the code so that a match below comes from this read and not from an earlier round.
      SetLastError(0);
      if (Read(h, &c, 1) == -1) {
        EXPECT_EQ(LastError(), code);
        ++failures;
      }
    }
    // Three failures in ten rounds also show that the seeks between the reads use up none of the
    // count.
    EXPECT_EQ(failures, 3);
    EXPECT_EQ(InjectedErrorsLeft(), 0);
  }
  // The write passes without using up the count, so exactly the next two locks fail and the third
  // succeeds.
  InjectError(kErrAccessDenied, 2, kInjectLock);
  EXPECT_EQ(Write(h, "q", 1), 1) << "writes are not a target";
  EXPECT_FALSE(LockRegion(h, 0, 1));
  EXPECT_FALSE(LockRegion(h, 0, 1));
  EXPECT_TRUE(LockRegion(h, 0, 1));
  InjectError(kErrAccessDenied, 1);
  EXPECT_EQ(Open("F.DAT", kRead, Share::kDenyNone), -1);
  EXPECT_EQ(LastError(), kErrAccessDenied);
  EXPECT_TRUE(Close(h)) << "close is never hit";
}

}  // namespace
}  // namespace ql::dosfs
