/*
 * Checks the index keys that BuildKey makes from a record, byte by byte. The tests use zeroed
 * records of the table's full length with a few fields set, and the fixture's Key helper cuts the
 * fixed-size key buffer down to the length BuildKey returns. Keys also depend on shared state: the
 * selected collation, the custom field types, the control record and the localised words. TearDown
 * resets the first three after a test, while the words are held by scoped objects.
 */
#include "core/key_builder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/collation.h"
#include "core/collation_tables.h"
#include "core/custom_field_types.h"
#include "core/data_dictionary.h"
#include "core/request_state.h"
#include "core/record_fields.h"
#include "core/tests/english_words.h"

namespace ql::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

class KeyBuilderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SelectCollation(0);
    ResetCustomFieldTypes();
    CurrentRequestState().controlRecord.fill(0);
  }
  static Bytes Record(int t) { return Bytes(RecordLength(t), 0); }
  static Bytes Key(int t, int k, const Bytes& record) {
    std::array<std::uint8_t, kKeyBufferSize> key{};
    int n = BuildKey(t, k, key, record);
    EXPECT_GE(n, 0);
    // A refused build returns -1; the max turns that into an empty key, so the failed expectation
    // is reported without forming a reversed range.
    return Bytes(key.begin(), key.begin() + std::max(n, 0));
  }
  testing::ScopedWords words_;
};

TEST_F(KeyBuilderTest, NumbersHighByteFirst) {
  Bytes rec = Record(kProfiles);
  PutFieldNumber(rec, 1, 258);
  PutFieldNumber(rec, 40, 0x0A0B0C0D);
  // 258 is 0x0102. With the high byte first, comparing keys byte by byte gives the same order as
  // comparing the numbers.
  EXPECT_EQ(Key(kProfiles, 1, rec), (Bytes{0x00, 0x00, 0x01, 0x02}));
  EXPECT_EQ(Key(kProfiles, 2, rec), (Bytes{0x0A, 0x0B, 0x0C, 0x0D}));
  Bytes ver = Record(kVersions);
  PutFieldNumber(ver, 258, 7);
  PutFieldNumber(ver, 259, 0x0102);
  EXPECT_EQ(Key(kVersions, 1, ver), (Bytes{0, 0, 0, 7, 0x01, 0x02}));
}

TEST_F(KeyBuilderTest, TextIsUpperCasedAndCutToTwelve) {
  Bytes rec = Record(kUsers);
  PutFieldText(rec, 55, "smith");
  PutFieldText(rec, 56, "Jane Doe-Ray\xE9z");  // 14 characters
  Bytes name = Key(kUsers, 2, rec);
  EXPECT_EQ(name, (Bytes{'J', 'A', 'N', 'E', ' ', 'D', 'O', 'E', '-', 'R', 'A', 'Y'}));
  Bytes id = Key(kUsers, 1, rec);
  EXPECT_EQ(id, (Bytes{'S', 'M', 'I', 'T', 'H', 0, 0, 0, 0}));
  // A code sorts before every longer code that begins with it.
  PutFieldText(rec, 55, "smithson");
  // The padding decides it: the sixth byte is 0 in SMITH and 'S' in SMITHSON.
  EXPECT_LT(id, Key(kUsers, 1, rec));
}

