/*
 * Ranks bytes through a 256-entry weight table held in the session's DictionaryState and compares
 * text by those ranks. SelectCollation writes the table and its order number together, and both
 * loaders end in it, so the two stay in step. The public compares share one loop, which fetches
 * its table through Weights(); that call loads byte order while the order number is negative, so
 * no caller has to load an order first.
 */
#include "core/collation.h"

#include <cstdlib>
#include <limits>
#include <string>

#include "core/char_case.h"
#include "core/collation_tables.h"
#include "core/dictionary_state.h"

namespace ql::core {
namespace {

constexpr std::size_t kSortListBytes = 10;

const CollationWeights& Weights() {
  if (CurrentDictionaryState().collationOrder < 0) LoadCollation();
  return CurrentDictionaryState().collationWeights;
}

int Compare(const char* a, const char* b, std::size_t n, bool noCase) {
  const CollationWeights& w = Weights();
  for (std::size_t i = 0; i < n; ++i) {
    auto ca = static_cast<std::uint8_t>(a[i]);
    auto cb = static_cast<std::uint8_t>(b[i]);
    if (noCase) {
      ca = UpperChar(ca);
      cb = UpperChar(cb);
    }
    int d = int{w[ca]} - int{w[cb]};
    if (d != 0) return d;
    if (ca == 0) return 0;  // both ended (equal weights and weight 0 is byte 0 only)
  }
  return 0;
}

}  // namespace

int CollationOrderOfSortList(std::string_view text) {
  std::string head(text.substr(0, kSortListBytes));
  // strtol skips leading blanks and stops at the first character that is no digit: "3 x" gives 3,
  // while "12" gives 12 and therefore order 0.
  long n = std::strtol(head.c_str(), nullptr, 10);
  return (n >= 1 && n <= 4) ? static_cast<int>(n) : 0;
}

void SelectCollation(int order) {
  DictionaryState& state = CurrentDictionaryState();
  switch (order) {
    case 1: state.collationWeights = kCollation1; break;
    case 2: state.collationWeights = kCollation2; break;
    case 3: state.collationWeights = kCollation3; break;
    case 4: state.collationWeights = kCollation4; break;
    default:
      order = 0;
      for (int i = 0; i < 256; ++i) state.collationWeights[i] = static_cast<std::uint8_t>(i);
      break;
  }
  state.collationOrder = order;
}

void LoadCollationFromSortList(std::optional<std::string_view> sortList) {
  SelectCollation(sortList ? CollationOrderOfSortList(*sortList) : 0);
}

void LoadCollation() {
  int order = CurrentDictionaryState().collationOrder;
  SelectCollation(order < 0 ? 0 : order);
}

int CurrentCollationOrder() { return CurrentDictionaryState().collationOrder; }

unsigned CollationWeight(unsigned char c) { return Weights()[c]; }

int CollateCompare(const char* a, const char* b) {
  return Compare(a, b, std::numeric_limits<std::size_t>::max(), false);
}
int CollateCompareN(const char* a, const char* b, std::size_t n) { return Compare(a, b, n, false); }
int CollateCompareNoCase(const char* a, const char* b) {
  return Compare(a, b, std::numeric_limits<std::size_t>::max(), true);
}
int CollateCompareNoCaseN(const char* a, const char* b, std::size_t n) {
  return Compare(a, b, n, true);
}

// Must not run twice on the same text: under order 1 'A' becomes 142, and a second pass would turn
// 142 into 80. Only byte 0 has weight 0, so no new terminator can appear inside the text.
void CollateText(char* text, std::size_t n) {
  // Fetched before the test below, because this call turns an order not yet loaded (-1) into 0.
  const CollationWeights& w = Weights();
  if (CurrentDictionaryState().collationOrder == 0) return;
  for (std::size_t i = 0; i < n && text[i] != '\0'; ++i)
    text[i] = static_cast<char>(w[static_cast<std::uint8_t>(text[i])]);
}

}  // namespace ql::core
