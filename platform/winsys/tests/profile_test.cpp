/*
 * These tests write small INI files into a scratch folder and read them back through the profile
 * calls, or let those calls write and compare the file byte for byte. The folder reaches the code
 * under test only through the QL_WINDIR variable, which the fixture sets before each test and
 * clears afterwards. One test also maps a drive letter onto the same folder, so that a full DOS
 * path and a bare file name can both lead there.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dosfs/dosfs.h"
#include "platform/winsys/profile.h"
#include "platform/winsys/tests/test_support.h"
#include "tools/testsupport/scratch_files.h"

namespace ql::winsys::testing {
namespace {

namespace fs = std::filesystem;

class ProfileTest : public WinsysTest {
 protected:
  void SetUp() override {
    WinsysTest::SetUp();
    // The folder is made anew for each test, so a file written by one cannot be found by the next.
    dir_ = testsupport::FreshFolder("windir");
    setenv("QL_WINDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QL_WINDIR");
    WinsysTest::TearDown();
  }
  void Put(const std::string& name, const std::string& text) {
    // Binary mode here and in Get keeps each CR LF as it stands, which the exact comparisons of
    // whole files depend on.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string Get(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST_F(ProfileTest, ReadsSectionsAndKeysWithoutRegardToCase) {
  // The file is stored in upper case and asked for in lower case, so file names must match without
  // regard to case too.
  Put("RURORERA.INI",
      "; settings\r\n[General]\r\nUseNetDLL = TRUE \r\n3.0 Keys=FALSE\r\nQuoted=\"a b \"\r\n"
      "[Other]\r\nUseNetDLL=no\r\n");
  EXPECT_EQ("TRUE", GetPrivateProfileString("general", "usenetdll", "x", "rurorera.ini"));
  EXPECT_EQ("FALSE", GetPrivateProfileString("GENERAL", "3.0 keys", "", "rurorera.ini"));
  // Quotes are dropped but the blank inside them stays, while the unquoted TRUE above loses its
  // trailing blank.
  EXPECT_EQ("a b ", GetPrivateProfileString("General", "Quoted", "", "rurorera.ini"));
  EXPECT_EQ("no", GetPrivateProfileString("other", "UseNetDLL", "", "rurorera.ini"));
  EXPECT_EQ("dflt", GetPrivateProfileString("General", "Missing", "dflt  ", "rurorera.ini"));
  char buf[6];
  EXPECT_EQ(5, GetPrivateProfileString("General", "3.0 Keys", "", buf, sizeof buf, "rurorera.ini"));
  EXPECT_STREQ("FALSE", buf);
  // A size of 4 leaves room for three characters and the terminator; the result counts only the
  // characters copied.
  EXPECT_EQ(3, GetPrivateProfileString("General", "UseNetDLL", "", buf, 4, "rurorera.ini"));
  EXPECT_STREQ("TRU", buf);
  char keys[64];
  int n = GetPrivateProfileString("general", nullptr, "", keys, sizeof keys, "rurorera.ini");
  // The 26 bytes are 10 + 9 + 7, each name with its own terminator. The literal is split because a
  // 3 straight after \0 would be read as part of the octal escape.
  EXPECT_EQ(std::string("UseNetDLL\0" "3.0 Keys\0" "Quoted\0", 26), std::string(keys, n));
  EXPECT_EQ('\0', keys[n]);
}

TEST_F(ProfileTest, MissingFileReadsAsEmptyAndIntsReadTheirLeadingNumber) {
  EXPECT_EQ("none", GetPrivateProfileString("General", "Key", "none", "absent.ini"));
  EXPECT_EQ(7, GetPrivateProfileInt("General", "Key", 7, "absent.ini"));
  Put("n.ini", "[S]\r\nA=42abc\r\nB=-3\r\nC=x1\r\n");
  EXPECT_EQ(42, GetPrivateProfileInt("s", "a", 0, "n.ini"));
  EXPECT_EQ(-3, GetPrivateProfileInt("s", "b", 0, "n.ini"));
  // A key that is present but has no leading number gives 0; the default of 9 is only for a
  // missing key, as the next line shows.
  EXPECT_EQ(0, GetPrivateProfileInt("s", "c", 9, "n.ini"));
  EXPECT_EQ(9, GetPrivateProfileInt("s", "d", 9, "n.ini"));
}

TEST_F(ProfileTest, WritesChangeOnlyTheirOwnLine) {
  const std::string original =
      "; keep me\r\n[General]\r\nA=1\r\nb = 2\r\n\r\n[AppTable]\r\nx.exe=X\r\n";
  Put("app.ini", original);
  ASSERT_TRUE(WritePrivateProfileString("GENERAL", "B", "20", "app.ini"));
  // The replaced line takes the caller's spelling of the key and loses the blanks round the equals
  // sign, but the section header keeps its own spelling.
  EXPECT_EQ("; keep me\r\n[General]\r\nA=1\r\nB=20\r\n\r\n[AppTable]\r\nx.exe=X\r\n", Get("app.ini"));
  ASSERT_TRUE(WritePrivateProfileString("general", "C", "3", "app.ini"));
  // A new key goes after the last entry of its section, ahead of the blank line that parts it from
  // the next.
  EXPECT_EQ("; keep me\r\n[General]\r\nA=1\r\nB=20\r\nC=3\r\n\r\n[AppTable]\r\nx.exe=X\r\n",
            Get("app.ini"));
  ASSERT_TRUE(WritePrivateProfileString("New", "k", "v", "app.ini"));
  EXPECT_EQ("v", GetPrivateProfileString("new", "K", "", "app.ini"));
  // A null value removes the key's line, and a null key, as in the next call, removes the section
  // with its header.
  ASSERT_TRUE(WritePrivateProfileString("General", "A", nullptr, "app.ini"));
  ASSERT_TRUE(WritePrivateProfileString("apptable", nullptr, nullptr, "app.ini"));
  EXPECT_EQ("; keep me\r\n[General]\r\nB=20\r\nC=3\r\n\r\n[New]\r\nk=v\r\n", Get("app.ini"));
}

TEST_F(ProfileTest, DosPathsGoThroughTheDriveMapping) {
  setenv("QL_DRIVES", ("C=" + dir_.string()).c_str(), 1);
  dosfs::ReloadEnvironment();
  Put("SUB.INI", "[a]\r\nb=1\r\n");
  EXPECT_EQ("1", GetPrivateProfileString("A", "B", "", "c:\\sub.ini"));
  ASSERT_TRUE(WritePrivateProfileString("a", "c", "2", "C:\\SUB.INI"));
  // The write went into the existing file, whose key b is still there.
  EXPECT_EQ("[a]\r\nb=1\r\nc=2\r\n", Get("SUB.INI"));
  unsetenv("QL_DRIVES");
  dosfs::ReloadEnvironment();
}

TEST_F(ProfileTest, NewFilesAreCreatedInTheWindowsDirectoryInLowerCase) {
  ASSERT_TRUE(WritePrivateProfileString("General", "WindowSize", "Maximized", "QLPEEK.INI"));
  EXPECT_EQ("[General]\r\nWindowSize=Maximized\r\n", Get("qlpeek.ini"));
  EXPECT_EQ("Maximized", GetPrivateProfileString("general", "windowsize", "", "QlPeek.Ini"));
  ASSERT_TRUE(WriteProfileString("windows", "device", "none"));
  EXPECT_EQ("[windows]\r\ndevice=none\r\n", Get("win.ini"));
}

}  // namespace
}  // namespace ql::winsys::testing
