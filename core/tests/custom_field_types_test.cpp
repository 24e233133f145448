#include "core/custom_field_types.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/data_dictionary.h"
#include "core/request_state.h"
#include "core/tests/english_words.h"

namespace ql::core {
namespace {

class CustomFieldTypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& control = CurrentRequestState().controlRecord;
    control.fill(0);
    const char letters[] = "TDNXT";  // custom fields 1..5: text, date, number, unknown, text
    for (int n = 1; n <= 5; ++n) control[151 + n] = static_cast<std::uint8_t>(letters[n - 1]);
    control[168 + 1] = 2;   // 1 linked to the date field 2
    control[168 + 3] = 4;   // 3 linked to the unknown field 4
    control[168 + 5] = 17;  // a link outside 1..16 counts as none
  }
  void TearDown() override {
    ResetCustomFieldTypes();
    CurrentRequestState().controlRecord.fill(0);
  }
  testing::ScopedWords words_;
};

TEST_F(CustomFieldTypesTest, ProfileCustomFields) {
  SetCustomFieldTypes();
  EXPECT_EQ(FieldType(10), 'A');
  EXPECT_EQ(FieldLength(10), 11);
  EXPECT_EQ(FieldType(11), 'D');
  EXPECT_EQ(FieldLength(11), 4);
  EXPECT_EQ(FieldType(12), 'N');
  EXPECT_EQ(FieldType(13), 'N');  // matches none of the letters: a number
  EXPECT_EQ(FieldOffset(13), 341);  // the slot never moves
  EXPECT_EQ(FieldType(25), 'N');  // no letter at all
  ResetCustomFieldTypes();
  EXPECT_EQ(FieldType(11), 'A');
  EXPECT_EQ(FieldLength(11), 11);
}

TEST_F(CustomFieldTypesTest, LookupValues) {
  SetLookupValueTypes(1);
  EXPECT_EQ(FieldType(109), 'A');
  EXPECT_EQ(FieldType(111), 'D');
  EXPECT_EQ(FieldLength(111), 4);
  SetLookupValueTypes(3);
  EXPECT_EQ(FieldType(109), 'N');
  EXPECT_EQ(FieldType(111), 'D');  // an unknown letter is a date as a CUSTOM value
  SetLookupValueTypes(2);
  EXPECT_EQ(FieldType(109), 'D');
  EXPECT_EQ(FieldType(111), 'A');  // not linked
  EXPECT_EQ(FieldLength(111), 11);
  SetLookupValueTypes(5);
  EXPECT_EQ(FieldType(111), 'A');
  SetLookupValueTypes(0);
  EXPECT_EQ(FieldType(109), 'A');
}

}  // namespace
}  // namespace ql::core
