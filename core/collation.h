// Collation: the order in which the current dataset compares and keys text. A dataset's
// sort.lst holds a digit 1 to 4 choosing one of the built-in orders (collation_tables.h);
// anything else, or no file, means plain byte order. The chosen order lives in the session's
// DictionaryState.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace ql::core {

// The order a sort.lst text selects: its leading number when 1 to 4, else 0.
int CollationOrderOfSortList(std::string_view text);

// Loads order 0..4 into the session (any other value loads byte order).
void SelectCollation(int order);

// What the connection does with a dataset's sort.lst: its text (at most its first 10 bytes
// count), or nullopt when the file is missing or unreadable (byte order).
void LoadCollationFromSortList(std::optional<std::string_view> sortList);

// Without a connection: keeps an order already loaded, else loads byte order. The compares
// and CollateText call it themselves while no order is loaded.
void LoadCollation();

int CurrentCollationOrder();  // -1 while none is loaded
unsigned CollationWeight(unsigned char c);

// Compare by weight: negative, 0 or positive. A text that has ended counts as weight 0, so a
// shorter text sorts first. The N forms stop after n characters, the NoCase forms compare the
// upper case of each byte.
int CollateCompare(const char* a, const char* b);
int CollateCompareN(const char* a, const char* b, std::size_t n);
int CollateCompareNoCase(const char* a, const char* b);
int CollateCompareNoCaseN(const char* a, const char* b, std::size_t n);

// Replaces up to n characters (stopping at the terminator) by their weights, in place.
// Nothing changes under byte order.
void CollateText(char* text, std::size_t n);

}  // namespace ql::core