TEST_F(KeyBuilderTest, CustomKeysFollowTheCustomFieldTypes) {
  auto& control = CurrentRequestState().controlRecord;
  control.fill(0);
  control[151 + 3] = 'N';  // custom field 3: a number, linked to field 4
  control[168 + 3] = 4;
  control[151 + 4] = 'N';
  control[151 + 5] = 'T';  // custom field 5: text, not linked

  Bytes rec = Record(kCustom);
  rec[139] = 3;
  SetLookupValueTypes(3);
  PutFieldNumber(rec, 109, 0x11223344);
  PutFieldNumber(rec, 111, 0x55667788);
  Bytes key = Key(kCustom, 1, rec);
  // The linked value from field 111 comes before field 109's own value, so entries with the same
  // link sort together. Both are four-byte numbers here, and zeros fill the rest: 1 + 4 + 4 = 9,
  // padded to 23.
  Bytes expected{3, 0x55, 0x66, 0x77, 0x88, 0x11, 0x22, 0x33, 0x44};
  expected.resize(23, 0);
  EXPECT_EQ(key, expected);

  Bytes text = Record(kCustom);
  text[139] = 5;
  std::memcpy(text.data(), "abc", 3);
  std::memcpy(text.data() + 11, "Described at length", 19);
  std::memcpy(text.data() + 62, "x", 1);
  Bytes key2 = Key(kCustom, 2, text);
  ASSERT_EQ(key2.size(), 24u);
  EXPECT_EQ(key2[0], 5);
  EXPECT_EQ(key2[1], 'X');  // the unlinked linked value is text of 11 bytes
  EXPECT_EQ(key2[12], 'D');
  EXPECT_EQ(key2[23], 'T');  // "DESCRIBED AT": cut to 12
  Bytes key3 = Key(kCustom, 3, text);
  EXPECT_EQ(key3.size(), 23u);
  EXPECT_EQ(key3[1], 'A');
  EXPECT_EQ(key3[12], 'X');
}

TEST_F(KeyBuilderTest, WordsKeyCollatesOnlyTheWord) {
  SelectCollation(1);
  Bytes rec = Record(kWords);
  PutFieldText(rec, 207, "abc%12");
  Bytes key = Key(kWords, 1, rec);
  ASSERT_EQ(key.size(), 21u);
  // Letters are upper-cased first and then mapped through the collation table; from the % on, the
  // bytes stay as they are.
  EXPECT_EQ(key[0], kCollation1['A']);
  EXPECT_EQ(key[2], kCollation1['C']);
  EXPECT_EQ(key[3], '%');
  EXPECT_EQ(key[4], '1');
  EXPECT_EQ(key[5], '2');
  EXPECT_EQ(key[6], 0);
}

TEST_F(KeyBuilderTest, LocalisedWordsAreKeyedByTheirStoredForm) {
  // The literal is split because F is a hex digit and would otherwise be read as part of the
  // escape.
  testing::ScopedWords german({{3702, "EXTERN"}, {3647, "\xD6" "FFENTL"}, {3650, "Alle"}});
  Bytes app = Record(kApplicat);
  PutFieldText(app, 87, "Extern");
  EXPECT_EQ(Key(kApplicat, 1, app), (Bytes{'E', 'X', 'T', 'E', 'R', 'N', 'A', 'L', 0}));
  Bytes sec = Record(kSecurity);
  PutFieldText(sec, 121, "\xD6" "FFENTL");
  EXPECT_EQ(Key(kSecurity, 1, sec), (Bytes{'P', 'U', 'B', 'L', 'I', 'C', 0, 0, 0}));
  Bytes grp = Record(kDsGroups);
  PutFieldText(grp, 268, "Alle");  // the display form holds the word as the strings spell it
  EXPECT_EQ(Key(kDsGroups, 1, grp), (Bytes{'A', 'L', 'L', 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(KeyBuilderTest, RefusesWhatItCannotBuild) {
  Bytes rec = Record(kProfiles);
  std::array<std::uint8_t, kKeyBufferSize> key{};
  EXPECT_EQ(BuildKey(kComment, 1, key, Record(kComment)), -1);
  EXPECT_EQ(BuildKey(kProfiles, 3, key, rec), -1);
  EXPECT_EQ(BuildKey(24, 1, key, rec), -1);
  EXPECT_EQ(BuildKey(kProfiles, 1, key, Bytes(10, 0)), -1);
  // Key 1 of this table takes four bytes, so a three-byte buffer is refused rather than given a
  // shortened key.
  std::array<std::uint8_t, 3> small{};
  EXPECT_EQ(BuildKey(kProfiles, 1, small, rec), -1);
  // An all-zero record is still valid input, and its key has the full declared length.
  for (int t = 0; t < kTableCount; ++t)
    for (int k = 1; k <= KeyCount(t); ++k)
      EXPECT_EQ(BuildKey(t, k, key, Bytes(RecordLength(t), 0)), KeyLength(t, k)) << t << k;
}

}  // namespace
}  // namespace ql::core
