// Find first / next: DOS wildcards on the 8.3 form, attributes, sorted order.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/tests/temp_drive.h"

namespace ql::dosfs {
namespace {

using testing::TempDrive;

// Checks the wildcard matcher on its own with plain strings, then the search calls that use real
// directories. The first test needs no drive. The second fills a temporary drive, and its searches
// start with FindFirst and go on with FindNext on the same FindData until one returns false.
// LastError then tells why a search gave nothing, so it is read right after the failing call.
TEST(Find, DosPatternTable) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "PROFILES.DAT", true},   {"*.*", "MSG", true},
      {"*.", "MSG", true},             {"*.", "PROFILES.DAT", false},
      {"*", "MSG", true},              {"*", "A.TXT", false},
      {"*.DAT", "profiles.dat", true}, {"*.DAT", "PROFILES.X01", false},
      {"PRO*.X0?", "PROFILES.X01", true}, {"PRO*.X0?", "PROFILES.X0", true},
      {"?.TXT", "A.TXT", true},        {"?.TXT", "AB.TXT", false},
      {"??.TXT", "A.TXT", true},       {"A*B.TXT", "AXXB.TXT", true},  // after "*" nothing counts
      {"ABCDEFGHIJ.TXT", "ABCDEFGH.TXT", true},  // a pattern is cut to 8.3 as well
      {"*.*", "LONGFILENAME.TXT", false},        // not an 8.3 name: never seen
      {"*.*", "A.B.C", false},
      {"README.", "README", true},     {"README", "README.TXT", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

TEST(Find, ListsMatchesSortedWithAttributes) {
  TempDrive drive;
  for (const char* n : {"mail/users/zed", "mail/users/abc.txt", "mail/users/Msg1", "mail/users/b.dat",
                        "mail/users/long-name.text"})
    drive.WriteHostFile(n, "12345");
  std::filesystem::create_directories(drive.root() / "mail/users/sub");
  // FindFirst may already fail, so the loop tests its result before taking a name; an empty list
  // means no match or an error.
  auto list = [](const char* pattern, std::uint8_t attrs) {
    std::vector<std::string> names;
    FindData data;
    for (bool ok = FindFirst(pattern, attrs, data); ok; ok = FindNext(data)) names.push_back(data.name);
    return names;
  };
  // The order is by byte value, so "Msg1" comes before "abc.txt" ('M' is 0x4D, 'a' is 0x61). With
  // no attributes asked, "sub" stays out.
  EXPECT_EQ(list("C:\\MAIL\\USERS\\*.*", 0), (std::vector<std::string>{"Msg1", "abc.txt", "b.dat", "zed"}));
  // Asking for directories adds them to the plain files instead of replacing them.
  EXPECT_EQ(list("\\mail\\users\\*.", kAttrDirectory), (std::vector<std::string>{"Msg1", "sub", "zed"}));
  FindData data;
  ASSERT_TRUE(FindFirst("MAIL/USERS/B.DAT", 0, data));
  EXPECT_EQ(data.name, "b.dat");
  EXPECT_EQ(data.size, 5u);
  EXPECT_EQ(data.attributes, kAttrArchive);
  // Day and month count from 1 in a DOS date, so a real date is not 0.
  EXPECT_NE(data.when.date, 0);
  EXPECT_FALSE(FindNext(data));
  EXPECT_EQ(LastError(), kErrNoMoreFiles);
  EXPECT_FALSE(FindFirst("MAIL\\USERS\\*.XYZ", 0, data));
  EXPECT_EQ(LastError(), kErrFileNotFound);
  EXPECT_FALSE(FindFirst("MAIL\\NONE\\*.*", 0, data));
  EXPECT_EQ(LastError(), kErrPathNotFound);
  ASSERT_TRUE(ChangeDirectory("MAIL\\USERS"));
  EXPECT_EQ(list("*.TXT", 0), (std::vector<std::string>{"abc.txt"}));
  EXPECT_EQ(list("C:*.DAT", 0), (std::vector<std::string>{"b.dat"}));
}

}  // namespace
}  // namespace ql::dosfs
