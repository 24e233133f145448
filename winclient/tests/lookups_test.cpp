// Pick lists of fixed entries and lookup lists of a table's records, through real message
// loops; the check of a typed code against its table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/recording_hooks.h"
#include "platform/winsys/ui_script.h"
#include "platform/winsys/window.h"
#include "winclient/client_state.h"
#include "winclient/cell_metrics.h"
#include "winclient/code_fields.h"
#include "winclient/field_engine.h"
#include "winclient/field_entry.h"
#include "winclient/lookup_list.h"
#include "winclient/pick_list.h"
#include "winclient/tests/client_dataset.h"

namespace {

using namespace ql;
using namespace ql::winclient;

class Lookups : public ql::winclient::testing::ClientDatasetTest {
 protected:
  void SetUp() override {
    ClientDatasetTest::SetUp();
    OpenFrame(20);
  }
  // The texts of the static controls of the newest lookup window, as the transcript saw them.
  static std::vector<std::string> ShownTexts(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : winsys::TranscriptLines())
      if (line.rfind("text ", 0) == 0 && line.find("\"" + prefix) != std::string::npos) out.push_back(line);
    return out;
  }
  // The entries are built from the highest down, so a sorted list on the screen shows that
  // ShowPickList did the sorting. The zero before a single digit makes the order of the texts that
  // of the numbers.
  static std::vector<PickEntry> Entries(int n) {
    std::vector<PickEntry> entries;
    for (int i = n; i >= 1; --i) entries.push_back({"Entry " + std::string(i < 10 ? "0" : "") + std::to_string(i), 100 + i});
    return entries;
  }
  // Two digits keep the order of the ids the same as that of the numbers, on which the expected
  // pages depend.
  static void AddUsers(int n) {
    for (int i = 1; i <= n; ++i) {
      const std::string id = "U" + std::string(i < 10 ? "0" : "") + std::to_string(i);
      Add(core::kUsers, {{55, id}, {56, "User number " + std::to_string(i)}});
    }
  }
  // The record is empty apart from the key. LookupList starts at this key and puts the chosen
  // record into the same buffer.
  static std::vector<std::uint8_t> UserProbe(const std::string& id) {
    std::vector<std::uint8_t> record(core::RecordLength(core::kUsers), 0);
    core::PutFieldText(record, 55, id);
    return record;
  }
};

TEST_F(Lookups, APickListIsSortedShowsAtMost23RowsAndFollowsWhatIsTyped) {
  const std::vector<PickEntry> entries = Entries(30);
  // The script is loaded before the call, since the list runs its own message loop and returns
  // only when a key closes it.
  winsys::LoadUiScriptText("key Down\ntype \"2\"\ntype \"7\"\nkey Backspace\nkey Enter\n");
  // The answer is an index into the entries as passed, not into the sorted list: Entry 13 is at 17
  // here.
  const int chosen = ShowPickList(5, 1, entries, "Label", -1, "entry 1", 20);
  ASSERT_GE(chosen, 0) << winsys::testing::WinsysTest::Transcript();
  TextWindow* none = NewestTextWindow();
  EXPECT_EQ(none, nullptr) << "the list closed";
  // "entry 1" starts at Entry 10; Down gives 11; "2" and "7" make "ENTRY 127", which no entry
  // begins with: the list stands at the first after it, Entry 13; Backspace keeps the place.
  EXPECT_EQ(entries[static_cast<std::size_t>(chosen)].text, "Entry 13");
  EXPECT_TRUE(TranscriptContains("class=\"QuilsysLookupClass\"")) << "a lookup window";
  // The page of Entry 10 ends with the last entry: it shows Entry 08 to Entry 30, 23 rows.
  EXPECT_TRUE(TranscriptContains("\"ENTRY 08\""));
  EXPECT_TRUE(TranscriptContains("\"ENTRY 30\""));
  EXPECT_FALSE(TranscriptContains("\"ENTRY 07\""));

  winsys::LoadUiScriptText("key Esc\n");
  EXPECT_EQ(ShowPickList(5, 1, entries, "Label", -1, "", 20), -1);
}

