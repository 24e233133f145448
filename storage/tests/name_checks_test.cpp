/*
 * Tables of names and paths go through the name checks, and both the result and the changed string
 * are compared. CheckFileNamePart and HasBadNameChars edit their argument in place, so the tables
 * copy each name into a fresh string first. Under DOS rules an accepted name comes back in upper
 * case, and a directory path gains a closing backslash. The last test looks up operating system
 * types by their display names.
 */
#include "storage/name_checks.h"

#include <gtest/gtest.h>

#include "storage/os_types.h"
#include "storage/tests/fake_services.h"

namespace ql::storage {
namespace {

using testing::FakeServices;

TEST(NameChecks, FileNamePartUnderDosRules) {
  FakeServices services;
  struct Case {
    const char* name;
    int expected;
    const char* after;
  } cases[] = {
      {"con.txt", kNameIsDevice, "CON.TXT"},
      {"memo.prn", kExtensionIsDevice, "MEMO.PRN"},
      {"clock$", kNameIsDevice, "CLOCK$"},
      {"COM", kNameIsDevice, "COM"},
      {"com1.txt", 0, "COM1.TXT"},
      {"abcdefghijklm", kNameTooLong, "abcdefghijklm"},  // 13 characters
      {"report.txt", 0, "REPORT.TXT"},
      {"abcdefghi", -1, "abcdefghi"},   // 9 without a dot
      {"abcdefghi.t", -1, "abcdefghi.t"},
      {"ab.text", -1, "ab.text"},
      {"my file", -1, "my file"},
      {"*.doc", -1, "*.doc"},
      {"a?", -1, "a?"},
      {"", -1, ""},
  };
  for (const Case& c : cases) {
    // Clearing the text first ties a #550 to the current name. Only -1 leaves an error text;
    // device names and kNameTooLong show in the result alone.
    services.SetLastErrorText("");
    std::string name = c.name;
    EXPECT_EQ(CheckFileNamePart(name, kDosOsType), c.expected) << c.name;
    EXPECT_EQ(name, c.after) << c.name;
    EXPECT_EQ(services.LastErrorText(), c.expected == -1 ? "#550" : "") << c.name;
  }
}

TEST(NameChecks, FileNamePartOfOtherTypes) {
  FakeServices services;
  std::string name = "Con.Report-Draft.txt";
  EXPECT_EQ(CheckFileNamePart(name, 1), 0);  // case-sensitive, no device names, long names
  EXPECT_EQ(name, "Con.Report-Draft.txt");
  name = std::string(33, 'x');
  EXPECT_EQ(CheckFileNamePart(name, 3), kNameTooLong);
  name = "mixed Name";
  EXPECT_EQ(CheckFileNamePart(name, 1), -1);
  name = "Mixed";
  EXPECT_EQ(CheckFileNamePart(name, 4), 0);  // not case-sensitive: upper-cased
  EXPECT_EQ(name, "MIXED");
  // There is no type 8, so even MIXED, accepted just above, is refused.
  EXPECT_EQ(CheckFileNamePart(name, 8), -1);
}

TEST(NameChecks, DirectoryPathsUnderDosRules) {
  struct Case {
    const char* path;
    int expected;
    const char* after;
  } cases[] = {
      {"F:\\DOCS\\2026.A", 0, "F:\\DOCS\\2026.A\\"},
      {"\\\\SRV\\DOCS\\", 0, "\\\\SRV\\DOCS\\"},
      {"C:\\..\\.\\DOCS", 0, "C:\\..\\.\\DOCS\\"},
      {"C:\\LONGNAMES1\\", -1, "C:\\LONGNAMES1\\"},
      {"C:\\A.B.C\\", -1, "C:\\A.B.C\\"},
      {"C:\\DOC.TEXT\\", -1, "C:\\DOC.TEXT\\"},
      {"C:\\MY DOCS\\", -1, "C:\\MY DOCS\\"},
      {"C:\\A;B\\", -1, "C:\\A;B\\"},
      {"C:/DOCS", -1, "C:/DOCS\\"},
      {"C:\\A[1]\\", -1, "C:\\A[1]\\"},
      {"C:\\A*B\\", -1, "C:\\A*B\\"},
      {"C:\\DOCS\\A?", -1, "C:\\DOCS\\A?\\"},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    // The backslash is added even when the path is refused: C:/DOCS gives -1 and still becomes
    // C:/DOCS\.
    EXPECT_EQ(HasBadNameChars(path), c.expected) << c.path;
    EXPECT_EQ(path, c.after) << c.path;
  }
}

TEST(NameChecks, BuiltFileNames) {
  EXPECT_EQ(CheckFileName("REPORT.DOC", kDosOsType, false, "DOC"), 0);
  // REPORTABC has nine characters, one over the DOS eight. Further down, TEXT is refused both
  // inside the name and as the separate extension, and the true flag lets the 17 characters of
  // LONGDIRECTORYNAME pass.
  EXPECT_EQ(CheckFileName("D\\REPORTABC", kDosOsType, false, ""), -1);
  EXPECT_EQ(CheckFileName("REPORT.TEXT", kDosOsType, false, ""), -1);
  EXPECT_EQ(CheckFileName("REPORT.DOC", kDosOsType, false, "TEXT"), -1);
  EXPECT_EQ(CheckFileName("LONGDIRECTORYNAME", kDosOsType, true, ""), 0);
  EXPECT_EQ(CheckFileName("report.longextension", 1, false, ""), 0);
}

TEST(OsTypes, LookupByDisplayName) {
  FakeServices services;
  services.strings[3654] = "DOS";
  services.strings[3655] = "UNIX";
  services.strings[3711] = "NFS";
  EXPECT_EQ(LookupOsType("dos"), 0);
  EXPECT_EQ(LookupOsType("Unix"), 1);
  EXPECT_EQ(LookupOsType("NFS"), 5);
  EXPECT_EQ(LookupOsType("VMS"), -1);
  // An environment of blanks counts as type 0, the number DOS has above.
  EXPECT_EQ(OsTypeOfEnvironment("    "), 0);
  EXPECT_EQ(OsTypeOfEnvironment("UNIX"), 1);
  EXPECT_EQ(OsType(1)->separator, '/');
  EXPECT_EQ(OsType(6)->separator, '\0');
  // The pointer is null here, so a caller must check it before reading the separator.
  EXPECT_EQ(OsType(8), nullptr);
}

}  // namespace
}  // namespace ql::storage
