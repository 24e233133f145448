// The compiled-in data dictionary: every field of the 24 record tables (type letter, length
// and byte offset inside its record) and every table (name, record length, field range and
// keys). These are the stored layouts of the .dat files, the request blocks and the journal,
// so they are a file format: the checks at the end of this file prove at compile time that
// each table's fields run without gaps from byte 0 to its record length and that every key
// has the length its index files are created with.
//
// Type letters: 'n' unsigned number (1, 2 or 4 bytes, little-endian), 'N' signed number,
// 'A' upper-case text, 'a' mixed-case text (text holds at most length - 1 characters and a
// terminating zero; the tail is zero), 'D' packed date year << 16 | month << 8 | day (4 bytes),
// 'C' amount in hundredths (4 bytes), 'Z' 2-byte number shown with leading zeros.
//
// Fields 10-25 (the profile's custom fields) and 109, 111 (the CUSTOM values) are compiled in
// as 'A' 11; their run-time types come from the dataset (dictionary_state.h).
#pragma once

#include <array>
#include <cstdint>

namespace ql::core {

// Must equal the last field number in kTables: TablesCoverAllFieldsInOrder compares the two, and
// the size of kCompiledFields follows from it.
inline constexpr int kFieldCount = 291;
inline constexpr int kTableCount = 24;
inline constexpr int kMaxKeysPerTable = 3;
// A 31-byte name such as field 56 therefore adds 12 bytes to a key, while the 21 bytes of field
// 207 in WORDS go in whole.
inline constexpr int kKeyFieldWidthCap = 12;  // every key field but the WORDS one is cut to this
// Reached by the second CUSTOM key: 1 byte for field 113, 11 for field 111 and 12 for the cut
// field 110 make 24. KeysMatchTheirLengths refuses a longer key.
inline constexpr int kMaxKeyLength = 24;
// One byte more than the longest key, so it has to grow together with kMaxKeyLength.
inline constexpr int kKeyBufferSize = 25;     // what a cursor keeps per key

// The values are row indexes into kTables and also the table numbers that requests carry, so the
// order here must stay that of the rows. Inserting a table in the middle would renumber the ones
// after it; kStore is 23, one less than kTableCount.
enum TableNumber : int {
  kProfiles = 0, kBilling, kUsers, kApplicat, kDocTypes, kCustom, kComment, kAccess,
  kSecurity, kSecUser, kWorkstation, kControl, kWords, kReports, kRequests, kVersions,
  kDatasets, kDsGroups, kDsGlobal, kRestore, kScreen, kActivity, kJobs, kStore,
};

namespace field_type {
inline constexpr char kUnsigned = 'n';
inline constexpr char kSigned = 'N';
// Either text letter needs a length of at least 2, one character and the terminating zero: a
// length of 9 holds 8 characters.
inline constexpr char kUpperText = 'A';
inline constexpr char kText = 'a';
inline constexpr char kDate = 'D';
inline constexpr char kAmount = 'C';
inline constexpr char kZeroPadded = 'Z';
}  // namespace field_type

struct FieldDef {
  char type;
  // In bytes, for text with the terminating zero included.
  std::uint16_t length;
  // Counted from the start of the record and equal to the sum of the lengths before it: in
  // PROFILES field 3 starts at 4 + 2 = 6 and field 4 at 6 + 9 = 15.
  std::uint16_t offset;
};

// A key is up to three field numbers, the list ending with 0.
using KeyFieldList = std::array<std::uint16_t, 4>;

// One table and its indexes. The record layout is not held here but in the kCompiledFields entries
// from firstField to lastField, so a changed field length needs new offsets after it, a new
// recordLength and, if a key uses the field, perhaps a new key length.
struct TableDef {
  const char* name;
  // The end of the last field: in BILLING field 54 starts at 33 and has 4 bytes, which gives 37.
  std::uint16_t recordLength;
  std::uint16_t firstField;  // a table's fields are consecutive numbers
  std::uint16_t lastField;
  // The used keys come first in the arrays below. It is 0 for COMMENT and CONTROL, which have no
  // index.
  std::uint8_t keyCount;
  // The order of the numbers in a key is the order of its parts, and the same fields can serve
  // twice: SECUSER has 125 with 126 and 126 with 125.
  std::array<KeyFieldList, kMaxKeysPerTable> keys;
  // The sum of the key's field lengths after the cut to kKeyFieldWidthCap, 0 for an unused slot. A
  // new value here does not fit index files already made.
  std::array<std::uint16_t, kMaxKeysPerTable> keyLengths;  // fixed when an index is created
};

// Indexed by field number - 1.
inline constexpr std::array<FieldDef, kFieldCount> kCompiledFields{{
    // 0 PROFILES
    {'n', 4, 0},  // 1
    {'n', 2, 4},  // 2
    {'A', 9, 6},  // 3
    {'A', 66, 15},  // 4
    {'A', 9, 81},  // 5
    {'A', 9, 90},  // 6
    {'A', 69, 99},  // 7
    {'A', 69, 168},  // 8
    {'a', 71, 237},  // 9
    {'A', 11, 308},  // 10
    {'A', 11, 319},  // 11
    {'A', 11, 330},  // 12
    {'A', 11, 341},  // 13
    {'A', 11, 352},  // 14
    {'A', 11, 363},  // 15
    {'A', 11, 374},  // 16
    {'A', 11, 385},  // 17
    {'A', 11, 396},  // 18
    {'A', 11, 407},  // 19
    {'A', 11, 418},  // 20
    {'A', 11, 429},  // 21
    {'A', 11, 440},  // 22
    {'A', 11, 451},  // 23
    {'A', 11, 462},  // 24
    {'A', 11, 473},  // 25
    {'D', 4, 484},  // 26
    {'A', 9, 488},  // 27
    {'D', 4, 497},  // 28
    {'A', 9, 501},  // 29
    {'A', 2, 510},  // 30
    {'A', 2, 512},  // 31
    {'D', 4, 514},  // 32
    {'a', 13, 518},  // 33
    {'D', 4, 531},  // 34
    {'A', 2, 535},  // 35
    {'n', 4, 537},  // 36
    {'n', 2, 541},  // 37
    {'n', 2, 543},  // 38
    {'A', 5, 545},  // 39
    {'n', 4, 550},  // 40
    {'A', 9, 554},  // 41
    {'n', 4, 563},  // 42
    {'n', 4, 567},  // 43
    {'A', 2, 571},  // 44
    // 1 BILLING
    {'n', 4, 0},  // 45
    {'n', 2, 4},  // 46
    {'n', 4, 6},  // 47
    {'Z', 2, 10},  // 48
    {'A', 9, 12},  // 49
    {'N', 2, 21},  // 50
    {'C', 4, 23},  // 51
    {'A', 2, 27},  // 52
    {'N', 4, 29},  // 53
    {'N', 4, 33},  // 54
    // 2 USERS
    {'A', 9, 0},  // 55
    {'a', 31, 9},  // 56
    {'A', 11, 40},  // 57
    {'A', 9, 51},  // 58
    {'A', 2, 60},  // 59
    {'C', 4, 62},  // 60
    {'A', 2, 66},  // 61
    {'A', 9, 68},  // 62
    {'A', 9, 77},  // 63
    {'A', 11, 86},  // 64
    {'a', 66, 97},  // 65
    {'a', 9, 163},  // 66
    {'n', 4, 172},  // 67
    {'n', 4, 176},  // 68
    {'n', 4, 180},  // 69
    {'n', 4, 184},  // 70
    {'n', 4, 188},  // 71
    {'n', 4, 192},  // 72
    {'n', 4, 196},  // 73
    {'n', 4, 200},  // 74
    {'n', 4, 204},  // 75
    {'n', 4, 208},  // 76
    {'n', 4, 212},  // 77
    {'n', 4, 216},  // 78
    {'n', 4, 220},  // 79
    {'n', 4, 224},  // 80
    {'n', 4, 228},  // 81
    {'n', 4, 232},  // 82
    {'n', 4, 236},  // 83
    {'n', 4, 240},  // 84
    {'n', 4, 244},  // 85
    {'n', 4, 248},  // 86
    // 3 APPLICAT
    {'A', 9, 0},  // 87
    {'a', 31, 9},  // 88
    {'a', 129, 40},  // 89
    {'A', 2, 169},  // 90
    {'A', 4, 171},  // 91
    {'A', 2, 175},  // 92
    {'a', 129, 177},  // 93
    {'a', 66, 306},  // 94
    {'A', 2, 372},  // 95
    {'a', 129, 374},  // 96
    {'A', 2, 503},  // 97
    // 4 DOCTYPES
    {'A', 9, 0},  // 98
    {'a', 31, 9},  // 99
    {'N', 2, 40},  // 100
    {'N', 2, 42},  // 101
    {'A', 2, 44},  // 102
    {'A', 2, 46},  // 103
    {'A', 2, 48},  // 104
    {'C', 4, 50},  // 105
    {'a', 66, 54},  // 106
    {'n', 1, 120},  // 107
    {'A', 6, 121},  // 108
    // 5 CUSTOM
    {'A', 11, 0},  // 109
    {'a', 51, 11},  // 110
    {'A', 11, 62},  // 111
    {'a', 66, 73},  // 112
    {'n', 1, 139},  // 113
    // 6 COMMENT
    {'n', 4, 0},  // 114
    {'n', 4, 4},  // 115
    {'n', 4, 8},  // 116
    {'a', 161, 12},  // 117
    // 7 ACCESS
    {'A', 5, 0},  // 118
    {'a', 31, 5},  // 119
    {'A', 65, 36},  // 120
    // 8 SECURITY
    {'A', 9, 0},  // 121
    {'a', 31, 9},  // 122
    {'A', 9, 40},  // 123
    {'a', 66, 49},  // 124
    // 9 SECUSER
    {'A', 9, 0},  // 125
    {'A', 9, 9},  // 126
    {'A', 2, 18},  // 127
    // 10 WORKSTATION
    {'A', 9, 0},  // 128
    {'N', 4, 9},  // 129
    {'N', 4, 13},  // 130
    {'N', 4, 17},  // 131
    {'N', 4, 21},  // 132
    {'N', 4, 25},  // 133
    {'N', 4, 29},  // 134
    {'N', 4, 33},  // 135
    {'N', 4, 37},  // 136
    {'N', 4, 41},  // 137
    {'N', 4, 45},  // 138
    {'N', 4, 49},  // 139
    {'N', 4, 53},  // 140
    {'a', 67, 57},  // 141
    {'n', 4, 124},  // 142
    {'a', 67, 128},  // 143
    {'N', 4, 195},  // 144
    {'N', 4, 199},  // 145
    {'N', 4, 203},  // 146
    {'N', 4, 207},  // 147
    {'N', 4, 211},  // 148
    {'N', 4, 215},  // 149
    {'N', 4, 219},  // 150
    {'N', 4, 223},  // 151
    {'N', 4, 227},  // 152
    {'N', 4, 231},  // 153
    {'N', 4, 235},  // 154
    {'N', 4, 239},  // 155
    {'N', 4, 243},  // 156
    {'N', 4, 247},  // 157
    {'N', 4, 251},  // 158
    {'N', 4, 255},  // 159
    {'N', 4, 259},  // 160
    {'N', 1, 263},  // 161
    // 11 CONTROL
    {'n', 2, 0},  // 162
    {'A', 2, 2},  // 163
    {'A', 2, 4},  // 164
    {'A', 2, 6},  // 165
    {'A', 2, 8},  // 166
    {'C', 4, 10},  // 167
    {'C', 4, 14},  // 168
    {'A', 2, 18},  // 169
    {'n', 2, 20},  // 170
    {'A', 9, 22},  // 171
    {'A', 13, 31},  // 172
    {'a', 76, 44},  // 173
    {'a', 16, 120},  // 174
    {'A', 2, 136},  // 175
    {'A', 2, 138},  // 176
    {'n', 4, 140},  // 177
    {'n', 4, 144},  // 178
    {'n', 4, 148},  // 179
    {'A', 17, 152},  // 180
    {'A', 17, 169},  // 181
    {'A', 17, 186},  // 182
    {'a', 9, 203},  // 183
    {'n', 4, 212},  // 184
    {'n', 4, 216},  // 185
    {'A', 2, 220},  // 186
    {'A', 2, 222},  // 187
    {'A', 9, 224},  // 188
    {'A', 9, 233},  // 189
    {'A', 9, 242},  // 190
    {'A', 9, 251},  // 191
    {'A', 9, 260},  // 192
    {'A', 9, 269},  // 193
    {'A', 9, 278},  // 194
    {'A', 9, 287},  // 195
    {'A', 9, 296},  // 196
    {'A', 9, 305},  // 197
    {'A', 9, 314},  // 198
    {'A', 9, 323},  // 199
    {'A', 9, 332},  // 200
    {'A', 9, 341},  // 201
    {'A', 9, 350},  // 202
    {'A', 9, 359},  // 203
    {'A', 9, 368},  // 204
    {'A', 9, 377},  // 205
    {'A', 9, 386},  // 206
    // 12 WORDS
    {'A', 21, 0},  // 207
    {'n', 2, 21},  // 208
    {'N', 4, 23},  // 209
    {'n', 1, 27},  // 210
    // 13 REPORTS
    {'A', 11, 0},  // 211
    {'a', 61, 11},  // 212
    {'N', 2, 72},  // 213
    {'A', 2, 74},  // 214
    {'n', 1, 76},  // 215
    {'N', 2, 77},  // 216
    {'N', 2, 79},  // 217
    {'N', 2, 81},  // 218
    {'N', 2, 83},  // 219
    {'A', 21, 85},  // 220
    {'A', 21, 106},  // 221
    {'A', 81, 127},  // 222
    {'A', 81, 208},  // 223
    {'N', 2, 289},  // 224
    {'N', 2, 291},  // 225
    {'N', 2, 293},  // 226
    {'N', 2, 295},  // 227
    {'N', 2, 297},  // 228
    {'N', 2, 299},  // 229
    {'N', 2, 301},  // 230
    {'N', 2, 303},  // 231
    {'N', 2, 305},  // 232
    {'N', 2, 307},  // 233
    {'N', 2, 309},  // 234
    {'N', 2, 311},  // 235
    {'n', 2, 313},  // 236
    {'n', 2, 315},  // 237
    {'n', 2, 317},  // 238
    {'n', 2, 319},  // 239
    {'n', 2, 321},  // 240
    {'n', 2, 323},  // 241
    {'n', 2, 325},  // 242
    {'n', 2, 327},  // 243
    {'n', 2, 329},  // 244
    {'n', 2, 331},  // 245
    {'n', 2, 333},  // 246
    {'n', 2, 335},  // 247
    {'N', 2, 337},  // 248
    {'a', 66, 339},  // 249
    {'A', 2, 405},  // 250
    {'A', 16, 407},  // 251
    // 14 REQUESTS
    {'n', 4, 0},  // 252
    {'N', 4, 4},  // 253
    {'A', 66, 8},  // 254
    {'n', 2, 74},  // 255
    {'n', 4, 76},  // 256
    {'n', 2, 80},  // 257
    // 15 VERSIONS
    {'n', 4, 0},  // 258
    {'n', 2, 4},  // 259
    {'A', 69, 6},  // 260
    {'A', 9, 75},  // 261
    {'D', 4, 84},  // 262
    {'a', 71, 88},  // 263
    // 16 DATASETS
    {'A', 5, 0},  // 264
    {'A', 9, 5},  // 265
    {'a', 31, 14},  // 266
    {'a', 51, 45},  // 267
    // 17 DSGROUPS
    {'A', 11, 0},  // 268
    {'a', 31, 11},  // 269
    // 18 DSGLOBAL
    {'A', 9, 0},  // 270
    {'A', 11, 9},  // 271
    // 19 RESTORE
    {'n', 4, 0},  // 272
    {'D', 4, 4},  // 273
    {'A', 9, 8},  // 274
    // 20 SCREEN
    {'A', 9, 0},  // 275
    {'a', 379, 9},  // 276
    {'a', 601, 388},  // 277
    // 21 ACTIVITY
    {'n', 4, 0},  // 278
    {'n', 4, 4},  // 279
    {'A', 9, 8},  // 280
    {'A', 29, 17},  // 281
    {'n', 2, 46},  // 282
    // 22 JOBS
    {'n', 2, 0},  // 283
    {'a', 31, 2},  // 284
    {'A', 26, 33},  // 285
    {'a', 129, 59},  // 286
    // 23 STORE
    {'n', 4, 0},  // 287
    {'A', 9, 4},  // 288
    {'n', 2, 13},  // 289
    {'N', 2, 15},  // 290
    {'A', 13, 17},  // 291
}};

// Indexed by TableNumber. A row reads name, record length, first and last field, key count, key
// fields and key lengths. DATASETS, for example, has 96-byte records, fields 264 to 267 and two
// keys over the same two fields, each 5 + 9 = 14 bytes long. The second key of USERS is field 56,
// 31 bytes in the record but cut to 12 in the key.
inline constexpr std::array<TableDef, kTableCount> kTables{{
    {"PROFILES", 573, 1, 44, 2, {{{1}, {40}, {}}}, {4, 4, 0}},
    {"BILLING", 37, 45, 54, 1, {{{45, 47}, {}, {}}}, {8, 0, 0}},
    {"USERS", 252, 55, 86, 2, {{{55}, {56}, {}}}, {9, 12, 0}},
    {"APPLICAT", 505, 87, 97, 2, {{{87}, {88}, {}}}, {9, 12, 0}},
    {"DOCTYPES", 127, 98, 108, 2, {{{98}, {99}, {}}}, {9, 12, 0}},
    {"CUSTOM", 140, 109, 113, 3, {{{113, 111, 109}, {113, 111, 110}, {113, 109, 111}}},
     {23, 24, 23}},
    {"COMMENT", 173, 114, 117, 0, {{{}, {}, {}}}, {0, 0, 0}},
    {"ACCESS", 101, 118, 120, 1, {{{118}, {}, {}}}, {5, 0, 0}},
    {"SECURITY", 115, 121, 124, 2, {{{121}, {122}, {}}}, {9, 12, 0}},
    {"SECUSER", 20, 125, 127, 2, {{{125, 126}, {126, 125}, {}}}, {18, 18, 0}},
    {"WORKSTATION", 264, 128, 161, 1, {{{128}, {}, {}}}, {9, 0, 0}},
    {"CONTROL", 395, 162, 206, 0, {{{}, {}, {}}}, {0, 0, 0}},
    {"WORDS", 28, 207, 210, 1, {{{207}, {}, {}}}, {21, 0, 0}},
    {"REPORTS", 423, 211, 251, 1, {{{211}, {}, {}}}, {11, 0, 0}},
    {"REQUESTS", 82, 252, 257, 1, {{{252}, {}, {}}}, {4, 0, 0}},
    {"VERSIONS", 159, 258, 263, 1, {{{258, 259}, {}, {}}}, {6, 0, 0}},
    {"DATASETS", 96, 264, 267, 2, {{{264, 265}, {265, 264}, {}}}, {14, 14, 0}},
    {"DSGROUPS", 42, 268, 269, 1, {{{268}, {}, {}}}, {11, 0, 0}},
    {"DSGLOBAL", 20, 270, 271, 2, {{{270, 271}, {271, 270}, {}}}, {20, 20, 0}},
    {"RESTORE", 17, 272, 274, 1, {{{272}, {}, {}}}, {4, 0, 0}},
    {"SCREEN", 989, 275, 277, 1, {{{275}, {}, {}}}, {9, 0, 0}},
    {"ACTIVITY", 48, 278, 282, 1, {{{278, 279}, {}, {}}}, {8, 0, 0}},
    {"JOBS", 188, 283, 286, 1, {{{283}, {}, {}}}, {2, 0, 0}},
    {"STORE", 30, 287, 291, 1, {{{287}, {}, {}}}, {4, 0, 0}},
}};

// ---- compile-time checks of the layouts ----

namespace dictionary_checks {

// Follows the field numbers through the tables: PROFILES ends at 44, so BILLING must start at 45,
// end at 54 and leave 55 for USERS. A number owned by two tables or by none makes the result
// false.
constexpr bool TablesCoverAllFieldsInOrder() {
  int next = 1;
  for (const TableDef& t : kTables) {
    // The second test keeps out a table without fields, whose lastField would be below its
    // firstField.
    if (t.firstField != next || t.lastField < t.firstField) return false;
    next = t.lastField + 1;
  }
  return next == kFieldCount + 1;
}

// Adds up the field lengths of one table and compares each offset with the sum so far. For JOBS
// the sum runs 0, 2, 33, 59 and ends at 59 + 129 = 188, its record length.
constexpr bool FieldsRunWithoutGaps(const TableDef& t) {
  int at = 0;
  for (int f = t.firstField; f <= t.lastField; ++f) {
    const FieldDef& d = kCompiledFields[f - 1];
    // An offset above the sum is a gap, one below it an overlap. A field of length 0 could pass
    // that test and share its offset with the next field, so it is refused on its own.
    if (d.offset != at || d.length == 0) return false;
    at += d.length;
  }
  return at == t.recordLength;
}

// Tests each field's length against the widths allowed for its letter. A new type letter has to
// get a case here before a field can use it.
constexpr bool FieldTypesAreKnown() {
  for (const FieldDef& d : kCompiledFields) {
    switch (d.type) {
      case 'n': case 'N': if (d.length != 1 && d.length != 2 && d.length != 4) return false; break;
      case 'D': case 'C': if (d.length != 4) return false; break;
      case 'Z': if (d.length != 2) return false; break;
      case 'A': case 'a': if (d.length < 2) return false; break;
      default: return false;
    }
  }
  return true;
}

// Recomputes the key lengths of one table from its fields and compares them with the stored ones.
// It takes the table number instead of the row because WORDS is exempt from the cut. For the first
// CUSTOM key the sum is 1 + 11 + 11 = 23.
constexpr bool KeysMatchTheirLengths(int table) {
  const TableDef& t = kTables[table];
  for (int k = 0; k < kMaxKeysPerTable; ++k) {
    int sum = 0;
    for (std::uint16_t f : t.keys[k]) {
      if (f == 0) break;
      if (f < t.firstField || f > t.lastField) return false;
      int w = kCompiledFields[f - 1].length;
      // Without the exception the 21-byte word key would come out as 12 and miss its stored
      // length.
      if (table != kWords && w > kKeyFieldWidthCap) w = kKeyFieldWidthCap;
      sum += w;
    }
    // Works both ways: a slot below keyCount must have fields and a slot from keyCount on must
    // have none, so a key added without raising keyCount does not compile.
    if ((k < t.keyCount) != (sum > 0)) return false;
    if (sum != t.keyLengths[k] || sum > kMaxKeyLength) return false;
  }
  return true;
}

constexpr bool AllTablesCheck() {
  for (int i = 0; i < kTableCount; ++i)
    if (!FieldsRunWithoutGaps(kTables[i]) || !KeysMatchTheirLengths(i)) return false;
  return true;
}

static_assert(TablesCoverAllFieldsInOrder(), "tables must own fields 1..291 in order");
static_assert(FieldTypesAreKnown(), "a field has an unknown type or a bad length");
static_assert(AllTablesCheck(), "a table has a gap, an overlap or a wrong key length");
// Pins PROFILES to fixed numbers: index 43 is field 44, which starts at 571 and ends at 573. A
// change that moved field 44 but kept lengths, offsets and recordLength in step would pass the
// general checks and is stopped here.
static_assert(kTables[kProfiles].recordLength == 573 && kCompiledFields[43].offset == 571);

}  // namespace dictionary_checks

}  // namespace ql::core
