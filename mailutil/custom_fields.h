// The profile's sixteen custom fields, whose kind the dataset's CONTROL record sets: a code
// (text of up to 10 characters), a number (32-bit) or a date (a packed date). Each keeps its
// 11-byte slot in the profile (fields 10 to 25); a number or date uses the slot's first 4
// bytes, little-endian. Operations that take a CONTROL record use the cached one when given
// an empty span.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ql::mailutil {

class Stream;

enum CustomFieldType : int { kCustomUnknown = 0, kCustomCode = 1, kCustomNumber = 2, kCustomDate = 3 };

// Bit n - 1 of the CONTROL record's required or validated mask; false for n outside 1..32.
bool IsCustomFieldRequired(int n, std::span<const std::uint8_t> control = {});
bool IsCustomFieldValidated(int n, std::span<const std::uint8_t> control = {});

// Custom field n's kind: its type letter against the first letters of strings 3666 (code),
// 3667 (date) and 3668 (number). Another letter logs "The type of the custom field %d (%c)
// is not known." and gives kCustomUnknown.
CustomFieldType GetCustomFieldType(int n, std::span<const std::uint8_t> control, Stream* log);

// The slot of custom field n (1..16) inside a profile; empty for another n.
std::span<std::uint8_t> CustomFieldSlot(std::span<std::uint8_t> profile, int n);

// The value of a slot as text: a code converted for display, a number in decimal, a date by
// the CONTROL record's picture. 0, or 200 with an empty text for an unknown kind.
int FormatCustomField(std::string& out, int n, std::span<const std::uint8_t> slot,
                      std::span<const std::uint8_t> control, Stream* log);

// Stores a value (console code page, at most 80 characters) into the slot by the field's
// kind: a code cut to 10 characters, converted to the stored form and upper-cased; a number
// read as a decimal number; a date read by the CONTROL record's picture. A date that does
// not read prints "Invalid date given for %s code.  %s\n" (the field's caption, string
// 9 + n, and the value) on standard output. 0, or 200 for a refused value or an unknown
// kind; a refused value leaves the slot as it was.
int StoreCustomField(std::span<std::uint8_t> slot, int n, std::string_view value,
                     std::span<const std::uint8_t> control, Stream* log);

}  // namespace ql::mailutil
