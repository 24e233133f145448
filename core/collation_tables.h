// The four built-in collation orders a dataset can choose in its sort.lst. Each is a
// permutation of the 256 byte values, given here as the order itself; a byte's weight is its
// rank in the order. Common to all four: bytes 0 to 47, the other ASCII punctuation
// (58-64, 91-96, 123-126) and 127, then 128 to 191, then 215 and 247, then the digits, then
// the 114 letters in the order listed per table (each capital before its small letter,
// accented letters directly after their base letter).
#pragma once

#include <array>
#include <cstdint>

namespace ql::core {

inline constexpr int kCollationLetterCount = 114;
using CollationWeights = std::array<std::uint8_t, 256>;

// A À Á Â Ã Ä Å Æ a à á â ã ä å æ B b C Ç c ç D Ð d ð E È É Ê Ë e è é ê ë F f G g H h I Ì Í Î Ï i ì í î ï J j K k L l M m N Ñ n ñ O Ò Ó Ô Õ Ö Ø o ò ó ô õ ö ø P p Q q R r S s ß T t U Ù Ú Û Ü u ù ú û ü V v W w X x Y Ý y ý ÿ Z z Þ þ
inline constexpr std::array<std::uint8_t, kCollationLetterCount> kLetterOrder1{{
    'A', 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 'a', 0xE0, 0xE1, 0xE2,
    0xE3, 0xE4, 0xE5, 0xE6, 'B', 'b', 'C', 0xC7, 'c', 0xE7, 'D', 0xD0,
    'd', 0xF0, 'E', 0xC8, 0xC9, 0xCA, 0xCB, 'e', 0xE8, 0xE9, 0xEA, 0xEB,
    'F', 'f', 'G', 'g', 'H', 'h', 'I', 0xCC, 0xCD, 0xCE, 0xCF, 'i',
    0xEC, 0xED, 0xEE, 0xEF, 'J', 'j', 'K', 'k', 'L', 'l', 'M', 'm',
    'N', 0xD1, 'n', 0xF1, 'O', 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD8, 'o',
    0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF8, 'P', 'p', 'Q', 'q', 'R', 'r',
    'S', 's', 0xDF, 'T', 't', 'U', 0xD9, 0xDA, 0xDB, 0xDC, 'u', 0xF9,
    0xFA, 0xFB, 0xFC, 'V', 'v', 'W', 'w', 'X', 'x', 'Y', 0xDD, 'y',
    0xFD, 0xFF, 'Z', 'z', 0xDE, 0xFE,
}};

// A Á À Â Ä Ã Å Æ a á à â ä ã å æ B b C Ç c ç D Ð d ð E É È Ê Ë e é è ê ë F f G g H h I Í Ì Î Ï i í ì î ï J j K k L l M m N Ñ n ñ O Ó Ò Ô Ö Õ Ø o ó ò ô ö õ ø P p Q q R r S s ß T t U Ú Ù Û Ü u ú ù û ü V v W w X x Y Ý y ý ÿ Z z Þ þ
inline constexpr std::array<std::uint8_t, kCollationLetterCount> kLetterOrder2{{
    'A', 0xC1, 0xC0, 0xC2, 0xC4, 0xC3, 0xC5, 0xC6, 'a', 0xE1, 0xE0, 0xE2,
    0xE4, 0xE3, 0xE5, 0xE6, 'B', 'b', 'C', 0xC7, 'c', 0xE7, 'D', 0xD0,
    'd', 0xF0, 'E', 0xC9, 0xC8, 0xCA, 0xCB, 'e', 0xE9, 0xE8, 0xEA, 0xEB,
    'F', 'f', 'G', 'g', 'H', 'h', 'I', 0xCD, 0xCC, 0xCE, 0xCF, 'i',
    0xED, 0xEC, 0xEE, 0xEF, 'J', 'j', 'K', 'k', 'L', 'l', 'M', 'm',
    'N', 0xD1, 'n', 0xF1, 'O', 0xD3, 0xD2, 0xD4, 0xD6, 0xD5, 0xD8, 'o',
    0xF3, 0xF2, 0xF4, 0xF6, 0xF5, 0xF8, 'P', 'p', 'Q', 'q', 'R', 'r',
    'S', 's', 0xDF, 'T', 't', 'U', 0xDA, 0xD9, 0xDB, 0xDC, 'u', 0xFA,
    0xF9, 0xFB, 0xFC, 'V', 'v', 'W', 'w', 'X', 'x', 'Y', 0xDD, 'y',
    0xFD, 0xFF, 'Z', 'z', 0xDE, 0xFE,
}};

// A À Á Â Ã a à á â ã B b C Ç c ç D Ð d ð E È É Ê Ë e è é ê ë F f G g H h I Ì Í Î Ï i ì í î ï J j K k L l M m N Ñ n ñ O Ò Ó Ô Õ o ò ó ô õ P p Q q R r S s ß T t U Ù Ú Û Ü u ù ú û ü V v W w X x Y Ý y ý ÿ Z z Þ þ Æ æ Ø ø Å å Ä ä Ö ö
inline constexpr std::array<std::uint8_t, kCollationLetterCount> kLetterOrder3{{
    'A', 0xC0, 0xC1, 0xC2, 0xC3, 'a', 0xE0, 0xE1, 0xE2, 0xE3, 'B', 'b',
    'C', 0xC7, 'c', 0xE7, 'D', 0xD0, 'd', 0xF0, 'E', 0xC8, 0xC9, 0xCA,
    0xCB, 'e', 0xE8, 0xE9, 0xEA, 0xEB, 'F', 'f', 'G', 'g', 'H', 'h',
    'I', 0xCC, 0xCD, 0xCE, 0xCF, 'i', 0xEC, 0xED, 0xEE, 0xEF, 'J', 'j',
    'K', 'k', 'L', 'l', 'M', 'm', 'N', 0xD1, 'n', 0xF1, 'O', 0xD2,
    0xD3, 0xD4, 0xD5, 'o', 0xF2, 0xF3, 0xF4, 0xF5, 'P', 'p', 'Q', 'q',
    'R', 'r', 'S', 's', 0xDF, 'T', 't', 'U', 0xD9, 0xDA, 0xDB, 0xDC,
    'u', 0xF9, 0xFA, 0xFB, 0xFC, 'V', 'v', 'W', 'w', 'X', 'x', 'Y',
    0xDD, 'y', 0xFD, 0xFF, 'Z', 'z', 0xDE, 0xFE, 0xC6, 0xE6, 0xD8, 0xF8,
    0xC5, 0xE5, 0xC4, 0xE4, 0xD6, 0xF6,
}};

// A Á À Â Ä Ã Å Æ a á à â ä ã å æ B b C Ç c ç D Ð d ð E É È Ê Ë e é è ê ë F f G g H h I Í Ì Î Ï i í ì î ï J j K k L l M m N Ñ n ñ O Ó Ò Ô Ö Õ Ø o ó ò ô ö õ ø P p Q q R r S s ß T t U Ú Ù Ü Û u ú ù ü û V v W w X x Y Ý y ý ÿ Z z Þ þ
inline constexpr std::array<std::uint8_t, kCollationLetterCount> kLetterOrder4{{
    'A', 0xC1, 0xC0, 0xC2, 0xC4, 0xC3, 0xC5, 0xC6, 'a', 0xE1, 0xE0, 0xE2,
    0xE4, 0xE3, 0xE5, 0xE6, 'B', 'b', 'C', 0xC7, 'c', 0xE7, 'D', 0xD0,
    'd', 0xF0, 'E', 0xC9, 0xC8, 0xCA, 0xCB, 'e', 0xE9, 0xE8, 0xEA, 0xEB,
    'F', 'f', 'G', 'g', 'H', 'h', 'I', 0xCD, 0xCC, 0xCE, 0xCF, 'i',
    0xED, 0xEC, 0xEE, 0xEF, 'J', 'j', 'K', 'k', 'L', 'l', 'M', 'm',
    'N', 0xD1, 'n', 0xF1, 'O', 0xD3, 0xD2, 0xD4, 0xD6, 0xD5, 0xD8, 'o',
    0xF3, 0xF2, 0xF4, 0xF6, 0xF5, 0xF8, 'P', 'p', 'Q', 'q', 'R', 'r',
    'S', 's', 0xDF, 'T', 't', 'U', 0xDA, 0xD9, 0xDC, 0xDB, 'u', 0xFA,
    0xF9, 0xFC, 0xFB, 'V', 'v', 'W', 'w', 'X', 'x', 'Y', 0xDD, 'y',
    0xFD, 0xFF, 'Z', 'z', 0xDE, 0xFE,
}};

namespace collation_detail {

// Ranks the bytes; a byte given twice or never leaves the table invalid (see the checks).
struct Ranked {
  CollationWeights weights{};
  bool valid = true;
};

constexpr Ranked RankBytes(const std::array<std::uint8_t, kCollationLetterCount>& letters) {
  Ranked r;
  std::array<bool, 256> seen{};
  int rank = 0;
  auto give = [&](int b) {
    if (seen[b]) r.valid = false;
    seen[b] = true;
    r.weights[b] = static_cast<std::uint8_t>(rank++);
  };
  for (int b = 0; b <= 47; ++b) give(b);
  for (int b = 58; b <= 64; ++b) give(b);
  for (int b = 91; b <= 96; ++b) give(b);
  for (int b = 123; b <= 127; ++b) give(b);
  for (int b = 128; b <= 191; ++b) give(b);
  give(215);
  give(247);
  for (int b = 48; b <= 57; ++b) give(b);
  for (std::uint8_t b : letters) give(b);
  if (rank != 256) r.valid = false;
  for (bool s : seen)
    if (!s) r.valid = false;
  return r;
}

inline constexpr Ranked kRanked1 = RankBytes(kLetterOrder1);
inline constexpr Ranked kRanked2 = RankBytes(kLetterOrder2);
inline constexpr Ranked kRanked3 = RankBytes(kLetterOrder3);
inline constexpr Ranked kRanked4 = RankBytes(kLetterOrder4);

static_assert(kRanked1.valid && kRanked2.valid && kRanked3.valid && kRanked4.valid,
              "a collation order must be a permutation of the 256 bytes");
static_assert(kRanked1.weights['A'] == 142 && kRanked1.weights['a'] == 150);
static_assert(kRanked1.weights[0] == 0 && kRanked4.weights[0] == 0);

}  // namespace collation_detail

// Weights of built-in order n (1..4).
inline constexpr CollationWeights kCollation1 = collation_detail::kRanked1.weights;
inline constexpr CollationWeights kCollation2 = collation_detail::kRanked2.weights;
inline constexpr CollationWeights kCollation3 = collation_detail::kRanked3.weights;
inline constexpr CollationWeights kCollation4 = collation_detail::kRanked4.weights;

}  // namespace ql::core
