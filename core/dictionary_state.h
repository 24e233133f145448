// The per-dataset part of the dictionary: the run-time types of the custom fields and the
// collation order chosen by the dataset. It is one member of the session's globals, so the
// DOS session table swaps it with the rest of a session.
#pragma once

#include <array>
#include <cstdint>

namespace ql::core {

inline constexpr int kCustomFieldCount = 16;

struct FieldTypeOverride {
  char type = 'A';
  std::uint16_t length = 11;
};

struct DictionaryState {
  // Fields 10..25 of PROFILES, as set by SetCustomFieldTypes.
  std::array<FieldTypeOverride, kCustomFieldCount> profileCustom{};
  // Fields 109 and 111 of CUSTOM, as set by SetLookupValueTypes.
  FieldTypeOverride lookupValue{};
  FieldTypeOverride lookupLinkedValue{};
  // Collation: -1 not yet loaded, 0 byte order, 1..4 a built-in order.
  int collationOrder = -1;
  std::array<std::uint8_t, 256> collationWeights{};

  // The date picture in force for date input (empty: the default), with its terminator.
  std::array<char, 14> datePicture{};
};

// The state of the current session.
DictionaryState& CurrentDictionaryState();

}  // namespace ql::core
