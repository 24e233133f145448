// DOS paths onto the host: drives, case-blind lookup, lower-case creation, "." and "..",
// current directories.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/tests/temp_drive.h"

namespace ql::dosfs {
namespace {

using testing::TempDrive;

// Follows a DOS path to its host path and back again. Most tests map C: to a temporary directory,
// some add Q:, and two set or clear QL_DRIVES themselves and call ReloadEnvironment so that it
// takes effect. A path is resolved from its drive and that drive's current directory, so tests
// that change either one depend on the order of their steps. Results come back as optionals, with
// "?" as a fallback that no expected path equals.
TEST(Paths, MixedCaseDosNameFindsTheLowerCaseHostFile) {
  TempDrive drive;
  drive.WriteHostFile("data/profiles.dat", "0123456789");
  // Gives the last spelling below a real directory to enter before its two ".." lead back to the
  // root.
  std::filesystem::create_directories(drive.root() / "data/x");
  std::string want = (drive.root() / "data/profiles.dat").string();
  for (const char* name : {"C:\\DATA\\Profiles.DAT", "c:/data/PROFILES.dat", "\\Data\\profiles.dat",
                           "DATA\\PROFILES.DAT", "C:DATA/./PROFILES.DAT", "C:\\DATA\\X\\..\\..\\DATA\\PROFILES.DAT"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(HostPath(name, true).value_or("?"), want);
  }
  int h = Open("C:\\DATA\\Profiles.DAT", kRead, Share::kDenyNone);
  ASSERT_GE(h, 0);
  // The buffer is zeroed and longer than the ten bytes read, so the text ends in a zero and can be
  // made into a string.
  char buffer[16] = {};
  EXPECT_EQ(Read(h, buffer, sizeof buffer), 10);
  EXPECT_EQ(std::string(buffer), "0123456789");
  EXPECT_EQ(Read(h, buffer, sizeof buffer), 0) << "at the end";
  Close(h);
}

TEST(Paths, DotDotNeverClimbsAboveTheDrivesDirectory) {
  TempDrive drive;
  drive.WriteHostFile("top.txt", "t");
  drive.WriteHostFile("data/in.txt", "i");
  EXPECT_EQ(HostPath("C:\\..\\..\\..\\..", false).value_or("?"), drive.root().string());
  // The first ".." reaches the root and the other two stay there, so TOP.TXT is looked up in the
  // drive's own directory.
  EXPECT_EQ(HostPath("C:\\DATA\\..\\..\\..\\TOP.TXT", true).value_or("?"),
            (drive.root() / "top.txt").string());
  ASSERT_TRUE(ChangeDirectory("C:\\DATA"));
  // With false the last name need not exist, but the directories before it must, as the "etc" case
  // below shows.
  EXPECT_EQ(HostPath("..\\..\\..\\..\\passwd", false).value_or("?"),
            (drive.root() / "passwd").string());
  EXPECT_FALSE(HostPath("..\\..\\..\\..\\etc\\passwd", false)) << "no etc below the root";
  EXPECT_EQ(LastError(), kErrPathNotFound);
  int h = Open("..\\..\\TOP.TXT", kRead, Share::kDenyNone);
  ASSERT_GE(h, 0);
  Close(h);
}

TEST(Paths, MissingFileAndMissingWayGiveTwoAndThree) {
  TempDrive drive;
  drive.WriteHostFile("data/a.dat", "");
  struct Case {
    const char* path;
    int error;
  } cases[] = {
      {"C:\\DATA\\B.DAT", kErrFileNotFound},
      {"C:\\NODIR\\A.DAT", kErrPathNotFound},
      {"C:\\DATA\\A.DAT\\B", kErrPathNotFound},  // a file on the way
      {"Q:\\A.DAT", kErrPathNotFound},           // unmapped drive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Several cases in a row expect the same code, so a leftover one could hide a call that sets
    // none.
    SetLastError(0);
    EXPECT_EQ(Open(c.path, kRead, Share::kDenyNone), -1);
    EXPECT_EQ(LastError(), c.error);
  }
}

TEST(Paths, NewNamesAreCreatedInLowerCase) {
  TempDrive drive;
  // The capital letter shows the difference: a directory that exists keeps its spelling, while
  // only the new name is put in lower case.
  std::filesystem::create_directories(drive.root() / "Data");
  int h = Open("C:\\DATA\\NEWFILE.TXT", kReadWrite | kCreate, Share::kDenyNone);
  ASSERT_GE(h, 0);
  EXPECT_EQ(Write(h, "hello", 5), 5);
  Close(h);
  EXPECT_EQ(drive.ReadHostFile("Data/newfile.txt"), "hello") << "the existing directory keeps its case";
  // TrueName answers with the spelling found on the host, after a capital drive letter.
  EXPECT_EQ(TrueName("c:data\\NewFile.txt").value_or("?"), "C:\\Data\\newfile.txt");
  int m = Open("C:\\DATA\\MSG.", kReadWrite | kCreate, Share::kDenyNone);
  ASSERT_GE(m, 0);
  Close(m);
  EXPECT_TRUE(std::filesystem::exists(drive.root() / "Data/msg")) << "a trailing dot names no extension";
  EXPECT_EQ(HostPath("DATA\\MSG", true).value_or("?"), (drive.root() / "Data/msg").string());
}

TEST(Paths, DrivesAndCurrentDirectories) {
  std::string qRoot = (std::filesystem::temp_directory_path() / "dosfs-q-XXXXXX").string();
  ASSERT_NE(mkdtemp(qRoot.data()), nullptr);
  std::filesystem::create_directories(std::filesystem::path(qRoot) / "sub/deeper");
  {
    TempDrive drive(";q=" + qRoot);
    // Drives count from 1 for A:, so 17 is Q:, 4 is D: and 3 is C:.
    EXPECT_TRUE(IsDriveMapped(17));
    EXPECT_FALSE(IsDriveMapped(4));
    EXPECT_EQ(CurrentDrive(), 3);
    // Each drive has its own current directory, so this sets Q:'s while C: remains the current
    // drive.
    ASSERT_TRUE(ChangeDirectory("Q:\\SUB\\DEEPER"));
    EXPECT_EQ(CurrentDrive(), 3) << "chdir does not change the drive";
    EXPECT_EQ(CurrentDirectory(17).value_or("?"), "sub\\deeper");
    // Drive 0 means the current one, here still C: at its root.
    EXPECT_EQ(CurrentDirectory(0).value_or("?"), "");
    // No backslash follows the colon, so the name starts from Q:'s current directory even though
    // C: is current.
    EXPECT_EQ(HostPath("Q:X.TXT").value_or("?"), qRoot + "/sub/deeper/x.txt");
    EXPECT_FALSE(SetCurrentDrive(4));
    EXPECT_EQ(LastError(), kErrInvalidDrive);
    ASSERT_TRUE(SetCurrentDrive(17));
    // The path names no drive, so it now starts on Q: in sub\deeper, and ".." leads to sub.
    EXPECT_EQ(HostPath("..\\Y.TXT").value_or("?"), qRoot + "/sub/y.txt");
    EXPECT_FALSE(CurrentDirectory(4));
    EXPECT_FALSE(ChangeDirectory("Q:\\NONE"));
    EXPECT_EQ(LastError(), kErrPathNotFound);
  }
  std::filesystem::remove_all(qRoot);
}

TEST(Paths, WithoutDrivesCIsTheHostRootAtTheCurrentDirectory) {
  unsetenv("QL_DRIVES");
  ReloadEnvironment();
  EXPECT_EQ(CurrentDrive(), 3);
  std::string cwd = std::filesystem::current_path().string();
  // CurrentDirectory gives no leading backslash, so one is added before comparing with the host's
  // path.
  EXPECT_EQ("\\" + CurrentDirectory(3).value_or("?"),
            [&] { std::string s = cwd; for (char& c : s) if (c == '/') c = '\\'; return s; }());
  EXPECT_EQ(HostPath("C:\\").value_or("?"), "/");
}

// The way back from the host: the deepest drive names a path, in the code page's bytes.
TEST(Paths, HostPathsGetTheDosNameOfTheDeepestDrive) {
  TempDrive drive;
  const std::string root = std::filesystem::canonical(drive.root()).string();
  // The three drives nest: P: is the host root, C: lies below it and Q: inside C:. A host path can
  // fit all three, and the longest mapping has to win.
  setenv("QL_DRIVES", ("C=" + root + ";Q=" + root + "/data;P=/").c_str(), 1);
  ReloadEnvironment();
  // The UTF-8 bytes C3 9C are a capital U with umlaut, which is 9A in code page 437. The literals
  // are split because the "b" after the escape would be read as another hex digit.
  EXPECT_EQ(DosPathOfHostPath(root + "/data/Sub/\xC3\x9C" "ber.txt").value_or("?"), "Q:\\Sub\\\x9A" "ber.txt");
  EXPECT_EQ(DosPathOfHostPath(root + "/top").value_or("?"), "C:\\top");
  EXPECT_EQ(DosPathOfHostPath(root + "/data").value_or("?"), "Q:\\");
  // "datax" begins with the same letters as Q:'s directory but does not lie in it, so a mapping
  // must end at a whole path component.
  EXPECT_EQ(DosPathOfHostPath(root + "/datax").value_or("?"), "C:\\datax");
  EXPECT_FALSE(DosPathOfHostPath(root + "/\xE2\x82\xAC.txt")) << "no euro sign in 437";
  EXPECT_FALSE(DosPathOfHostPath("relative/name"));
  // The running program lies under P: (the host root) and nowhere deeper.
  std::string expected = "P:" + std::filesystem::canonical("/proc/self/exe").string();
  // The host path starts with a slash, so after the exchange the text begins with "P:\".
  for (char& c : expected) if (c == '/') c = '\\';
  EXPECT_EQ(ProgramPath().value_or("?"), expected);
  // With P: gone, no drive covers the program's own file, so there is no DOS name to give.
  setenv("QL_DRIVES", ("C=" + root).c_str(), 1);
  ReloadEnvironment();
  EXPECT_FALSE(ProgramPath()) << "outside every drive";
}

}  // namespace
}  // namespace ql::dosfs
