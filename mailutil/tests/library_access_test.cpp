// Strings, localised words, users and profiles read through the library.
#include <gtest/gtest.h>

#include <vector>

#include "core/data_dictionary.h"
#include "mailutil/dataset_records.h"
#include "mailutil/library_text.h"
#include "mailutil/result_codes.h"
#include "mailutil/stream.h"
#include "mailutil/tests/mailutil_fixture.h"

namespace ql::mailutil::testing {
namespace {

using LibraryAccess = MailutilTest;

// Reads strings, user rights and profiles from a dataset that each test has to open first. Missing
// users and profiles are answered by a return value, with a message if a log is given, while a
// string that cannot be had ends the run unless the caller allows a default.
TEST_F(LibraryAccess, StringsCompareByTheirFirstCharactersOrWhole) {
  OpenDataDataset();
  // The length counts room for a terminator, so 5 yields four characters of "Checked out".
  EXPECT_EQ(GetUtilityString(3662, 0, 5, "", nullptr), "Chec");
  EXPECT_EQ(GetUtilityString(3999, kStringOrDefault, 0, "fallback", nullptr), "fallback");
  // Length 0 compares whole strings, so "Checked" fails. Otherwise that many characters must
  // agree: "C" with 1 matches, but "Ch" with 3 fails because "Che" is needed.
  struct Case {
    const char* value;
    std::size_t length;
    bool matches;
  } cases[] = {{"C", 1, true}, {"C", 0, false}, {"Checked out", 0, true}, {"Checked", 0, false}, {"Ch", 3, false}};
  for (const Case& c : cases)
    EXPECT_EQ(MatchesString(3662, 0, c.value, c.length, "", nullptr), c.matches) << c.value << " " << c.length;
}

TEST_F(LibraryAccess, AStringTheLibraryCannotGiveEndsTheRunWithFive) {
  OpenDataDataset();
  auto log = Stream::Open("Q:\\STRINGS.LOG", "w");
  // A program string without a program string file.
  EXPECT_EQ(ExitCodeOf([&] { GetUtilityString(4001, 0, 0, "", log.get()); }), kExitStrings);
  log->Close();
  const std::string text = ReadFile("strings.log");
  EXPECT_EQ(text.rfind("Could not get string #4001.\r\n  Error: (-22, ", 0), 0u) << text;
  EXPECT_NE(text.find(") Invalid string id 4001\r\n"), std::string::npos) << text;
}

TEST_F(LibraryAccess, UsersAndProfiles) {
  const std::string dataPath = MakeDataset("DATA", "DATA1");
  AddWithTool("DATA", "USERS", {"55=BOSS", "61=Y"});
  AddWithTool("DATA", "USERS", {"55=CLERK", "61=N"});
  AddWithTool("DATA", "PROFILES", {"1=12", "9=Budget"});
  ASSERT_EQ(Open(dataPath), 0) << ErrorText();
  EXPECT_TRUE(IsSecurityExempt("BOSS"));
  EXPECT_FALSE(IsSecurityExempt("CLERK"));
  EXPECT_FALSE(IsSecurityExempt("NOBODY"));
  EXPECT_FALSE(IsSecurityExempt("BOSSBOSSX")) << "a longer code names no user";

  std::vector<std::uint8_t> profile(core::RecordLength(core::kProfiles), 0xEE);
  EXPECT_EQ(ReadProfile(12, profile, nullptr), kResultOk);
  auto log = Stream::Open("Q:\\PROFILE.LOG", "w");
  EXPECT_EQ(ReadProfile(13, profile, log.get()), kResultFail);
  // A failed read clears the buffer, so nothing of document 12 from the earlier read can be
  // mistaken for document 13.
  EXPECT_EQ(profile, std::vector<std::uint8_t>(profile.size(), 0));
  log->Close();
  EXPECT_EQ(ReadFile("profile.log"), "Error reading profile for document 13.\r\n  Error: (-1, -101) Record not found\r\n");
}

}  // namespace
}  // namespace ql::mailutil::testing
