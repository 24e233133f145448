/*
 * Translates the type letters of the kept CONTROL record into the field types held in the
 * session's DictionaryState. The setters read that record, so it has to be in place before they
 * are called; the reset does not need it.
 */
#include "core/custom_field_types.h"

#include "core/dictionary_state.h"
#include "core/localised_words.h"
#include "core/request_state.h"

namespace ql::core {
namespace {

constexpr int kLetterBase = 151;  // letter of custom field n at byte 151 + n
constexpr int kLinkBase = 168;    // linked field of custom field n at byte 168 + n
constexpr FieldTypeOverride kText{'A', 11};
// Letters take bytes 152 to 167 and links bytes 169 to 184; the last link must still lie inside
// the record.
static_assert(kLinkBase + kCustomFieldCount < kControlRecordLength);

bool IsCustomNumber(int n) { return n >= 1 && n <= kCustomFieldCount; }

// Custom field n = 1..16 of the kept CONTROL record.
char TypeLetter(int n) {
  return static_cast<char>(CurrentRequestState().controlRecord[kLetterBase + n]);
}
int LinkedField(int n) { return CurrentRequestState().controlRecord[kLinkBase + n]; }

// An unknown letter becomes a date here but a number in SetCustomFieldTypes.
FieldTypeOverride LookupTypeOf(char letter) {
  if (letter == LocalisedLetter(string_id::kTextType)) return kText;
  if (letter == LocalisedLetter(string_id::kNumberType)) return {'N', 4};
  return {'D', 4};
}

}  // namespace

void SetCustomFieldTypes() {
  DictionaryState& state = CurrentDictionaryState();
  const char text = LocalisedLetter(string_id::kTextType);
  const char date = LocalisedLetter(string_id::kDateType);
  for (int n = 1; n <= kCustomFieldCount; ++n) {
    char letter = TypeLetter(n);
    if (letter == text) {
      state.profileCustom[n - 1] = kText;
    } else {
      state.profileCustom[n - 1] = {letter == date ? 'D' : 'N', 4};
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
  state.lookupValue = LookupTypeOf(TypeLetter(n));
  // The link is followed one step only: with field 3 linked to 5, the linked value takes the
  // letter of field 5.
  int m = LinkedField(n);
  state.lookupLinkedValue = IsCustomNumber(m) ? LookupTypeOf(TypeLetter(m)) : kText;
}

void ResetCustomFieldTypes() {
  DictionaryState& state = CurrentDictionaryState();
  state.profileCustom.fill(kText);
  state.lookupValue = kText;
  state.lookupLinkedValue = kText;
}

}  // namespace ql::core
