/*
 * Converts field values between record bytes and screen text. Both FormatFieldValue forms go
 * through FormatTyped; the node form fits numbers to the picture, the dictionary form leaves them
 * unfitted. ParseFieldText goes the other way for dates and numbers. Amounts are whole hundredths
 * in the record, so typed text has to pass NormaliseAmountText before it is parsed, and
 * ShowAmountText puts the decimal character back for display. The amount functions look up the
 * same string at each call to learn that character.
 */
#include "winclient/format_field.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/char_case.h"
#include "core/data_dictionary.h"
#include "core/dates.h"
#include "core/string_files.h"
#include "winclient/field_node.h"

namespace ql::winclient {
namespace {

constexpr int kAmountPictureId = 3612;
constexpr std::size_t kAmountPictureLength = 8;
constexpr int kNumberPlaces = 9;
constexpr int kAmountTooLong = 733;
constexpr int kTwoSeparators = 736;

// The node's picture, or the one a field of that type makes for itself.
std::string PictureOf(char type, int length, const char* picture) {
  // These defaults have to stay the same as those in AddField, so that a node without a picture is
  // formatted like one that was given its own.
  if (picture != nullptr) return picture;
  if (type == 'C') return AmountPicture();
  if (type == 'N') return std::string(kNumberPlaces, '_');
  return std::string(static_cast<std::size_t>(std::max(0, length - 1)), '_');
}

// outSize must be at least 1, since outSize - 1 becomes an unsigned length; FormatTyped turns away
// smaller buffers first.
int CopyOut(const std::string& text, char* out, int outSize) {
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(outSize - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<int>(n);
}

int FormatTyped(char type, int length, const std::string& picture, bool fit, const char* value, char* out, int outSize) {
  if (out == nullptr || outSize <= 0) return 0;
  // At most 16 bytes are cleared, however large the buffer is. This makes the text empty for the
  // early return below.
  std::memset(out, 0, static_cast<std::size_t>(std::min(outSize, kFormattedWidth + 1)));
  if (value == nullptr || type == 0 || core::IsTextType(type)) return 0;
  const int width = std::min(length, 4);
  std::uint32_t raw = 0;
  // The lowest byte comes first, and the cast to unsigned char keeps a byte above 127 from setting
  // the higher bits: 2C 01 gives 300.
  for (int i = 0; i < width; ++i) raw |= static_cast<std::uint32_t>(static_cast<unsigned char>(value[i])) << (8 * i);
  const int room = std::max(kFormattedWidth, static_cast<int>(picture.size()));
  const int size = std::min(outSize, room + 1);
  if (type == 'D') return CopyOut(core::FormatDateValue(raw), out, size);
  char text[32];
  // The case of the type letter decides the sign: a single byte FF shows as 255 for 'n' and as -1
  // for 'N'.
  if (std::islower(static_cast<unsigned char>(type))) {
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(raw));
  } else if (width == 2) {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<std::int16_t>(raw)));
  } else {
    const long wide = width == 1 ? static_cast<std::int8_t>(raw) : static_cast<std::int32_t>(raw);
    std::snprintf(text, sizeof text, "%ld", wide);
  }
  std::string shown = text;
  // Zero-filling applies to both forms, while fitting to the picture is left to the node form.
  if (type == 'Z') shown = ZeroFillText(picture, shown);
  else if (fit && (type == 'N' || type == 'n' || type == 'C')) shown = FormatNumberPicture(picture, shown);
  return CopyOut(shown, out, size);
}

}  // namespace

std::string AmountPicture() {
  std::string text = core::StringText(kAmountPictureId);
  // Whatever follows the last underscore is dropped, then the front is cut to leave eight
  // characters: "______.__ x" would become "_____.__". Without an underscore the picture is empty.
  const std::size_t last = text.rfind('_');
  text = last == std::string::npos ? std::string() : text.substr(0, last + 1);
  if (text.size() > kAmountPictureLength) text = text.substr(text.size() - kAmountPictureLength);
  return text;
}

char AmountSeparator() {
  const std::string picture = core::StringText(kAmountPictureId);
  const std::size_t last = picture.rfind('_');
  // In "___.__" the last underscore is at 5, so the separator is read at 3. An underscore in that
  // place means the picture has no decimals, and the last < 2 test keeps the index from running
  // below zero.
  if (last == std::string::npos || last < 2 || picture[last - 2] == '_') return 0;
  return picture[last - 2];
}

int CountPlaceholders(const std::string& picture) {
  return static_cast<int>(std::count(picture.begin(), picture.end(), '_'));
}

std::string ZeroFillText(const std::string& picture, std::string text) {
  const std::size_t places = static_cast<std::size_t>(CountPlaceholders(picture));
  // Text that is already too long is not cut: with four places "27" becomes "0027" and "12345"
  // stays.
  if (text.size() < places) text.insert(0, places - text.size(), '0');
  return text;
}

