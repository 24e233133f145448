// Access to the data dictionary (dictionary_data.h) for the engine, the key builder, the record
// forms and the screens. Field lookups honour the run-time custom-field types of the current
// dataset (dictionary_state.h); offsets never change. Lookups outside their bounds answer 0,
// null or an empty list.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/dictionary_data.h"

namespace ql::core {

// Fields, f = 1..291.
bool IsFieldNumber(int f);
char FieldType(int f);             // 0 outside 1..291
std::uint16_t FieldLength(int f);  // 0 outside 1..291
std::uint16_t FieldOffset(int f);  // 0 outside 1..291
FieldDef FieldOf(int f);           // {0, 0, 0} outside 1..291
int TableOfField(int f);           // -1 outside 1..291
bool IsTextType(char type);        // 'A' or 'a'
const char* FieldMask(int f);      // underscore display mask, or null

// Tables, t = 0..23.
bool IsTableNumber(int t);
const char* TableName(int t);              // null outside 0..23
std::uint16_t RecordLength(int t);         // 0 outside 0..23
std::span<const std::uint16_t> TableFields(int t);  // record order, without the closing 0
int KeyCount(int t);
std::span<const std::uint16_t> KeyFields(int t, int k);  // k = 1..3; empty when no such key
std::uint16_t KeyLength(int t, int k);                   // 0 when no such key
int TableLabelId(int t);                                 // string id of the display name, 0 outside

// File names as created in the dataset directory: the first eight letters of the table name
// in lower case, "%.8s.dat" and "%.8s.x%02d" (k = 1..3). Empty for a bad table or key.
std::string DataFileName(int t);
std::string IndexFileName(int t, int k);

}  // namespace ql::core