TEST_F(Lookups, APickListFieldTakesTheEntryTypedAndRefusesAnUnknownOne) {
  const std::vector<PickEntry> entries = {{"Alpha", 'A'}, {"Beta", 'B'}};
  FieldNode node;
  node.fieldId = -1;
  node.type = 'A';
  node.length = 11;
  // The picture is a literal, so it must be neither written to nor freed. The node stands alone
  // and is not put into a window's list.
  node.picture = const_cast<char*>("__________");
  char value[11] = "beta";
  int code = 0;
  // Leaving the field compares without regard to case, stores the code and puts the entry's own
  // spelling back into the value.
  EXPECT_EQ(PickListField(nullptr, &node, value, kOpLeave, entries, &code), 0);
  EXPECT_EQ(code, 'B');
  EXPECT_STREQ(value, "Beta");
  std::strcpy(value, "gamma");
  // An unknown text is refused with -1 and the code stays 'B'. The format call below depends on
  // that to bring "Beta" back.
  EXPECT_EQ(PickListField(nullptr, &node, value, kOpLeave, entries, &code), -1);
  EXPECT_EQ(PickListField(nullptr, &node, value, kOpFormat, entries, &code), 0);
  EXPECT_STREQ(value, "Beta") << "the stored code shows its text";
  // Without this the 'B' from before would still decide what the field shows on entry.
  code = 0;
  EXPECT_EQ(PickListField(nullptr, &node, value, kOpEnter, entries, &code), 0);
  EXPECT_STREQ(value, "Alpha") << "no code yet: the first entry";
}

TEST_F(Lookups, ALookupListPagesThroughTheTableAndPicksARecord) {
  AddUsers(30);
  std::vector<std::uint8_t> record = UserProbe("U05");
  winsys::LoadUiScriptText("key PgDn\nkey Down\nkey Enter\n");
  // The answer 1 means a record was picked. The height of 12 takes in the two border rows, which
  // leaves ten for records.
  ASSERT_EQ(LookupList(core::kUsers, 10, 2, 12, 42, LookupLayout(13), core::StringText(kLookupTitleId), record.data(), 0, 55, 1), 1)
      << winsys::testing::WinsysTest::Transcript();
  // Ten rows from U05; PgDn shows U15 to U24 with the highlight kept on the first row; Down U16.
  EXPECT_EQ(core::GetFieldText(record, 55), "U16");
  EXPECT_EQ(core::GetFieldText(record, 56), "User number 16") << "the whole record comes back";
  EXPECT_TRUE(TranscriptContains("\"U14\"")) << "the first page ended at U14";
  EXPECT_FALSE(TranscriptContains("\"U04\"")) << "the list started at the value typed";
}

TEST_F(Lookups, DownPastTheLastRowScrollsByOneAndHomeAndEndGoToTheEnds) {
  AddUsers(30);
  std::string tenDowns;
  for (int i = 0; i < 10; ++i) tenDowns += "key Down\n";  // nine to the last row, one past it
  struct Case {
    const char* start;
    std::string script;
    const char* chosen;
  };
  const Case cases[] = {
      // U05 to U14 shown; two steps past the last row show U06 to U15, then U07 to U16.
      {"U05", tenDowns + "key Down\n", "U16"},
      {"U05", "key Up\nkey Up\nkey Down\n", "U04"},  // Up on the first row scrolls back by one
      {"U05", "key End\n", "U30"},                   // the last page, its last record current
      {"U25", "key Home\n", "U01"},
  };
  for (const Case& c : cases) {
    // Each case needs a new probe, because the call before has filled the record with the user
    // chosen there.
    std::vector<std::uint8_t> record = UserProbe(c.start);
    // In the case with two Ups, the list goes from U05 back to U04 and U03, and the Down then
    // moves to U04 on the page.
    winsys::LoadUiScriptText(c.script + "key Enter\n");
    ASSERT_EQ(LookupList(core::kUsers, 10, 2, 12, 42, LookupLayout(13), "", record.data(), 0, 55, 1), 1)
        << winsys::testing::WinsysTest::Transcript();
    EXPECT_EQ(core::GetFieldText(record, 55), c.chosen) << c.script;
  }
}

TEST_F(Lookups, AValuePastTheLastKeyShowsTheLastPageAndTypingMovesTheHighlight) {
  AddUsers(12);
  // No id is as high as ZZZ, so there is no record to start from, and the list has to fall back to
  // its end instead of showing nothing.
  std::vector<std::uint8_t> record = UserProbe("ZZZ");
  winsys::LoadUiScriptText("key Enter\n");
  ASSERT_EQ(LookupList(core::kUsers, 10, 2, 7, 42, LookupLayout(13), "", record.data(), 0, 55, 1), 1);
  EXPECT_EQ(core::GetFieldText(record, 55), "U12") << "the last record is current";

  record = UserProbe("U01");
  // What is typed adds up across the two lines to "U03". The five rows show U01 to U05, so the
  // list itself need not move.
  winsys::LoadUiScriptText("type \"U0\"\ntype \"3\"\nkey Enter\n");
  ASSERT_EQ(LookupList(core::kUsers, 10, 2, 7, 42, LookupLayout(13), "", record.data(), 0, 55, 1), 1);
  EXPECT_EQ(core::GetFieldText(record, 55), "U03") << "a key on the page moves the highlight there";

  record = UserProbe("U01");
  // "U1" is already past the page of U01 to U05, so the list is positioned anew, and the second
  // "1" narrows it to U11.
  winsys::LoadUiScriptText("type \"U1\"\ntype \"1\"\nkey Enter\n");
  ASSERT_EQ(LookupList(core::kUsers, 10, 2, 7, 42, LookupLayout(13), "", record.data(), 0, 55, 1), 1);
  EXPECT_EQ(core::GetFieldText(record, 55), "U11") << "a key beyond the page positions the list there";
}

