// Table lookup lists: the pop-up list a code field opens to pick a record of a code table
// (users, document types, applications, custom-field values, security groups). The table is
// read page by page along one of its indexes, starting at the value already typed; the user
// scrolls, switches the index with Tab and types a key prefix.
//
// The layouts of the lists (all in row 0, visible columns display only):
//   13 USERS     55 at 0, 56 at 10
//   14 DOCTYPES  98 at 0, 99 at 9; hidden 103 (handler 157), 107 (155), 104 (154), 102 (156),
//                101 (158)
//   15 CUSTOM    109 at 0 (10 places), 110 at 12, 111 at 64 (10 places)
//   16 APPLICAT  87 at 0, 88 at 10
//   17 SECURITY  121 at 0, 122 at 10
#pragma once

#include <cstdint>
#include <string>

#include "winclient/field_list.h"
#include "winclient/text_window.h"

namespace ql::winclient {

inline constexpr int kLookupTitleId = 3842;
inline constexpr int kLookupSecondIndexTitleId = 3841;

// The layout of static table 13 to 17, null for another number.
const LayoutEntry* LookupLayout(int staticTable);

// Answers 1 when a record was chosen (copied into `record`), else 0. height: the window's
// lines (its rows are height - 2); prefixLength: the leading key bytes the caller fixed
// (CUSTOM: the slot number and the parent value).
int LookupList(int table, int column, int row, int height, int width, const LayoutEntry* layout, const std::string& title,
               std::uint8_t* record, int prefixLength, int fieldId, int index);

// The browse of an open list window over its rows buffer (rows + 1 records of recordLength):
// mode 0 answers the chosen row (0 none), mode 1 the key that ended the browse (F3 ends it).
// hotKeys: codes that end the browse too (may be null).
int BrowseLookupList(int mode, TextWindow* window, int table, std::uint8_t* rows, int index, int startRow,
                     int prefixLength, const char* keyText, const char* hotKeys, int recordLength);
// Re-reads the current row's record and browses in mode 1 with the table's prefix length.
int RefreshLookupList(TextWindow* window, int table, std::uint8_t* rows, int index, int startRow, const char* hotKeys,
                      int recordLength);

// Whether a record is listed (APPLICAT by its launch letter, SECURITY by the user's groups,
// DATASETS by an available transport, listed once along the dataset id).
bool LookupRowFilter(int table, const std::uint8_t* record, bool force);
// Whether key `index` of the record equals `key` over n bytes.
bool KeyPrefixMatches(int table, int index, const std::uint8_t* record, const std::uint8_t* key, int n);

// Forgets the last accepted dataset. For tests.
void ResetLookupFilter();

}  // namespace ql::winclient
