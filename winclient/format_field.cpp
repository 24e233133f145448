#include "winclient/format_field.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/char_case.h"
#include "core/data_dictionary.h"
#include "core/dates.h"
#include "core/dictionary_state.h"
#include "core/localised_words.h"
#include "core/string_files.h"
#include "winclient/field_node.h"

namespace ql::winclient {
namespace {

constexpr int kAmountPictureId = 3612;
constexpr std::size_t kAmountPictureLength = 8;
constexpr int kNumberPlaces = 9;
constexpr int kUnknownMonthId = 3692;
constexpr int kAmountTooLong = 733;
constexpr int kTwoSeparators = 736;

struct DateLetters {
  char day, month, year;
};

char LetterOf(int id, char fallback) {
  const char c = core::UpperChar(core::LocalisedLetter(id));
  return c != '\0' ? c : fallback;
}

DateLetters Letters() {
  return {LetterOf(core::string_id::kDayLetter, 'D'), LetterOf(core::string_id::kMonthLetter, 'M'),
          LetterOf(core::string_id::kYearLetter, 'Y')};
}

// Two places: a blank (or a zero) before a number below 10.
std::string TwoPlaces(unsigned value, bool zeroPad) {
  std::string text = std::to_string(value);
  if (text.size() < 2) text.insert(0, 1, zeroPad ? '0' : ' ');
  return text;
}

std::string MonthName(unsigned month) {
  const int id = month >= 1 && month <= 12 ? core::string_id::kJanuary + static_cast<int>(month) - 1 : kUnknownMonthId;
  return core::StringText(id).substr(0, 3);
}

char PictureAt(const std::string& picture, std::size_t i) {
  return i < picture.size() ? core::UpperChar(picture[i]) : '\0';
}

// The node's picture, or the one a field of that type makes for itself.
std::string PictureOf(char type, int length, const char* picture) {
  if (picture != nullptr) return picture;
  if (type == 'C') return AmountPicture();
  if (type == 'N') return std::string(kNumberPlaces, '_');
  return std::string(static_cast<std::size_t>(std::max(0, length - 1)), '_');
}

int CopyOut(const std::string& text, char* out, int outSize) {
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(outSize - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<int>(n);
}

// A month's three-letter name, as the date picture writes it, read as its full name.
std::string WithFullMonthNames(std::string text) {
  for (char& c : text) c = core::UpperChar(c);
  for (int m = 0; m < 12; ++m) {
    std::string name = core::LocalisedString(core::string_id::kJanuary + m);
    for (char& c : name) c = core::UpperChar(c);
    if (name.size() <= 3 || text.find(name) != std::string::npos) continue;
    const std::string shortName = name.substr(0, 3);
    for (std::size_t at = text.find(shortName); at != std::string::npos; at = text.find(shortName, at + 1)) {
      const bool startsRun = at == 0 || !std::isalpha(static_cast<unsigned char>(text[at - 1]));
      const std::size_t end = at + shortName.size();
      const bool endsRun = end >= text.size() || !std::isalpha(static_cast<unsigned char>(text[end]));
      if (startsRun && endsRun) {
        text.replace(at, shortName.size(), name);
        return text;
      }
    }
  }
  return text;
}

int FormatTyped(char type, int length, const std::string& picture, const char* value, char* out, int outSize) {
  if (out == nullptr || outSize <= 0) return 0;
  std::memset(out, 0, static_cast<std::size_t>(std::min(outSize, kFormattedWidth + 1)));
  if (value == nullptr || type == 0 || core::IsTextType(type)) return 0;
  const int width = std::min(length, 4);
  std::uint32_t raw = 0;
  for (int i = 0; i < width; ++i) raw |= static_cast<std::uint32_t>(static_cast<unsigned char>(value[i])) << (8 * i);
  const int room = std::max(kFormattedWidth, static_cast<int>(picture.size()));
  const int size = std::min(outSize, room + 1);
  if (type == 'D') return CopyOut(FormatDateValue(raw), out, size);
  char text[32];
  if (std::islower(static_cast<unsigned char>(type))) {
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(raw));
  } else if (width == 2) {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<std::int16_t>(raw)));
  } else {
    const long wide = width == 1 ? static_cast<std::int8_t>(raw) : static_cast<std::int32_t>(raw);
    std::snprintf(text, sizeof text, "%ld", wide);
  }
  std::string shown = text;
  if (type == 'Z') shown = ZeroFillText(picture, shown);
  else if (type == 'N' || type == 'n' || type == 'C') shown = FormatNumberPicture(picture, shown);
  return CopyOut(shown, out, size);
}

}  // namespace

std::string AmountPicture() {
  std::string text = core::StringText(kAmountPictureId);
  const std::size_t last = text.rfind('_');
  text = last == std::string::npos ? std::string() : text.substr(0, last + 1);
  if (text.size() > kAmountPictureLength) text = text.substr(text.size() - kAmountPictureLength);
  return text;
}

