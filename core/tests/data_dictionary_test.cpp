/*
 * Checks the catalogue of the dataset's tables and fields, the access to fields in a raw record,
 * and the static tables of ids. Field numbers run on from one table to the next, so a number alone
 * leads to its table, type, length and offset, and the record functions need nothing else to find
 * a field. Lookups outside the catalogue answer with 0, -1, null or an empty text.
 */
#include "core/data_dictionary.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/byte_order.h"
#include "core/record_fields.h"

namespace ql::core {
namespace {

TEST(DataDictionary, TablesAndFieldsAsCatalogued) {
  EXPECT_STREQ(TableName(kWorkstation), "WORKSTATION");
  EXPECT_EQ(RecordLength(kScreen), 989);
  EXPECT_EQ(TableName(24), nullptr);
  EXPECT_EQ(RecordLength(-1), 0);
  // Checks both sides of a table border: 44 is the last field of PROFILES and 45 the first of the
  // next table. 291 is the last field of the catalogue.
  EXPECT_EQ(TableOfField(44), kProfiles);
  EXPECT_EQ(TableOfField(45), kBilling);
  EXPECT_EQ(TableOfField(291), kStore);
  EXPECT_EQ(TableOfField(292), -1);
  EXPECT_EQ(FieldOf(292).length, 0);
  FieldDef name = FieldOf(9);
  EXPECT_EQ(name.type, 'a');
  EXPECT_EQ(name.length, 71);
  EXPECT_EQ(name.offset, 237);
  auto fields = TableFields(kUsers);
  // Fields 55 to 86 inclusive make 86 - 55 + 1 = 32.
  ASSERT_EQ(fields.size(), 32u);
  EXPECT_EQ(fields.front(), 55);
  EXPECT_EQ(fields.back(), 86);
}

TEST(DataDictionary, KeysAndTheirLengths) {
  struct Row { int table; std::vector<int> lengths; };
  const std::vector<Row> rows = {
      {kProfiles, {4, 4}}, {kBilling, {8}}, {kUsers, {9, 12}}, {kCustom, {23, 24, 23}},
      {kComment, {}}, {kSecUser, {18, 18}}, {kControl, {}}, {kWords, {21}},
      {kDsGlobal, {20, 20}}, {kJobs, {2}}, {kStore, {4}}};
  for (const Row& r : rows) {
    // This has to be an ASSERT, as the key lengths compared below make sense only if the count is
    // right.
    ASSERT_EQ(KeyCount(r.table), static_cast<int>(r.lengths.size())) << TableName(r.table);
    for (std::size_t k = 0; k < r.lengths.size(); ++k)
      EXPECT_EQ(KeyLength(r.table, static_cast<int>(k + 1)), r.lengths[k]) << TableName(r.table);
    // Keys are numbered from 1, and the number after the last one has length 0.
    EXPECT_EQ(KeyLength(r.table, static_cast<int>(r.lengths.size() + 1)), 0);
  }
  auto custom2 = KeyFields(kCustom, 2);
  ASSERT_EQ(custom2.size(), 3u);
  // The fields stand in the order in which they form the key, not by number: this key begins with
  // 113 and ends with 110.
  EXPECT_EQ(custom2[0], 113);
  EXPECT_EQ(custom2[2], 110);
  EXPECT_TRUE(KeyFields(kComment, 1).empty());
}

TEST(DataDictionary, FileNamesTakeEightLetters) {
  // The file name is the table name in lower case, cut after eight letters.
  EXPECT_EQ(DataFileName(kWorkstation), "workstat.dat");
  EXPECT_EQ(IndexFileName(kProfiles, 2), "profiles.x02");
  // PROFILES has two keys, so there is no fourth index to name.
  EXPECT_EQ(IndexFileName(kProfiles, 4), "");
  EXPECT_EQ(DataFileName(24), "");
}

TEST(DataDictionary, MasksAndLabels) {
  EXPECT_STREQ(FieldMask(1), "________");
  EXPECT_STREQ(FieldMask(142), "_,___,___");
  EXPECT_STREQ(FieldMask(230), "___");
  EXPECT_STREQ(FieldMask(150), "_");
  EXPECT_EQ(FieldMask(2), nullptr);
  EXPECT_EQ(TableLabelId(0), 1301);
  EXPECT_EQ(TableLabelId(21), 1322);
  // The label ids are 1301 plus the table number at 0 and at 21, but 22 gives 1327 instead of
  // 1323. They have to be looked up, not computed.
  EXPECT_EQ(TableLabelId(22), 1327);
  EXPECT_EQ(TableLabelId(23), 1328);
  EXPECT_EQ(TableLabelId(24), 0);
  EXPECT_EQ(TableLabelId(-1), 0);
}

TEST(RecordFields, NumbersLittleEndianTextTerminated) {
  // The fill value makes any write outside a field visible.
  std::vector<std::uint8_t> rec(RecordLength(kProfiles), 0xEE);
  ASSERT_TRUE(PutFieldNumber(rec, 1, 0x01020304));
  EXPECT_EQ(rec[0], 0x04);
  EXPECT_EQ(rec[3], 0x01);
  EXPECT_EQ(GetFieldNumber(rec, 1), 0x01020304u);
  ASSERT_TRUE(PutFieldText(rec, 3, "ABCDEFGHIJKL"));  // 9 bytes: 8 characters and a zero
  // Field 3 takes bytes 6 to 14. Of the 12 letters the first 8 fit, and the closing zero goes into
  // byte 14.
  EXPECT_EQ(GetFieldText(rec, 3), "ABCDEFGH");
  EXPECT_EQ(rec[6 + 8], 0);
  EXPECT_EQ(rec[15], 0xEE);  // the next field is untouched
  // The field is two bytes wide, so 0xFFFE read as a signed number is 65534 - 65536 = -2.
  PutFieldNumber(rec, 38, 0xFFFE);
  EXPECT_EQ(GetFieldSigned(rec, 38), -2);
}

TEST(RecordFields, FieldOutsideTheBufferIsRefused) {
  std::vector<std::uint8_t> shortRec(100, 0);
  EXPECT_FALSE(PutFieldNumber(shortRec, 44, 1));  // PROFILES field 44 sits at 571
  EXPECT_EQ(GetFieldText(shortRec, 44), "");
  // Field numbers start at 1, so 0 is refused whatever the size of the buffer.
  EXPECT_FALSE(PutFieldText(shortRec, 0, "x"));
}

TEST(ByteOrder, BothOrders) {
  std::uint8_t b[4];
  // 258 is 0x0102 and is stored as 0, 0, 1, 2. Read from the other end, the same bytes give
  // 0x02010000.
  PutBe32(b, 258);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[2], 1);
  EXPECT_EQ(b[3], 2);
  EXPECT_EQ(GetBe32(b), 258u);
  EXPECT_EQ(GetLe32(b), 0x02010000u);
  PutLe16(b, 0xABCD);
  EXPECT_EQ(GetBe16(b), 0xCDAB);
}

}  // namespace
}  // namespace ql::core

