/*
 * Answers questions about fields, tables, keys and file names from the compiled dictionary tables.
 * Field lookups go through FieldOf, which lays the session's run-time type over the compiled one;
 * FieldOffset bypasses it because offsets are fixed. Bounds are tested before a table is indexed,
 * so bad numbers get a neutral answer.
 */
#include "core/data_dictionary.h"

#include <array>
#include <cctype>

#include "core/dictionary_state.h"

namespace ql::core {
namespace {

// Entry i holds field number i + 1 and the extra last entry stays 0, so the fields of a table are
// a slice of this one array.
constexpr std::array<std::uint16_t, kFieldCount + 1> MakeFieldNumbers() {
  std::array<std::uint16_t, kFieldCount + 1> numbers{};
  for (int i = 0; i < kFieldCount; ++i) numbers[i] = static_cast<std::uint16_t>(i + 1);
  return numbers;
}
constexpr auto kFieldNumbers = MakeFieldNumbers();

constexpr const char* kMask8 = "________";
constexpr const char* kMask3 = "___";

const char* CompiledMask(int f) {
  switch (f) {
    case 1: case 40: case 42: case 45: case 53: case 54: case 248: case 252: case 258:
    case 272: case 278:
      return kMask8;
    case 38: case 46: case 100: case 107: case 259: case 282:
      return kMask3;
    case 50: return "_____";
    case 101: return "____";
    case 109: case 111: return "__________";
    case 142: return "_,___,___";
    case 213: return "__";
    default: break;
  }
  if ((f >= 215 && f <= 219) || (f >= 224 && f <= 235)) return kMask3;
  if (f >= 129 && f <= 140) return "__";
  if (f >= 144 && f <= 160) return "_";
  return nullptr;
}

// Points into the session's state, not to a copy; null means the compiled type holds. Field 10
// maps to entry 0, field 25 to entry 15.
const FieldTypeOverride* RunTimeType(int f) {
  DictionaryState& state = CurrentDictionaryState();
  if (f >= 10 && f <= 25) return &state.profileCustom[f - 10];
  if (f == 109) return &state.lookupValue;
  if (f == 111) return &state.lookupLinkedValue;
  return nullptr;
}

}  // namespace

bool IsFieldNumber(int f) { return f >= 1 && f <= kFieldCount; }
bool IsTableNumber(int t) { return t >= 0 && t < kTableCount; }
bool IsTextType(char type) { return type == 'A' || type == 'a'; }

FieldDef FieldOf(int f) {
  if (!IsFieldNumber(f)) return {0, 0, 0};
  FieldDef d = kCompiledFields[f - 1];
  if (const FieldTypeOverride* o = RunTimeType(f)) {
    d.type = o->type;
    d.length = o->length;
  }
  return d;
}

char FieldType(int f) { return FieldOf(f).type; }
std::uint16_t FieldLength(int f) { return FieldOf(f).length; }
std::uint16_t FieldOffset(int f) { return IsFieldNumber(f) ? kCompiledFields[f - 1].offset : 0; }

int TableOfField(int f) {
  if (!IsFieldNumber(f)) return -1;
  // The first table whose last field is not below f is the owner, which needs the tables in
  // ascending field order.
  for (int t = 0; t < kTableCount; ++t)
    if (f <= kTables[t].lastField) return t;
  return -1;
}

const char* FieldMask(int f) { return (f >= 0 && f <= kFieldCount) ? CompiledMask(f) : nullptr; }

const char* TableName(int t) { return IsTableNumber(t) ? kTables[t].name : nullptr; }
std::uint16_t RecordLength(int t) { return IsTableNumber(t) ? kTables[t].recordLength : 0; }

std::span<const std::uint16_t> TableFields(int t) {
  if (!IsTableNumber(t)) return {};
  const TableDef& d = kTables[t];
  // Field n sits at index n - 1: a table with fields 10 to 12 gets 3 entries from index 9.
  return std::span<const std::uint16_t>(kFieldNumbers).subspan(d.firstField - 1,
                                                               d.lastField - d.firstField + 1);
}

int KeyCount(int t) { return IsTableNumber(t) ? kTables[t].keyCount : 0; }

std::span<const std::uint16_t> KeyFields(int t, int k) {
  if (k < 1 || k > KeyCount(t)) return {};
  const KeyFieldList& key = kTables[t].keys[k - 1];
  // A short key list is closed by 0, but one that fills the array has no closing 0, hence the size
  // test first.
  std::size_t n = 0;
  while (n < key.size() && key[n] != 0) ++n;
  return std::span<const std::uint16_t>(key.data(), n);
}

std::uint16_t KeyLength(int t, int k) {
  if (k < 1 || k > KeyCount(t)) return 0;
  return kTables[t].keyLengths[k - 1];
}

int TableLabelId(int t) {
  if (!IsTableNumber(t)) return 0;
  // Tables 0 to 21 give 1301 to 1322; the last two lie outside that run.
  if (t <= 21) return 1301 + t;
  return t == 22 ? 1327 : 1328;
}

namespace {
std::string FileStem(int t) {
  std::string stem(kTables[t].name);
  if (stem.size() > 8) stem.resize(8);
  // std::tolower is undefined for negative values, hence the cast to unsigned char.
  for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return stem;
}
}  // namespace

std::string DataFileName(int t) { return IsTableNumber(t) ? FileStem(t) + ".dat" : std::string(); }

std::string IndexFileName(int t, int k) {
  // k is tested against the table-wide maximum, not KeyCount(t), so a key the table does not
  // define still gets a name. Only one digit is appended, so k must stay below 10.
  if (!IsTableNumber(t) || k < 1 || k > kMaxKeysPerTable) return {};
  return FileStem(t) + ".x0" + static_cast<char>('0' + k);
}

}  // namespace ql::core
