// Rename, delete, directories, attributes and dates.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/tests/temp_drive.h"

namespace ql::dosfs {
namespace {

using testing::TempDrive;
namespace stdfs = std::filesystem;

// Checks the calls that work on names instead of open handles, plus the time stamps of an open
// file. Each test has its own temporary drive, acts through DOS names and often looks at the host
// files directly to confirm the effect. Refused calls must leave the files as they were and put a
// specific code in LastError. Several steps build on earlier ones, such as emptying a directory or
// leaving it before it is removed, so their order matters.
TEST(Names, RenameRefusesAnExistingTargetAndOtherDrives) {
  // mkdtemp writes the final name over the X's in place, so it needs the string's own buffer. The
  // inner block ends the drive before this directory is removed.
  std::string qRoot = (stdfs::temp_directory_path() / "dosfs-q-XXXXXX").string();
  ASSERT_NE(mkdtemp(qRoot.data()), nullptr);
  {
    TempDrive drive(";Q=" + qRoot);
    drive.WriteHostFile("old.dat", "1");
    drive.WriteHostFile("taken.dat", "2");
    stdfs::create_directories(drive.root() / "sub");
    EXPECT_FALSE(RenameFile("OLD.DAT", "TAKEN.DAT"));
    EXPECT_EQ(LastError(), kErrAccessDenied);
    EXPECT_EQ(drive.ReadHostFile("taken.dat"), "2");
    EXPECT_FALSE(RenameFile("OLD.DAT", "Q:\\OLD.DAT"));
    EXPECT_EQ(LastError(), kErrNotSameDevice);
    // A missing source gives "file not found", while a missing directory in the target gives "path
    // not found".
    EXPECT_FALSE(RenameFile("NONE.DAT", "X.DAT"));
    EXPECT_EQ(LastError(), kErrFileNotFound);
    EXPECT_FALSE(RenameFile("OLD.DAT", "NODIR\\X.DAT"));
    EXPECT_EQ(LastError(), kErrPathNotFound);
    // Within one drive a rename can move a file to another directory, and the new name is stored
    // in lower case.
    EXPECT_TRUE(RenameFile("Old.Dat", "SUB\\New.Dat"));
    EXPECT_EQ(drive.ReadHostFile("sub/new.dat"), "1");
    EXPECT_FALSE(stdfs::exists(drive.root() / "old.dat"));
  }
  stdfs::remove_all(qRoot);
}

TEST(Names, DeleteAndDirectories) {
  TempDrive drive;
  drive.WriteHostFile("dir/file.txt", "x");
  EXPECT_FALSE(DeleteFile("DIR"));
  EXPECT_EQ(LastError(), kErrAccessDenied);
  EXPECT_FALSE(RemoveDirectory("DIR"));
  EXPECT_EQ(LastError(), kErrAccessDenied) << "not empty";
  EXPECT_TRUE(DeleteFile("DIR\\FILE.TXT"));
  EXPECT_FALSE(DeleteFile("DIR\\FILE.TXT"));
  EXPECT_EQ(LastError(), kErrFileNotFound);
  EXPECT_TRUE(MakeDirectory("DIR\\NewSub"));
  EXPECT_TRUE(stdfs::is_directory(drive.root() / "dir/newsub"));
  // The name exists already as "newsub", because the check ignores case.
  EXPECT_FALSE(MakeDirectory("dir\\NEWSUB"));
  EXPECT_EQ(LastError(), kErrAccessDenied);
  EXPECT_FALSE(MakeDirectory("NODIR\\SUB"));
  EXPECT_EQ(LastError(), kErrPathNotFound);
  // A directory cannot be removed while it is current; after the change to the root the same call
  // works.
  ASSERT_TRUE(ChangeDirectory("\\DIR\\NEWSUB"));
  EXPECT_FALSE(RemoveDirectory("\\DIR\\NEWSUB"));
  EXPECT_EQ(LastError(), kErrCurrentDirectory);
  ASSERT_TRUE(ChangeDirectory("\\"));
  EXPECT_TRUE(RemoveDirectory("\\DIR\\NEWSUB"));
  EXPECT_FALSE(RemoveDirectory("\\DIR\\NEWSUB"));
  EXPECT_EQ(LastError(), kErrPathNotFound);
  EXPECT_FALSE(RemoveDirectory("C:\\"));
  EXPECT_EQ(LastError(), kErrAccessDenied);
}

TEST(Names, ReadOnlyAttributeRefusesWritesAndDeletes) {
  TempDrive drive;
  drive.WriteHostFile("ro.dat", "x");
  // The fallback 0xFF differs from the expected value, so a failed call shows up as a mismatch.
  EXPECT_EQ(GetFileAttributes("RO.DAT").value_or(0xFF), kAttrArchive);
  ASSERT_TRUE(SetFileAttributes("RO.DAT", kAttrReadOnly));
  // Only read-only was set, yet archive is still reported for a plain file.
  EXPECT_EQ(GetFileAttributes("RO.DAT").value_or(0xFF), kAttrArchive | kAttrReadOnly);
  EXPECT_EQ(stdfs::status(drive.root() / "ro.dat").permissions() & stdfs::perms::all &
                (stdfs::perms::owner_write | stdfs::perms::group_write | stdfs::perms::others_write),
            stdfs::perms::none);
  EXPECT_EQ(Open("RO.DAT", kReadWrite, Share::kDenyNone), -1);
  EXPECT_EQ(LastError(), kErrAccessDenied);
  EXPECT_EQ(Create("RO.DAT"), -1);
  // A POSIX host decides deletion by the directory's permissions, so the file's missing write bits
  // alone would not stop it.
  EXPECT_FALSE(DeleteFile("RO.DAT"));
  EXPECT_EQ(LastError(), kErrAccessDenied);
  int h = Open("RO.DAT", kRead, Share::kDenyNone);
  EXPECT_GE(h, 0);
  Close(h);
  ASSERT_TRUE(SetFileAttributes("RO.DAT", 0));
  EXPECT_EQ(GetFileAttributes("RO.DAT").value_or(0xFF), kAttrArchive);
  EXPECT_TRUE(DeleteFile("RO.DAT"));
  stdfs::create_directories(drive.root() / "d");
  EXPECT_EQ(GetFileAttributes("D").value_or(0), kAttrDirectory);
  EXPECT_FALSE(GetFileAttributes("NONE"));
  EXPECT_EQ(LastError(), kErrFileNotFound);
}

TEST(Names, FileDateAndTimeWords) {
  TempDrive drive;
  drive.WriteHostFile("t.dat", "x");
  int h = Open("T.DAT", kReadWrite, Share::kDenyNone);
  ASSERT_GE(h, 0);
  // 0x1421 is 10 << 9 | 1 << 5 | 1: years count from 1980, then month and day.
  DosDateTime stamp{0x1421, 0};  // 1 January 1990, 00:00:00
  ASSERT_TRUE(SetFileTime(h, stamp));
  std::optional<DosDateTime> back = GetFileTime(h);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->date, 0x1421);
  EXPECT_EQ(back->time, 0);
  // The year field 45 means 2025, so this is 31 July 2025. Seconds are kept in steps of two, so 29
  // stands for 58 and the time is 23:59:58.
  DosDateTime odd{static_cast<std::uint16_t>((45 << 9) | (7 << 5) | 31),
                  static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29)};
  ASSERT_TRUE(SetFileTime(h, odd));
  EXPECT_EQ(GetFileTime(h)->date, odd.date);
  EXPECT_EQ(GetFileTime(h)->time, odd.time);
  Close(h);
  EXPECT_FALSE(GetFileTime(h));
  EXPECT_EQ(LastError(), kErrBadHandle);
}

}  // namespace
}  // namespace ql::dosfs