std::string FormatNumberPicture(const std::string& picture, std::string text) {
  const std::size_t places = static_cast<std::size_t>(CountPlaceholders(picture));
  // With blanks only, the search finds nothing and the erase empties the whole text.
  text.erase(0, text.find_first_not_of(' '));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.size() < places) text.insert(0, places - text.size(), ' ');
  const bool negative = text.find('-') != std::string::npos;
  // Stops one short of the end so that "000" keeps its last 0. Negative numbers are left out, as
  // their sign stands before the digits.
  for (std::size_t i = 0; i + 1 < text.size() && !negative; ++i) {
    if (text[i] == '0') text[i] = ' ';
    else if (text[i] != ' ') break;
  }
  const char separator = AmountSeparator();
  if (separator != 0 && picture.size() >= 3 && picture[picture.size() - 3] == separator) {
    if (negative) {
      // The zeros go between the sign and the digits, so that -5 reads back as -5.
      std::string digits = text.substr(text.find('-') + 1);
      if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
      text = "-" + digits;
      if (text.size() < places) text.insert(0, places - text.size(), ' ');
      return text;
    }
    // Restores the zeros that the decimals need: with "_____.__" (seven places) the value 5 is
    // first padded to six blanks and a 5, then becomes four blanks and "005".
    for (std::size_t i = text.size() >= 3 ? text.size() - 3 : 0; i < text.size(); ++i)
      if (text[i] == ' ') text[i] = '0';
  }
  return text;
}

int DatePlaces() {
  std::size_t longest = 12;
  // Day 28 exists in every month and has two digits, so each month name is measured with a
  // full-width day.
  for (unsigned month = 1; month <= 12; ++month)
    longest = std::max(longest, core::FormatDateValue(core::PackDate(2000, month, 28 | core::kExactMark)).size());
  return static_cast<int>(longest);
}

int FormatFieldValue(const FieldNode* node, const char* value, char* out, int outSize) {
  // Type 0 makes FormatTyped clear the buffer and answer 0.
  if (node == nullptr) return FormatTyped(0, 0, "", true, value, out, outSize);
  return FormatTyped(node->type, node->length, PictureOf(node->type, node->length, node->picture), true, value, out, outSize);
}

int FormatFieldValue(int field, const char* value, char* out, int outSize) {
  const char type = core::FieldType(field);
  const int length = core::FieldLength(field);
  const char* mask = core::FieldMask(field);
  return FormatTyped(type, length, mask != nullptr ? mask : "", false, value, out, outSize);
}

int ParseFieldText(const FieldNode* node, char* value, const std::string& text) {
  if (node == nullptr || value == nullptr) return 0;
  std::uint32_t raw = 0;
  if (node->type == 'D') {
    const int answer = core::ParseDateText(&raw, text);
    // An invalid date leaves the record bytes untouched; any other answer, -2 included, still
    // stores what the parser gave.
    if (answer == -1) return -1;
    for (int i = 0; i < std::min(node->length, 4); ++i) value[i] = static_cast<char>((raw >> (8 * i)) & 0xFF);
    return answer;
  }
  // Conversion stops at the first character that is not part of a number, so "12.34" would be read
  // as 12. Empty text gives 0.
  if (std::isupper(static_cast<unsigned char>(node->type)))
    raw = static_cast<std::uint32_t>(std::strtol(text.c_str(), nullptr, 10));
  else
    raw = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
  for (int i = 0; i < std::min(node->length, 4); ++i) value[i] = static_cast<char>((raw >> (8 * i)) & 0xFF);
  return 0;
}

int NormaliseAmountText(std::string& text) {
  text.erase(0, text.find_first_not_of(' '));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  const char separator = AmountSeparator();
  const std::size_t at = separator != 0 ? text.find(separator) : std::string::npos;
  if (at == std::string::npos) {
    if (text.empty()) return 0;
    // Without a decimal character the length decides: "1234" becomes "123400", "12345" becomes
    // "123450", and six characters stay as they are. A minus sign counts as a character.
    if (text.size() >= 7) {
      text.clear();
      return kAmountTooLong;
    }
    if (text.size() < 5) text += "00";
    else if (text.size() == 5) text += "0";
    return 0;
  }
  if (text.find(separator, at + 1) != std::string::npos) {
    text.clear();
    return kTwoSeparators;
  }
  std::string decimals = text.substr(at + 1);
  // Exactly two decimals are kept, filled or cut but not rounded: "12.5" gives "1250", "12.345"
  // gives "1234" and "12." gives "1200".
  decimals.resize(2, '0');
  text = text.substr(0, at) + decimals;
  return 0;
}

std::string ShowAmountText(std::string digits) {
  const char separator = AmountSeparator();
  digits.erase(0, digits.find_first_not_of(' '));
  if (digits.empty() || separator == 0) return digits;
  // The sign is set aside so that the zeros go behind it: "-5" becomes "005", then "0.05", then
  // "-0.05".
  const bool negative = digits[0] == '-';
  if (negative) digits.erase(0, 1);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  digits.insert(digits.size() - 2, 1, separator);
  return negative ? "-" + digits : digits;
}

}  // namespace ql::winclient
