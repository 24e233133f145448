// The run-time types of the custom fields. The CONTROL record that the connection read and
// keeps (RequestState::controlRecord) gives each of the sixteen custom fields a type letter
// (field 180, byte 151 + n) and a linked custom field (field 181, byte 168 + n, 0 = none);
// the letters are compared with the first letters of strings 3666 (text), 3667 (date) and
// 3668 (number). The types live in the session's DictionaryState; a custom field keeps its
// 11-byte slot whatever its type, a number or a date using the slot's first 4 bytes.
#pragma once

namespace ql::core {

// PROFILES fields 10..25: text 'A' 11 when the letter is the text letter, else 4 bytes, a
// date 'D' for the date letter and a number 'N' for anything else.
void SetCustomFieldTypes();

// CUSTOM fields 109 and 111 for a record of custom field n (its field 113): 109 takes n's
// type (text, else number for the number letter, else date); 111 takes the type of the
// field n is linked to, or 'A' 11 when it is not linked. An n or a link outside 1..16 counts
// as an unlinked text field.
void SetLookupValueTypes(int n);

// Back to the compiled-in 'A' 11 for all of them.
void ResetCustomFieldTypes();

}  // namespace ql::core
