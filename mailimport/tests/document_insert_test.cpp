// New documents: profiles from screen defaults, the insert with its file and its undo, and
// compound groups.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/dates.h"
#include "core/record_fields.h"
#include "dos/api.h"
#include "mailimport/document_insert.h"
#include "mailimport/tests/import_fixture.h"
#include "mailutil/dataset_records.h"
#include "mailutil/result_codes.h"
#include "platform/clock/clock.h"

namespace ql::mailimport::testing {
namespace {

using mailutil::kResultFail;
using mailutil::kResultOk;
using mailutil::kResultWarning;
using Profile = std::vector<std::uint8_t>;

// Calls the insert functions directly in the test's own process, so it needs the dataset open in
// the current session and a fixed date to compare with.
class DocumentInsert : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    clock::Freeze(794534400);  // 7 March 1995, noon UTC
    OpenImportDataset();
  }
  // Without the thaw the frozen date would last into the next test that runs in this process.
  void TearDown() override {
    ImportTest::TearDown();
    clock::Thaw();
  }
  // A profile ready to insert but still without a document number, which InsertDocument then
  // draws. MEMO and MAIL are the indexed type and application, and MAIL also gives the file its
  // TXT extension. JOE has a screen, so kResultOk is expected here and not the warning.
  static Profile NewProfile(const std::string& name) {
    Profile profile(kProfileSize, 0);
    EXPECT_EQ(InitProfile(profile, {}, "JOE", kInitWithoutNumber, nullptr), kResultOk);
    core::PutFieldText(profile, 5, "MEMO");
    core::PutFieldText(profile, 6, "MAIL");
    core::PutFieldText(profile, 9, name);
    return profile;
  }
  static bool IsStored(std::uint32_t document) {
    Profile profile(kProfileSize, 0);
    return mailutil::ReadProfile(document, profile, nullptr) == kResultOk;
  }
  // Reads the stored record again, because CompoundDocuments is given only numbers and leaves the
  // caller's profile buffers as they were.
  static std::uint32_t GroupOf(std::uint32_t document) {
    Profile profile(kProfileSize, 0);
    mailutil::ReadProfile(document, profile, nullptr);
    return core::GetFieldNumber(profile, 40);
  }
};

// Covers three creators: JOE with a screen, ANN whose screen record is missing, and NOBODY who is
// no user. The last two give a warning but still a usable profile, with the creator stored as
// given. "joe" is stored as "JOE".
TEST_F(DocumentInsert, AProfileStartsFromTheCreatorsScreenOrClearedWithAWarning) {
  struct Case {
    const char* creator;
    int result;
    const char* custom1;
    const char* stored;
  } cases[] = {{"joe", kResultOk, "DEFLT", "JOE"}, {"ANN", kResultWarning, "", "ANN"},
               {"NOBODY", kResultWarning, "", "NOBODY"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.creator);
    // Filled with 0xFF so that an expected zero or empty field proves that InitProfile cleared it.
    Profile profile(kProfileSize, 0xFF);
    EXPECT_EQ(InitProfile(profile, {}, c.creator, 0, nullptr), c.result);
    EXPECT_EQ(core::GetFieldText(profile, 10), c.custom1);
    EXPECT_EQ(core::GetFieldText(profile, 27), c.stored);
    EXPECT_EQ(core::GetFieldNumber(profile, 26), core::PackDate(1995, 3, 7));
    EXPECT_EQ(core::GetFieldText(profile, 4), "PUBLIC");
    EXPECT_EQ(core::GetFieldText(profile, 30), "N");
    EXPECT_EQ(core::GetFieldText(profile, 31), "I");
    EXPECT_EQ(core::GetFieldText(profile, 39), "DOS");
    EXPECT_EQ(core::GetFieldText(profile, 41), "DATA1");
    EXPECT_EQ(core::GetFieldNumber(profile, 38), 1u);
    // Flags 0 draw a number at once, unlike the kInitWithoutNumber of NewProfile.
    EXPECT_NE(core::GetFieldNumber(profile, 1), 0u) << "a new number";
    EXPECT_EQ(core::GetFieldNumber(profile, 42), core::GetFieldNumber(profile, 1));
    EXPECT_EQ(core::GetFieldNumber(profile, 43), 0u) << "the rest is cleared";
  }
}

TEST_F(DocumentInsert, TheFileGoesWhereTheTemplatesSayAndAnExternalDocumentHasNone) {
  WriteFile("source.txt", "text of the document\r\n");
  Profile internal = NewProfile("internal");
  ASSERT_EQ(InsertDocument(internal, "Q:\\SOURCE.TXT", {}, 0, nullptr), kResultOk);
  // The first number of a new dataset is 1. The template %N#8 pads it to eight digits and the
  // application adds TXT, which gives 00000001.TXT in Q:\DOCS.
  EXPECT_EQ(core::GetFieldNumber(internal, 1), 1u);
  EXPECT_EQ(ReadFile("docs/00000001.txt"), "text of the document\r\n");
  EXPECT_NE(core::GetFieldNumber(internal, 34), 0u) << "queued for indexing";

  Profile external = NewProfile("external");
  core::PutFieldText(external, 31, "E");
  // The number is set by hand, so the insert must use 40 and not draw the next one.
  core::PutFieldNumber(external, 1, 40);
  ASSERT_EQ(InsertDocument(external, "Q:\\SOURCE.TXT", {}, 0, nullptr), kResultOk);
  EXPECT_TRUE(IsStored(40)) << "a number it has is kept";
  // A source was named for the External document too, yet the only file is still the first
  // document's.
  EXPECT_EQ(DocumentFiles(), std::vector<std::string>{"00000001.txt"});
  EXPECT_EQ(core::GetFieldText(external, 7), "") << "no path is built";
}

