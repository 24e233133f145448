// The fields of a window: pictures they make, layouts, exit keys, row stepping, the value as
// text, and the numbered tables of the profile screen and the commands.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/command_tables.h"
#include "core/data_dictionary.h"
#include "core/fatal_error.h"
#include "core/static_tables.h"
#include "winclient/field_list.h"
#include "winclient/screen_record.h"
#include "winclient/tests/client_test_support.h"
#include "winclient/text_window.h"

namespace {

using namespace ql;
using namespace ql::winclient;

using Fields = ql::winclient::testing::ClientTest;

// The pictures are copied into strings in list order, so a result stays usable after FreeFields
// has emptied the window. Every node needs a picture, because a std::string cannot be built from a
// null pointer.
std::vector<std::string> Pictures(const TextWindow& w) {
  std::vector<std::string> out;
  for (const FieldNode* n = w.fieldHead; n != nullptr; n = n->next) out.push_back(n->picture);
  return out;
}

TEST_F(Fields, ALayoutTakesDictionaryFieldsAndItsOwnFields) {
  TextWindow w;
  const LocalField local[] = {{'N', 20, 4}, {'a', 40, 6}};
  // The fourth value picks the source of the field: 3 is a dictionary number, while a negative one
  // counts into the local array from one, so -2 is local[1] and -1 is local[0]. The entry of zeros
  // ends the table.
  const LayoutEntry layout[] = {
      {1, 2, 0x10, 3, 7, nullptr},    // author: 'A', 9 bytes at 6
      {1, 3, 0, -2, 0, nullptr},      // the second local field
      {1, 4, 0, -1, 0, "__-__"},      // a picture of its own
      {0, 0, 0, 0, 0, nullptr},
  };
  FormatLayoutFields(&w, layout, local);
  // A picture has one place fewer than the field has bytes: 9 bytes give eight places and the
  // local field's 6 give five. The third entry's own picture is taken as it is.
  ASSERT_EQ(Pictures(w), (std::vector<std::string>{"________", "_____", "__-__"}));
  const FieldNode* author = w.fieldHead;
  EXPECT_EQ(author->type, 'A');
  EXPECT_EQ(author->recordOffset, 6);
  EXPECT_EQ(author->flags, 0x10);
  EXPECT_EQ(author->handlerId, 7);
  EXPECT_EQ(author->next->recordOffset, 40);
  EXPECT_EQ(w.fieldTail->type, 'N');
  EXPECT_EQ(w.fieldTail->previous, author->next);
  FreeFields(&w);
  EXPECT_EQ(w.fieldHead, nullptr);

  // -3 would be local[2], one past the two entries, so the call has to throw instead of reading
  // beyond the array.
  const LayoutEntry beyond[] = {{1, 1, 0, -3, 0, nullptr}, {0, 0, 0, 0, 0, nullptr}};
  EXPECT_THROW(FormatLayoutFields(&w, beyond, local), core::FatalUnwind);
}

TEST_F(Fields, FieldsWithoutAPictureMakeOneByType) {
  TextWindow w;
  // The three fields have the same length of 4 and differ in type alone. The length shows just in
  // the 'n' picture, with three places.
  AddField(&w, 0, 0, nullptr, 0, 4, 'C', 0, -1, 0);
  AddField(&w, 0, 0, nullptr, 0, 4, 'N', 0, -1, 0);
  AddField(&w, 0, 0, nullptr, 0, 4, 'n', 0, -1, 0);
  EXPECT_EQ(Pictures(w), (std::vector<std::string>{"_,___.__", "_________", "___"}))
      << "the amount picture's last eight characters; nine places for 'N'";
  FreeFields(&w);
}

TEST_F(Fields, ExitKeysCanBeAddedAndTakenOut) {
  // The second argument says what to do with the key: 0 asks, 1 adds and 2 takes out. 27 is an
  // exit key without being added.
  EXPECT_EQ(TestExitKey(27, 0), 1);
  EXPECT_EQ(TestExitKey(128, 0), 0);
  EXPECT_EQ(TestExitKey(128, 1), 1);
  EXPECT_EQ(TestExitKey(128, 0), 1);
  TestExitKey(128, 2);
  EXPECT_EQ(TestExitKey(128, 0), 0);
  // These four fill what is left of the slots, so the next key is refused with 0 and replaces none
  // of them.
  for (int key = 200; key < 204; ++key) EXPECT_EQ(TestExitKey(key, 1), 1);
  EXPECT_EQ(TestExitKey(210, 1), 0) << "thirteen slots are all in use";
}

TEST_F(Fields, LeftAndRightStepThroughTheRowsInRange) {
  TextWindow w;
  w.height = 7;
  w.firstDataRow = 1;
  w.linesPerRecord = 1;
  w.currentRow = 5;
  // The last two arguments are the lowest and highest row allowed. The answer 0 means the key was
  // used up by the step.
  EXPECT_EQ(StepListColumn(&w, 147, 1, 5), 0);
  EXPECT_EQ(w.currentRow, 1) << "Right from the last row wraps to the first";
  // The highlight stands on row 1, below the range 2 to 3, so Left has to wrap round the end and
  // lands on 3, the highest row allowed.
  EXPECT_EQ(StepListColumn(&w, 144, 2, 3), 0);
  EXPECT_EQ(w.currentRow, 3) << "rows out of range are skipped";
  w.listFlags = kListNoColumnWrap;
  // From row 3 the next row would be in range, yet 147 comes back unchanged: the flag stops the
  // stepping itself, not just the wrap at the end.
  EXPECT_EQ(StepListColumn(&w, 147, 1, 5), 147);
}

TEST_F(Fields, AFieldsValueComesFromTheCurrentRow) {
  TextWindow w;
  std::vector<std::uint8_t> rows(2 * 16, 0);
  // Rows count from one, so row 2 starts 16 bytes in, and the field's own offset of 2 is added to
  // that.
  std::memcpy(rows.data() + 16 + 2, "HELLO", 5);
  // The low byte comes first: 0x39 and 0x30 make 0x3039, which is 12345.
  rows[16 + 10] = 0x39;
  rows[16 + 11] = 0x30;
  w.rows = rows.data();
  w.recordLength = 16;
  w.currentRow = 2;
  FieldNode text;
  text.fieldId = 3;
  text.type = 'A';
  text.recordOffset = 2;
  text.length = 4;
  FieldNode number;
  number.fieldId = 46;
  number.type = 'n';
  number.recordOffset = 10;
  number.length = 2;
  char out[32];
  GetFieldText(&w, &text, out, sizeof out);
  EXPECT_STREQ(out, "HEL") << "a text field holds at most length - 1 characters";
  GetFieldText(&w, &number, out, sizeof out);
  EXPECT_STREQ(out, "12345");
  // The copy keeps the offset and length of the text field, so "HEL" would come out again if the
  // field number were not looked at.
  FieldNode local = text;
  local.fieldId = -1;
  GetFieldText(&w, &local, out, sizeof out);
  EXPECT_STREQ(out, "") << "a field of the screen's own has no stored value";
}

TEST_F(Fields, TheProfileItemMapAndTheCommandTablesAreNumbered) {
  EXPECT_EQ(EntryToItem(0), 1);
  // Item 2 has no entry, so from here entries lag two behind their items, and by entry 37 three
  // behind. The two negative answers, -1 and -2, must stay distinct.
  EXPECT_EQ(EntryToItem(1), 3);
  EXPECT_EQ(EntryToItem(32), 34);
  EXPECT_EQ(EntryToItem(37), 40);
  EXPECT_EQ(EntryToItem(38), -1);
  EXPECT_EQ(EntryToItem(41), -2);
  EXPECT_EQ(ItemToEntry(43), 39);
  EXPECT_EQ(ItemToEntry(2), -1);
  for (int n : {23, 46, 47, 49}) EXPECT_NE(core::GetStaticTable(n), nullptr) << n;
  int count = 0;
  // The row comes back as a pointer into the table with its length in count, so a caller has to
  // stop at count.
  const std::int16_t* row = core::CommandRowOf(core::StateCommandTable(), 45, &count);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(std::vector<std::int16_t>(row, row + count), (std::vector<std::int16_t>{145, 149, 150, 151, 152, 153}));
  EXPECT_EQ(core::CommandRowOf(core::DocumentCommandTable(), 99, &count), nullptr);
}

}  // namespace
