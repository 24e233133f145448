/*
 * Maps a table number to the address of read-only data. Tables that need building are filled from
 * lookup functions at the first request and kept in function-local statics, so a returned pointer
 * stays valid while the program runs. The caller gets no length and must know the layout that
 * belongs to the number.
 */
#include "core/static_tables.h"

#include <array>
#include <cstdint>

#include "core/byte_order.h"
#include "core/code_pages.h"
#include "core/command_tables.h"
#include "core/data_dictionary.h"
#include "core/dictionary_ids.h"
#include "core/record_forms.h"

namespace ql::core {
namespace {

constexpr char kTransportNames[20] = {'F', 'I', 'L', 0, 'C', 'V', 'B', 0, 'D', 'E',
                                      'C', 0,   'I', 'N', 0, 0, 'N', 'P', 0, 0};

constexpr std::size_t kFlagEntrySize = 6;

const std::uint8_t* FlagLetterBytes() {
  static const auto bytes = [] {
    // Fields are stored byte by byte, so the layout does not depend on struct padding or the
    // host's byte order. The second entry starts at byte 6, with its letter at 8 and its string id
    // at 10.
    auto table = FlagLetterTable();
    std::array<std::uint8_t, 20 * kFlagEntrySize> out{};
    std::size_t at = 0;
    for (const FlagLetterEntry& e : table) {
      PutLe16(&out[at], e.field);
      out[at + 2] = static_cast<std::uint8_t>(e.storedLetter);
      PutLe16(&out[at + 4], e.stringId);
      at += kFlagEntrySize;
    }
    return out;  // the closing entry stays zero
  }();
  return bytes.data();
}

const std::uint16_t* TableLabelIds() {
  static const auto ids = [] {
    std::array<std::uint16_t, kTableCount> out{};
    for (int t = 0; t < kTableCount; ++t) out[t] = static_cast<std::uint16_t>(TableLabelId(t));
    return out;
  }();
  return ids.data();
}

// One array per lookup, filled on first use.
template <int Count, int (*Lookup)(int)>
const std::uint16_t* IdTable() {
  static const auto ids = [] {
    std::array<std::uint16_t, Count> out{};
    // Ids are narrowed to 16 bits, the width that readers of the table expect.
    for (int i = 0; i < Count; ++i) out[i] = static_cast<std::uint16_t>(Lookup(i));
    return out;
  }();
  return ids.data();
}

}  // namespace

const void* GetStaticTable(int n) {
  switch (n) {
    case 23: return ProfileItemTable();
    case 31: return kTransportNames;
    case 40: return FlagLetterBytes();
    case 41: return IdTable<344, FieldLabelId>();
    case 42: return IdTable<256, ItemStringId>();
    case 43: return IdTable<256, CommandHelpId>();
    case 44: return IdTable<287, FieldPromptId>();
    case 45: return TableLabelIds();
    case 46: return StateCommandTable();
    case 47: return RightCommandTable();
    case 49: return DocumentCommandTable();
    case 114: return kAnsiToDosTables;
    case 115: return kDosToAnsiTables;
    default: return nullptr;
  }
}

}  // namespace ql::core