char AmountSeparator() {
  const std::string picture = core::StringText(kAmountPictureId);
  const std::size_t last = picture.rfind('_');
  if (last == std::string::npos || last < 2 || picture[last - 2] == '_') return 0;
  return picture[last - 2];
}

int CountPlaceholders(const std::string& picture) {
  return static_cast<int>(std::count(picture.begin(), picture.end(), '_'));
}

std::string ZeroFillText(const std::string& picture, std::string text) {
  const std::size_t places = static_cast<std::size_t>(CountPlaceholders(picture));
  if (text.size() < places) text.insert(0, places - text.size(), '0');
  return text;
}

std::string FormatNumberPicture(const std::string& picture, std::string text) {
  const std::size_t places = static_cast<std::size_t>(CountPlaceholders(picture));
  text.erase(0, text.find_first_not_of(' '));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.size() < places) text.insert(0, places - text.size(), ' ');
  const bool negative = text.find('-') != std::string::npos;
  for (std::size_t i = 0; i + 1 < text.size() && !negative; ++i) {
    if (text[i] == '0') text[i] = ' ';
    else if (text[i] != ' ') break;
  }
  const char separator = AmountSeparator();
  if (separator != 0 && picture.size() >= 3 && picture[picture.size() - 3] == separator) {
    for (std::size_t i = text.size() >= 3 ? text.size() - 3 : 0; i < text.size(); ++i)
      if (text[i] == ' ') text[i] = '0';
  }
  return text;
}

std::string DatePictureInForce() {
  const auto& set = core::CurrentDictionaryState().datePicture;
  if (set[0] != '\0') return std::string(set.data());
  const DateLetters l = Letters();
  return {l.day, l.day, '-', l.month, l.month, l.month, '-', l.year, l.year};
}

std::string FormatDateValue(std::uint32_t date) {
  if (date == 0) return "";
  std::string picture = DatePictureInForce();
  const bool zeroPad = !picture.empty() && picture[0] == '0';
  if (zeroPad) picture.erase(0, 1);
  const DateLetters l = Letters();
  unsigned day = core::DateDay(date);
  const unsigned month = core::DateMonth(date);
  const unsigned year = core::DateYear(date);
  const bool exact = day != core::kAnyMonthOrDay && (day & core::kExactMark) != 0;
  if (exact) day &= ~core::kExactMark;
  bool dayDone = false, monthDone = false, yearDone = false;
  std::string out;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    const char c = PictureAt(picture, i);
    if (c == l.day) {
      if (!dayDone) out += day == core::kAnyMonthOrDay ? " *" : TwoPlaces(day, zeroPad);
      dayDone = true;
    } else if (c == l.month) {
      if (!monthDone) {
        const bool named = PictureAt(picture, i + 2) == l.month;
        if (month == core::kAnyMonthOrDay) out += named ? " * " : " *";
        else out += named ? MonthName(month) : TwoPlaces(month, zeroPad);
      }
      monthDone = true;
    } else if (c == l.year) {
      if (!yearDone) {
        const bool full = PictureAt(picture, i + 2) == l.year;
        if (year == core::kAnyMonthOrDay) out += full ? "   *" : " *";
        else out += full ? std::to_string(year) : TwoPlaces(year % 100, zeroPad);
      }
      yearDone = true;
    } else {
      out += picture[i];
    }
  }
  if (exact) out += '!';
  return out;
}

int FormatFieldValue(const FieldNode* node, const char* value, char* out, int outSize) {
  if (node == nullptr) return FormatTyped(0, 0, "", value, out, outSize);
  return FormatTyped(node->type, node->length, PictureOf(node->type, node->length, node->picture), value, out, outSize);
}

int FormatFieldValue(int field, const char* value, char* out, int outSize) {
  const char type = core::FieldType(field);
  const int length = core::FieldLength(field);
  return FormatTyped(type, length, PictureOf(type, length, core::FieldMask(field)), value, out, outSize);
}

int ParseFieldText(const FieldNode* node, char* value, const std::string& text) {
  if (node == nullptr || value == nullptr) return 0;
  std::uint32_t raw = 0;
  if (node->type == 'D') {
    const int answer = core::ParseDateText(&raw, WithFullMonthNames(text));
    if (answer == -1) return -1;
    for (int i = 0; i < std::min(node->length, 4); ++i) value[i] = static_cast<char>((raw >> (8 * i)) & 0xFF);
    return answer;
  }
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
  decimals.resize(2, '0');
  text = text.substr(0, at) + decimals;
  return 0;
}

std::string ShowAmountText(std::string digits) {
  const char separator = AmountSeparator();
  digits.erase(0, digits.find_first_not_of(' '));
  if (digits.empty() || separator == 0) return digits;
  const bool negative = digits[0] == '-';
  if (negative) digits.erase(0, 1);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  digits.insert(digits.size() - 2, 1, separator);
  return negative ? "-" + digits : digits;
}

}  // namespace ql::winclient
