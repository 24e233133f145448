/*
 * Checks text comparison under the selectable collation orders, the choice of an order from a
 * sort-list text, and the case and class functions for single characters. SelectCollation sets the
 * order that CollateCompare and CollateText then read, and the fixture returns to order 0 after a
 * test. The largest test writes words in the wanted order, shuffles them and expects a sort by
 * CollateCompare to restore the list.
 */
#include "core/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/char_case.h"
#include "core/collation_tables.h"

namespace ql::core {
namespace {

// UTF-8 (as written here) to the Latin-1 bytes the dataset holds.
std::string Latin1(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Handles one-byte and two-byte sequences, which is enough up to U+00FF, so the text must
      // not hold higher characters. For "À" the bytes C3 80 give (3 << 6) | 0 = 0xC0.
      auto next = static_cast<unsigned char>(utf8[++i]);
      out += static_cast<char>(((c & 0x1F) << 6) | (next & 0x3F));
    }
  }
  return out;
}

std::vector<std::string> Words(const std::string& spaced) {
  std::vector<std::string> words;
  std::string latin = Latin1(spaced);
  std::size_t at = 0;
  while (at < latin.size()) {
    std::size_t end = latin.find(' ', at);
    if (end == std::string::npos) end = latin.size();
    words.push_back(latin.substr(at, end - at));
    // Steps over one space. Two spaces in a row would therefore yield an empty word.
    at = end + 1;
  }
  return words;
}

void SortByCollation(std::vector<std::string>& words) {
  // std::sort is not stable, so words that compare as equal would end up in an order that depends
  // on the shuffle, and the comparison with the expected list could fail.
  std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
    return CollateCompare(a.c_str(), b.c_str()) < 0;
  });
}

class CollationTest : public ::testing::Test {
 protected:
  void TearDown() override { SelectCollation(0); }
};

TEST_F(CollationTest, EachOrderSortsWordsInItsStatedOrder) {
  // Words start with the letter and go on with "x", so a tie would show.
  const std::vector<std::pair<int, std::string>> orders = {
      {1, "A À Á Â Ã Ä Å Æ a à á â ã ä å æ B b C Ç c ç D Ð d ð E È É Ê Ë e è é ê ë F f G g H h "
          "I Ì Í Î Ï i ì í î ï J j K k L l M m N Ñ n ñ O Ò Ó Ô Õ Ö Ø o ò ó ô õ ö ø P p Q q R r "
          "S s ß T t U Ù Ú Û Ü u ù ú û ü V v W w X x Y Ý y ý ÿ Z z Þ þ"},
      {2, "A Á À Â Ä Ã Å Æ a á à â ä ã å æ E É È Ê Ë e é è ê ë I Í Ì Î Ï i í ì î ï "
          "O Ó Ò Ô Ö Õ Ø o ó ò ô ö õ ø U Ú Ù Û Ü u ú ù û ü Z z Þ þ"},
      {3, "A À Á Â Ã a à á â ã O Ò Ó Ô Õ o ò ó ô õ Z z Þ þ Æ æ Ø ø Å å Ä ä Ö ö"},
      {4, "A Á À Â Ä Ã Å Æ a á à â ä ã å æ U Ú Ù Ü Û u ú ù ü û Z z Þ þ"},
  };
  // The fixed seed keeps the shuffles the same from run to run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (const auto& [order, letters] : orders) {
    SelectCollation(order);
    std::vector<std::string> expected;
    for (const std::string& w : Words(letters)) expected.push_back(w + "x");
    // Byte values, punctuation, high bytes and digits come before every letter.
    expected.insert(expected.begin(), {std::string("!x"), std::string("@x"), std::string("~x"),
                                       std::string("\x80x"), std::string("\xBFx"),
                                       std::string("\xD7x"), std::string("\xF7x"),
                                       std::string("0x"), std::string("9x")});
    std::vector<std::string> words = expected;
    std::shuffle(words.begin(), words.end(), rng);
    SortByCollation(words);
    EXPECT_EQ(words, expected) << "order " << order;
  }
}