#include "core/dictionary_ids.h"
#include "core/static_tables.h"

namespace ql::core {
namespace {

TEST(StaticTables, IdLookups) {
  EXPECT_EQ(FieldLabelId(1), 1);
  EXPECT_EQ(FieldLabelId(36), 282);
  // A label id does not follow from the field number, and 0 means that there is no label.
  EXPECT_EQ(FieldLabelId(40), 36);
  EXPECT_EQ(FieldLabelId(43), 42);
  EXPECT_EQ(FieldLabelId(64), 0);
  EXPECT_EQ(FieldLabelId(344), 0);
  EXPECT_EQ(FieldPromptId(1), 2710);
  EXPECT_EQ(FieldPromptId(3), 2711);
  EXPECT_EQ(FieldPromptId(4), 2712);
  EXPECT_EQ(FieldPromptId(287), 0);  // although field 287 exists
  EXPECT_EQ(CommandHelpId(1), 3201);
  EXPECT_EQ(CommandHelpId(256), 0);
  EXPECT_EQ(ItemStringId(-1), 0);
}

TEST(StaticTables, DictionaryTables) {
  // GetStaticTable returns an untyped pointer, so the caller must know the layout. Here each name
  // takes 4 bytes, and "IN" is entry 3, the slot that the connection string parser gives for "in".
  const auto* transports = static_cast<const char*>(GetStaticTable(31));
  ASSERT_NE(transports, nullptr);
  EXPECT_STREQ(transports + 4 * 3, "IN");
  EXPECT_STREQ(transports + 4 * 4, "NP");
  const auto* flags = static_cast<const std::uint8_t*>(GetStaticTable(40));
  ASSERT_NE(flags, nullptr);
  // An entry has six bytes: a 16-bit number, a letter at byte 2 and a second 16-bit number at byte
  // 4. A first number of 0 ends the table, here at entry 19.
  EXPECT_EQ(GetLe16(flags), 30);
  EXPECT_EQ(flags[2], 'N');
  EXPECT_EQ(GetLe16(flags + 4), 3631);
  EXPECT_EQ(GetLe16(flags + 19 * 6), 0);  // the closing entry
  const auto* labels = static_cast<const std::uint16_t*>(GetStaticTable(45));
  EXPECT_EQ(labels[23], 1328);
  const auto* toAnsi = static_cast<const std::uint8_t*>(GetStaticTable(115));
  // The table begins at byte 128, so byte 130 is found at index 2.
  EXPECT_EQ(toAnsi[2], 233);  // page 437, byte 130
  const auto* help = static_cast<const std::uint16_t*>(GetStaticTable(43));
  EXPECT_EQ(help[1], 3201);
  EXPECT_EQ(static_cast<const std::uint16_t*>(GetStaticTable(42))[1], 0);
  EXPECT_EQ(static_cast<const std::uint16_t*>(GetStaticTable(44))[3], 2711);
  // Numbers without a table give null, so a caller has to check before reading.
  for (int n : {0, 111, 113, 116, 120, 122})
    EXPECT_EQ(GetStaticTable(n), nullptr) << n;
}

}  // namespace
}  // namespace ql::core
