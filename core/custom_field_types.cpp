#include "core/custom_field_types.h"

#include "core/dictionary_state.h"
#include "core/localised_words.h"

namespace ql::core {
namespace {

constexpr int kLetterBase = 151;  // letter of custom field n at byte 151 + n
constexpr int kLinkBase = 168;    // linked field of custom field n at byte 168 + n
constexpr FieldTypeOverride kText{'A', 11};

bool IsCustomNumber(int n) { return n >= 1 && n <= kCustomFieldCount; }

FieldTypeOverride LookupTypeOf(char letter) {
  if (letter == LocalisedLetter(string_id::kTextType)) return kText;
  if (letter == LocalisedLetter(string_id::kNumberType)) return {'N', 4};
  return {'D', 4};
}

}  // namespace

void KeepCustomFieldLetters(std::span<const std::uint8_t> controlRecord) {
  DictionaryState& state = CurrentDictionaryState();
  for (int n = 1; n <= kCustomFieldCount; ++n) {
    std::size_t letterAt = kLetterBase + n, linkAt = kLinkBase + n;
    state.customLetters[n - 1] =
        letterAt < controlRecord.size() ? static_cast<char>(controlRecord[letterAt]) : '\0';
    state.customLinks[n - 1] = linkAt < controlRecord.size() ? controlRecord[linkAt] : 0;
  }
}

void SetCustomFieldTypes() {
  DictionaryState& state = CurrentDictionaryState();
  const char text = LocalisedLetter(string_id::kTextType);
  const char date = LocalisedLetter(string_id::kDateType);
  for (int n = 0; n < kCustomFieldCount; ++n) {
    char letter = state.customLetters[n];
    if (letter == text) {
      state.profileCustom[n] = kText;
    } else {
      state.profileCustom[n] = {letter == date ? 'D' : 'N', 4};
    }
  }
}

void SetLookupValueTypes(int n) {
  DictionaryState& state = CurrentDictionaryState();
  if (!IsCustomNumber(n)) {
    state.lookupValue = kText;
    state.lookupLinkedValue = kText;
    return;
  }
  state.lookupValue = LookupTypeOf(state.customLetters[n - 1]);
  int m = state.customLinks[n - 1];
  state.lookupLinkedValue = IsCustomNumber(m) ? LookupTypeOf(state.customLetters[m - 1]) : kText;
}

void ResetCustomFieldTypes() {
  DictionaryState& state = CurrentDictionaryState();
  state.profileCustom.fill(kText);
  state.lookupValue = kText;
  state.lookupLinkedValue = kText;
}

}  // namespace ql::core