TEST_F(CollationTest, StatedAnchors) {
  // The distance of 8 leaves exactly the weights 143 to 149 for the seven letters À to Æ, which
  // order 1 places between A and a.
  EXPECT_EQ(kCollation1['A'], 142);
  EXPECT_EQ(kCollation1['a'], 150);
  SelectCollation(1);
  const std::string ae = Latin1("Æble"), aUml = Latin1("Äb");
  EXPECT_LT(CollateCompare("Ab", aUml.c_str()), 0);
  EXPECT_LT(CollateCompare(aUml.c_str(), "ab"), 0);
  EXPECT_LT(CollateCompare(ae.c_str(), "Zebra"), 0);
  SelectCollation(3);
  // Order 3 puts Æ behind Z and Þ, while order 1 keeps it among the forms of A.
  EXPECT_GT(CollateCompare(ae.c_str(), "Zebra"), 0);
}

TEST_F(CollationTest, ShorterTextFirstAndNoCaseAndN) {
  SelectCollation(1);
  EXPECT_LT(CollateCompare("AB", "ABC"), 0);
  EXPECT_EQ(CollateCompare("", ""), 0);
  EXPECT_EQ(CollateCompareNoCase("external", "EXTERNAL"), 0);
  EXPECT_NE(CollateCompare("external", "EXTERNAL"), 0);
  EXPECT_EQ(CollateCompareN("ABCx", "ABCy", 3), 0);
  EXPECT_EQ(CollateCompareNoCaseN("abcx", "ABCy", 3), 0);
  // The limit decides the result: three characters tie without regard to case, and the fourth
  // compares x with y.
  EXPECT_LT(CollateCompareNoCaseN("abcx", "ABCy", 4), 0);
}

TEST_F(CollationTest, SortListChoosesTheOrder) {
  struct Row { const char* text; int order; };
  // The rows run on from one another without a reset. "5" comes after order 4 was loaded, so its
  // result of 0 shows that an unusable text falls back to 0 and does not keep the former order.
  for (Row r : {Row{"2", 2}, Row{"4\r\n", 4}, Row{"5", 0}, Row{"0", 0}, Row{"word", 0},
                Row{"", 0}}) {
    LoadCollationFromSortList(std::string_view(r.text));
    EXPECT_EQ(CurrentCollationOrder(), r.order) << r.text;
  }
  LoadCollationFromSortList(std::nullopt);
  EXPECT_EQ(CurrentCollationOrder(), 0);
  char text[] = "Zebra";
  CollateText(text, 5);
  EXPECT_STREQ(text, "Zebra");
  SelectCollation(1);
  LoadCollation();  // no connection: an order already loaded stays
  EXPECT_EQ(CurrentCollationOrder(), 1);
  // CollateText replaces characters by their weights in place. With length 3 the bytes of "Zeb"
  // change and the "r" at index 3 stays.
  CollateText(text, 3);
  EXPECT_EQ(static_cast<unsigned char>(text[0]), kCollation1['Z']);
  EXPECT_EQ(text[3], 'r');
}

TEST(CharCase, MapAndClasses) {
  EXPECT_EQ(UpperChar(std::uint8_t{255}), 255);
  // 247 and 215 are the division and multiplication signs. They lie 32 apart like a letter pair,
  // so a plain shift by 32 would wrongly turn one into the other, whereas 233 - 32 = 201 is a real
  // pair.
  EXPECT_EQ(UpperChar(std::uint8_t{247}), 247);
  EXPECT_EQ(UpperChar(std::uint8_t{233}), 201);
  EXPECT_EQ(LowerChar(std::uint8_t{223}), 223);
  EXPECT_EQ(LowerChar(std::uint8_t{215}), 215);
  EXPECT_EQ(LowerChar(std::uint8_t{'Q'}), 'q');
  EXPECT_TRUE(IsAlphaChar(255));
  EXPECT_FALSE(IsAlphaChar(215));
  // 223 (ß) counts as a capital here, yet LowerChar returns it unchanged because it has no
  // partner.
  EXPECT_TRUE(IsUpperChar(223));
  EXPECT_FALSE(IsLowerChar(223));
  EXPECT_TRUE(IsAlnumChar('7'));
  EXPECT_TRUE(IsPrintChar(145));
  EXPECT_FALSE(IsPrintChar(150));
  EXPECT_FALSE(IsPrintChar(127));
  char text[] = "abc\xE9\xFF";
  EXPECT_STREQ(UpperText(text), "ABC\xC9\xFF");
  EXPECT_STREQ(LowerText(text), "abc\xE9\xFF");
  EXPECT_EQ(UpperText(nullptr), nullptr);
}

}  // namespace
}  // namespace ql::core