TEST_F(Lookups, TabSwitchesToTheNamesAndAnEmptyTableShowsNoList) {
  // The ids and the names sort in opposite orders. After Tab, AMY is in the second row and Up
  // reaches ZED, whereas along the ids AMY would be the first.
  Add(core::kUsers, {{55, "ZED"}, {56, "Adam Zed"}});
  Add(core::kUsers, {{55, "AMY"}, {56, "Zoe Amy"}});
  std::vector<std::uint8_t> record = UserProbe("AMY");
  winsys::LoadUiScriptText("key Tab\nkey Up\nkey Enter\n");
  ASSERT_EQ(LookupList(core::kUsers, 10, 2, 6, 42, LookupLayout(13), core::StringText(kLookupTitleId), record.data(), 0, 55, 1), 1);
  EXPECT_EQ(core::GetFieldText(record, 55), "ZED") << "along the names, Adam Zed comes before Zoe Amy";
  EXPECT_TRUE(TranscriptContains(core::StringText(kLookupSecondIndexTitleId))) << "the caption names the index";

  // No security group was added, so there is nothing to choose. The call answers 0 without waiting
  // for a key, and no script is needed.
  std::vector<std::uint8_t> group(core::RecordLength(core::kSecurity), 0);
  EXPECT_EQ(LookupList(core::kSecurity, 10, 2, 6, 42, LookupLayout(17), "", group.data(), 0, 121, 1), 0);
  EXPECT_EQ(NewestTextWindow(), nullptr) << "no window for an empty list";
}

TEST_F(Lookups, ACodeIsCheckedAgainstItsTable) {
  AddUsers(1);
  FieldNode node;
  node.fieldId = 3;
  node.type = 'A';
  node.length = 9;
  // The message is the number of the text that must appear, and 0 means none is checked. An
  // unknown code fails under kFieldMustExist but passes under kFieldMustBeNew and
  // kFieldQuietLookup.
  struct Case {
    std::uint16_t flags;
    const char* code;
    int answer;
    int message;
  };
  const Case cases[] = {
      {kFieldMustExist, "U01", 0, 0},
      {kFieldMustExist, "NOBODY", -1, 615},
      {kFieldMustBeNew, "U01", -1, 616},
      {kFieldMustBeNew, "NOBODY", 0, 0},
      {kFieldRequired, "", -1, 614},
      {kFieldQuietLookup, "NOBODY", 0, 0},
  };
  for (const Case& c : cases) {
    node.flags = c.flags;
    char value[9] = {};
    // One byte is left out of the copy, so the last zero of the array stays and the value is ended
    // even for a code of eight characters.
    std::strncpy(value, c.code, sizeof value - 1);
    std::vector<std::uint8_t> record = UserProbe(c.code);
    // The buffer is emptied for each case, so the text of an earlier one cannot satisfy the search
    // below.
    SetMessageBuffer("");
    EXPECT_EQ(CheckCodeInTable(core::kUsers, &node, value, record.data()), c.answer) << c.code;
    if (c.message != 0) {
      EXPECT_NE(MessageBuffer().find(core::StringText(c.message)), std::string::npos) << c.code;
    }
  }
  // With no flags an unknown code is accepted. The record must then come back empty, or the caller
  // would take the probe's key for a user that exists.
  node.flags = 0;
  char value[9] = "NOBODY";
  std::vector<std::uint8_t> record = UserProbe("NOBODY");
  EXPECT_EQ(CheckCodeInTable(core::kUsers, &node, value, record.data()), 0);
  EXPECT_TRUE(IsAllZero(record.data(), static_cast<int>(record.size()))) << "a missing record is cleared";
}

TEST_F(Lookups, ALookupWindowShowsEveryRowItWasOpenedFor) {
  for (int rows : {1, 4, 23}) {
    // The two extra rows are for the border. The sizes run from a single record to 23, the most a
    // pick list shows.
    TextWindow* w = OpenTextWindow(5, 0, rows + 2, 30, kLookupList);
    winsys::RECT client;
    winsys::GetClientRect(w->window, &client);
    // The last row's text, one row high less two pixels, fits inside the border.
    EXPECT_GE(client.bottom, rows * RowsToPixels(1, w) - 2) << rows << " rows";
    CloseTextWindow(w);
  }
}

}  // namespace
