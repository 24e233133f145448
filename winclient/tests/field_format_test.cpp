// Values of fields as text and back: numbers fitted to pictures, dates in the date picture,
// the amount rules, the merge with an entry picture, the order of a security list and the
// width of a lookup layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/dates.h"
#include "core/fatal_error.h"
#include "core/text_helpers.h"
#include "winclient/field_entry.h"
#include "winclient/format_field.h"
#include "winclient/lookup_list.h"
#include "winclient/security_list_rules.h"
#include "winclient/tests/client_test_support.h"

namespace {

using namespace ql;
using namespace ql::winclient;

using FieldFormat = ql::winclient::testing::ClientTest;

// Takes field values from bytes to text and back and compares both directions. Node describes a
// field without any window, Formatted turns a number into the bytes of such a field and formats
// them, and Shown lays a finished text into a picture. The round-trip tests pass what the
// formatter wrote to ParseFieldText and expect the same number again. The remaining tests put
// security lists in order and measure lookup layouts.
FieldNode Node(char type, int length, const char* picture) {
  FieldNode n;
  n.fieldId = 1;
  n.type = type;
  n.length = length;
  // The node keeps the pointer itself, so the picture has to outlive it; the tests pass string
  // literals or null.
  n.picture = const_cast<char*>(picture);
  return n;
}

std::string Shown(const char* value, const char* picture) {
  std::string out;
  core::ApplyPictureMask(picture, value, out);
  return out;
}

std::string Formatted(const FieldNode& node, std::uint32_t value) {
  char bytes[4];
  // Lowest byte first, as the record holds it. A two-byte field uses just the first two: 0xFFFE is
  // stored as FE FF and reads as -2.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  char out[40];
  // Filled with x beforehand, so that a value meant to be empty shows up as wrong if the formatter
  // leaves the buffer untouched.
  std::memset(out, 'x', sizeof out);
  FormatFieldValue(&node, bytes, out, sizeof out);
  return out;
}

TEST_F(FieldFormat, ValuesAreFittedToTheirPictures) {
  struct Case {
    char type;
    int length;
    const char* picture;
    std::uint32_t value;
    const char* text;
  };
  // A number is fitted to the count of '_' in its picture, not to the picture's whole length:
  // "_,___.__" has six places, so 5 becomes three blanks and "005". Dates are not padded out: "
  // 5-March-95" has 11 characters for 12 places.
  const Case cases[] = {
      {'n', 4, "________", 1000000, " 1000000"},
      {'N', 2, "_____", 0xFFFE, "   -2"},
      {'n', 2, "___", 0, "  0"},                   // a zero keeps its final 0
      {'Z', 2, "___", 7, "007"},
      {'C', 4, "_,___.__", 5, "   005"},           // the decimal places are zero-filled
      {'C', 4, "_,___.__", 123456, "123456"},
      {'D', 4, "____________", core::PackDate(1995, 3, 5), " 5-March-95"},
      {'D', 4, "____________", core::PackDate(1995, 3, 5 | core::kExactMark), " 5-March-95!"},
      {'D', 4, "____________", core::PackDate(1995, 255, 255), " *- * -95"},
      {'D', 4, "____________", 0, ""},
      {'A', 9, "________", 0x41414141, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Formatted(Node(c.type, c.length, c.picture), c.value), c.text) << c.text;
}

TEST_F(FieldFormat, ADateShownCanBeTypedBackUnchanged) {
  const FieldNode date = Node('D', 4, nullptr);
  // Goes through the twelve months so that each month's name, as the formatter writes it, is read
  // back.
  for (unsigned month = 1; month <= 12; ++month) {
    const std::uint32_t packed = core::PackDate(2004, month, 9);
    char bytes[4] = {};
    ASSERT_EQ(ParseFieldText(&date, bytes, core::FormatDateValue(packed)), 0) << core::FormatDateValue(packed);
    std::uint32_t back = 0;
    std::memcpy(&back, bytes, 4);
    EXPECT_EQ(back, packed) << core::FormatDateValue(packed);
  }
  char bytes[4] = {};
  EXPECT_EQ(ParseFieldText(&date, bytes, "31-Feb-99"), -1);
  EXPECT_EQ(ParseFieldText(&date, bytes, "12-3-1999"), 0) << "a month may be typed as a number";
  const FieldNode number = Node('N', 2, nullptr);
  EXPECT_EQ(ParseFieldText(&number, bytes, "  -42"), 0);
  // The low byte is made unsigned first, or its sign would spill over the high byte: -42 is stored
  // as D6 FF and has to come back as 0xFFD6.
  EXPECT_EQ(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[0]) | (bytes[1] << 8)), -42);
}