// The numbers run through the whole test: "first" takes 1, "missing" uses up 2 although its insert
// fails, and so "blocked" draws 3. Another insert added before the last part would move the file
// name that part relies on.
TEST_F(DocumentInsert, NothingStaysOfAnInsertThatFails) {
  WriteFile("source.txt", "text\r\n");
  Profile first = NewProfile("first");
  ASSERT_EQ(InsertDocument(first, "Q:\\SOURCE.TXT", {}, 0, nullptr), kResultOk);

  // The add fails (the number is taken) after the copy: the copy goes again.
  Profile duplicate = NewProfile("duplicate");
  core::PutFieldNumber(duplicate, 1, 1);
  core::PutFieldText(duplicate, 7, "Q:\\DOCS\\");
  core::PutFieldText(duplicate, 8, "OTHER.TXT");
  // kInsertKeepPath holds on to the path in fields 7 and 8. With a path from the templates the
  // copy would meet 00000001.TXT, already there, and the insert would fail before it reached the
  // add.
  EXPECT_EQ(InsertDocument(duplicate, "Q:\\SOURCE.TXT", {}, kInsertKeepPath, nullptr), kResultFail);
  EXPECT_FALSE(std::filesystem::exists(HostPath("docs/other.txt")));

  // The copy fails: no profile.
  Profile missing = NewProfile("missing");
  EXPECT_EQ(InsertDocument(missing, "Q:\\GONE.TXT", {}, 0, nullptr), kResultFail);
  EXPECT_FALSE(IsStored(core::GetFieldNumber(missing, 1)));

  // Another document's file lies where this one's would go: it is not overwritten.
  WriteFile("docs/00000003.txt", "someone else's\r\n");
  Profile blocked = NewProfile("blocked");
  EXPECT_EQ(InsertDocument(blocked, "Q:\\SOURCE.TXT", {}, 0, nullptr), kResultFail);
  EXPECT_FALSE(IsStored(3));
  EXPECT_EQ(ReadFile("docs/00000003.txt"), "someone else's\r\n");
}

// A group number in field 40 wins over none: 7 with 0 gives 7, and 0 with 9 gives 9. Two different
// groups, 7 and 9, are not merged. With no group on either side the flag decides between the first
// document's number and a new one.
TEST_F(DocumentInsert, CompoundingJoinsOrMakesAGroupAndLeavesTwoGroupsAlone) {
  struct Case {
    std::uint32_t firstGroup, secondGroup;
    unsigned flags;
    int result;
    bool bothInFirstsGroup;
    std::uint32_t group;  // 0: a new number
  } cases[] = {
      {0, 0, kCompoundUnderFirst, kResultOk, true, 0},
      {7, 0, 0, kResultOk, true, 7},
      {0, 9, 0, kResultOk, true, 9},
      {7, 9, 0, kResultWarning, false, 0},
      {0, 0, 0, kResultOk, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.firstGroup) + "/" + std::to_string(c.secondGroup));
    Profile first = NewProfile("first"), second = NewProfile("second");
    core::PutFieldNumber(first, 40, c.firstGroup);
    core::PutFieldNumber(second, 40, c.secondGroup);
    // No source file is named, as compounding needs only the two records.
    ASSERT_EQ(InsertDocument(first, {}, {}, 0, nullptr), kResultOk);
    ASSERT_EQ(InsertDocument(second, {}, {}, 0, nullptr), kResultOk);
    const std::uint32_t one = core::GetFieldNumber(first, 1), two = core::GetFieldNumber(second, 1);
    EXPECT_EQ(CompoundDocuments(one, two, c.flags, nullptr), c.result);
    // The warning case: both documents must keep the group they came with.
    if (!c.bothInFirstsGroup) {
      EXPECT_EQ(GroupOf(one), c.firstGroup);
      EXPECT_EQ(GroupOf(two), c.secondGroup);
      continue;
    }
    EXPECT_EQ(GroupOf(one), GroupOf(two));
    if (c.group != 0) {
      EXPECT_EQ(GroupOf(one), c.group);
    } else if (c.flags == kCompoundUnderFirst) {
      EXPECT_EQ(GroupOf(one), one);
    } else {
      // The group's number is drawn after both documents have theirs, so it has to be higher than
      // the second one's.
      EXPECT_GT(GroupOf(one), two) << "a number of its own";
    }
  }
  // The loop has stored document 1 but nowhere near 999 documents, so only the second number is
  // unknown.
  EXPECT_EQ(CompoundDocuments(1, 999, 0, nullptr), kResultFail);
}

}  // namespace
}  // namespace ql::mailimport::testing
