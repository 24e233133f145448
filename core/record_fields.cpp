/*
 * Reads and writes single fields of a record, placed by the offset and length that the data
 * dictionary gives for a field number. FieldView and FieldBytes check the field against the end of
 * the record and answer an empty span when it does not fit; the getters turn that into 0 or an
 * empty text, the setters into false.
 */
#include "core/record_fields.h"

#include <algorithm>
#include <cstring>

#include "core/byte_order.h"
#include "core/data_dictionary.h"

namespace ql::core {

std::span<const std::uint8_t> FieldView(std::span<const std::uint8_t> record, int f) {
  FieldDef d = FieldOf(f);
  if (d.length == 0 || std::size_t{d.offset} + d.length > record.size()) return {};
  return record.subspan(d.offset, d.length);
}

std::span<std::uint8_t> FieldBytes(std::span<std::uint8_t> record, int f) {
  FieldDef d = FieldOf(f);
  if (d.length == 0 || std::size_t{d.offset} + d.length > record.size()) return {};
  return record.subspan(d.offset, d.length);
}

std::uint32_t GetFieldNumber(std::span<const std::uint8_t> record, int f) {
  auto bytes = FieldView(record, f);
  // The field's length alone picks the width, and a length other than 1, 2 or 4 gives 0.
  switch (bytes.size()) {
    case 1: return bytes[0];
    case 2: return GetLe16(bytes.data());
    case 4: return GetLe32(bytes.data());
    default: return 0;
  }
}

std::int32_t GetFieldSigned(std::span<const std::uint8_t> record, int f) {
  auto bytes = FieldView(record, f);
  switch (bytes.size()) {
    // Casting to the signed type of the field's own width extends the sign: a byte of 0xFF gives
    // -1 here and 255 in GetFieldNumber.
    case 1: return static_cast<std::int8_t>(bytes[0]);
    case 2: return static_cast<std::int16_t>(GetLe16(bytes.data()));
    case 4: return static_cast<std::int32_t>(GetLe32(bytes.data()));
    default: return 0;
  }
}

bool PutFieldNumber(std::span<std::uint8_t> record, int f, std::uint32_t value) {
  auto bytes = FieldBytes(record, f);
  switch (bytes.size()) {
    // Higher bits are dropped: 300 is stored as 44.
    case 1: bytes[0] = static_cast<std::uint8_t>(value); return true;
    case 2: PutLe16(bytes.data(), static_cast<std::uint16_t>(value)); return true;
    case 4: PutLe32(bytes.data(), value); return true;
    default: return false;
  }
}

std::string GetFieldText(std::span<const std::uint8_t> record, int f) {
  auto bytes = FieldView(record, f);
  auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return std::string(bytes.begin(), end);
}

bool PutFieldText(std::span<std::uint8_t> record, int f, std::string_view text) {
  auto bytes = FieldBytes(record, f);
  if (bytes.empty()) return false;
  // Clears the rest of a longer earlier text, which BuildKey would otherwise copy into a key along
  // with the bytes after the terminator.
  std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
  // One byte is left for the terminator, so a 9-byte field takes at most 8 characters.
  std::size_t n = std::min(text.size(), bytes.size() - 1);
  std::memcpy(bytes.data(), text.data(), n);
  return true;
}

}  // namespace ql::core