TEST_F(FieldFormat, AmountsBecomeHundredths) {
  struct Case {
    const char* typed;
    const char* digits;
    int message;
  };
  const Case cases[] = {
      {"12", "1200", 0},        {"12.5", "1250", 0}, {"12.345", "1234", 0}, {"1.2.3", "", 736},
      {"1234567", "", 733},     {"12345", "123450", 0}, {"123456", "123456", 0}, {" 7 ", "700", 0},
  };
  // The text is changed in place: an accepted amount becomes its digits without the decimal
  // character, and a refused one is emptied while the number of its message is returned. "12.345"
  // loses its third decimal.
  for (const Case& c : cases) {
    std::string text = c.typed;
    EXPECT_EQ(NormaliseAmountText(text), c.message) << c.typed;
    EXPECT_EQ(text, c.digits) << c.typed;
  }
  EXPECT_EQ(ShowAmountText("1250"), "12.50");
  EXPECT_EQ(ShowAmountText("5"), "0.05");
  // The six characters fill the six places in turn. The comma comes before the first digit, the 0,
  // and turns into a blank; the point comes after it and stays.
  EXPECT_EQ(Shown("   005", "_,___.__"), "    0.05") << "literals before the first digit are blanks";
  EXPECT_EQ(Shown("123456", "_,___.__"), "1,234.56");
  EXPECT_EQ(Shown("AB", "____"), "AB");
}

TEST_F(FieldFormat, ANegativeAmountIsShownWithItsSignAndReadBackUnchanged) {
  const FieldNode amount = Node('C', 4, "_,___.__");
  // The sign takes one of the six places, so -98765 fills the picture exactly.
  for (std::int32_t value : {-5, -123, -98765}) {
    const std::string text = Formatted(amount, static_cast<std::uint32_t>(value));
    char bytes[4] = {};
    ASSERT_EQ(ParseFieldText(&amount, bytes, text), 0) << text;
    std::int32_t back = 0;
    std::memcpy(&back, bytes, 4);
    EXPECT_EQ(back, value) << "formatted as \"" << text << "\"";
  }
  EXPECT_EQ(Formatted(amount, static_cast<std::uint32_t>(-5)), "  -005");
  EXPECT_EQ(ShowAmountText("  -005"), "-0.05");
}

TEST_F(FieldFormat, SecurityListsArePutInOrder) {
  struct Case {
    const char* typed;
    const char* list;
  };
  // PUBLIC displaces all the other codes. In the third case the order is PAT-V, BOB-R, then ALICE,
  // while the second "pat" and the "private" beside SEMIPRIV drop out.
  const Case cases[] = {
      {"pat PUBLIC bob", "PUBLIC"},
      {"pat private", "PRIVATE PAT"},
      {"PAT-V alice SEMIPRIV private bob-r pat", "PAT-V BOB-R ALICE SEMIPRIV"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string message;
    const std::optional<std::string> list = RebuildSecurityList(c.typed, 64, &message);
    ASSERT_TRUE(list.has_value()) << c.typed << ": " << message;
    EXPECT_EQ(*list, c.list) << c.typed;
  }
  std::string message;
  EXPECT_FALSE(RebuildSecurityList("PAT-X", 64, &message).has_value());
  EXPECT_NE(message.find(": PAT-X"), std::string::npos) << message;
  std::string many;
  // Nine codes of eight characters with eight blanks between them make 80 characters, more than
  // the 64 allowed.
  for (int i = 0; i < 9; ++i) many += "USER000" + std::to_string(i) + " ";
  EXPECT_FALSE(RebuildSecurityList(many, 64, &message).has_value()) << "nine codes do not fit";
  EXPECT_EQ(message, core::StringText(618));
}

TEST_F(FieldFormat, ALookupLayoutIsAsWideAsItsRightmostField) {
  // The width is the column of the rightmost field plus that field's own width, so the order of
  // the entries does not matter.
  EXPECT_EQ(LayoutWidth(LookupLayout(13)), 10 + 30);
  EXPECT_EQ(LayoutWidth(LookupLayout(14)), 9 + 30) << "the hidden fields stand left";
  const LayoutEntry one[] = {{4, 0, 0, 101, 0, nullptr}, {}};
  EXPECT_EQ(LayoutWidth(one), 4 + 10);
  // Just the closing entry: with no field there is no width, and -1 tells this apart from a real
  // one.
  const LayoutEntry none[] = {{}};
  EXPECT_EQ(LayoutWidth(none), -1);
  // Fields 56 and 57 both start at column 10, so no single field is the rightmost, and this ends
  // in a fatal error instead of a width.
  const LayoutEntry clash[] = {{0, 0, 0, 55, 0, nullptr}, {10, 0, 0, 56, 0, nullptr}, {10, 0, 0, 57, 0, nullptr}, {}};
  EXPECT_THROW(LayoutWidth(clash), core::FatalUnwind);
}

}  // namespace
