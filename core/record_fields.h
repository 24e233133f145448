// Reading and writing the fields of a record buffer through the dictionary's offsets and
// lengths. A record is a byte buffer of its table's record length; numbers and dates are
// little-endian, text holds at most length - 1 characters and a terminating zero.
// Every accessor checks that the field lies inside the buffer it is given: a field outside
// it reads as 0 or "" and is not written (the Put calls answer false).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ql::core {

// The bytes of field f inside the record (its run-time length); empty when f is unknown or
// the field does not fit. FieldView is the read-only form.
std::span<std::uint8_t> FieldBytes(std::span<std::uint8_t> record, int f);
std::span<const std::uint8_t> FieldView(std::span<const std::uint8_t> record, int f);

// Numbers, dates and amounts (1, 2 or 4 bytes). GetFieldSigned sign-extends from the field's width.
std::uint32_t GetFieldNumber(std::span<const std::uint8_t> record, int f);
std::int32_t GetFieldSigned(std::span<const std::uint8_t> record, int f);
bool PutFieldNumber(std::span<std::uint8_t> record, int f, std::uint32_t value);

// Text up to the first zero byte (never past the field).
std::string GetFieldText(std::span<const std::uint8_t> record, int f);
// Clears the field and writes at most length - 1 characters of text and a terminator.
bool PutFieldText(std::span<std::uint8_t> record, int f, std::string_view text);

}  // namespace ql::core
