#include "winclient/format_field.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/data_dictionary.h"
#include "core/dates.h"

namespace ql::winclient {
namespace {

constexpr int kOutputWidth = 15;

// The text cut to the output's width; answers its length.
int CopyShown(std::string shown, char* out, int outSize) {
  const std::size_t room = static_cast<std::size_t>(std::min(outSize - 1, kOutputWidth));
  shown.resize(std::min(shown.size(), room));
  std::memcpy(out, shown.data(), shown.size());
  return static_cast<int>(shown.size());
}

}  // namespace

int FormatFieldValue(int field, const char* value, char* out, int outSize) {
  return FormatTypedValue(core::FieldType(field), core::FieldLength(field), core::FieldMask(field), value, out, outSize);
}

int FormatTypedValue(char type, int fieldLength, const char* mask, const char* value, char* out, int outSize) {
  if (out == nullptr || outSize <= 0) return 0;
  std::memset(out, 0, static_cast<std::size_t>(std::min(outSize, kOutputWidth + 1)));
  if (value == nullptr || type == 0 || core::IsTextType(type)) return 0;
  const int length = std::min(fieldLength, 4);
  std::uint32_t raw = 0;
  for (int i = 0; i < length; ++i)
    raw |= static_cast<std::uint32_t>(static_cast<unsigned char>(value[i])) << (8 * i);
  if (type == 'D') return CopyShown(core::FormatDateValue(raw), out, outSize);
  char text[32];
  if (std::islower(static_cast<unsigned char>(type))) {
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(raw));
  } else if (length == 2) {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<std::int16_t>(raw)));
  } else {
    const long wide = length == 1 ? static_cast<std::int8_t>(raw) : static_cast<std::int32_t>(raw);
    std::snprintf(text, sizeof text, "%ld", wide);
  }
  std::string shown = text;
  if (type == 'Z') {
    const std::size_t width = mask != nullptr ? std::strlen(mask) : 0;
    if (shown.size() < width) shown.insert(0, width - shown.size(), '0');
  }
  return CopyShown(shown, out, outSize);
}

}  // namespace ql::winclient
