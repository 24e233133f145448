/*
 * Turns a record into an index key in one pass over the key's fields and then corrects the bytes
 * in place. BuildKey copies the fields, upper-casing text and turning numbers round, and notes
 * where the text parts lie. RestoreStoredWord then rewrites a localised first field, and
 * CollateKeyField works on the noted text parts last. That order matters, because the localised
 * words are compared and written as plain text and so must be settled before collation changes the
 * bytes.
 */
#include "core/key_builder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/byte_order.h"
#include "core/char_case.h"
#include "core/collation.h"
#include "core/custom_field_types.h"
#include "core/data_dictionary.h"
#include "core/localised_words.h"
#include "core/record_forms.h"

namespace ql::core {
namespace {

constexpr int kCustomNumberField = 113;
constexpr std::size_t kCodeWidth = 9;

int KeyWidth(int t, const FieldDef& d) {
  return (t == kWords || d.length <= kKeyFieldWidthCap) ? d.length : kKeyFieldWidthCap;
}

int PaddedCustomLength(int k) { return k == 2 ? 24 : 23; }

// The text may fill the whole width without a terminator, so the search ends at the width.
std::string TextOfKeyField(const std::uint8_t* p, int width) {
  const std::uint8_t* end = std::find(p, p + width, std::uint8_t{0});
  return std::string(p, end);
}

// The whole width is cleared first, so that no tail of a longer localised word stays behind the
// stored one.
void WriteWord(std::uint8_t* p, int width, const char* word) {
  std::memset(p, 0, static_cast<std::size_t>(width));
  std::memcpy(p, word, std::min(std::strlen(word), static_cast<std::size_t>(width)));
}

// Brings a localised word at the start of the key back to its stored form.
void RestoreStoredWord(int t, int k, std::uint8_t* key, int width) {
  if (k != 1) return;
  if (t == kApplicat) {
    std::string word = LocalisedString(string_id::kExternal);
    if (word.size() > kCodeWidth - 1) word.resize(kCodeWidth - 1);  // as the display form holds it
    // Without the check for an empty word, a missing string would equal an empty key field and
    // turn it into EXTERNAL.
    if (!word.empty() &&
        CollateCompareNoCase(TextOfKeyField(key, width).c_str(), word.c_str()) == 0)
      WriteWord(key, static_cast<int>(kCodeWidth), "EXTERNAL");
  } else if (t == kSecurity) {
    DelocaliseSecurityWord(std::span<std::uint8_t>(key, kCodeWidth), false);
  } else if (t == kDsGroups) {
    // The key text is upper-cased already, so the word is compared in upper case too.
    std::string word = LocalisedString(string_id::kAll);
    if (word.size() > static_cast<std::size_t>(width - 1)) word.resize(width - 1);
    for (char& c : word) c = UpperChar(c);
    if (!word.empty() && CollateCompare(TextOfKeyField(key, width).c_str(), word.c_str()) == 0)
      WriteWord(key, width, "ALL");
  }
}

void CollateKeyField(int t, std::uint8_t* p, int width) {
  std::size_t n = static_cast<std::size_t>(width);
  if (t == kWords) {
    // The "%" and the section number keep their bytes.
    const std::uint8_t* percent = std::find(p, p + width, std::uint8_t{'%'});
    // With "INVOICE%12" n is 7; without a percent sign the search ends at the width and the whole
    // field is translated.
    n = static_cast<std::size_t>(percent - p);
  }
  CollateText(reinterpret_cast<char*>(p), n);
}

}  // namespace

int BuildKey(int t, int k, std::span<std::uint8_t> key, std::span<const std::uint8_t> record) {
  auto fields = KeyFields(t, k);
  if (fields.empty() || record.size() < RecordLength(t)) return -1;
  // Done before the loops below ask FieldOf for widths and types, since the type decides whether a
  // field is copied as text or as a number.
  if (t == kCustom) SetLookupValueTypes(record[FieldOffset(kCustomNumberField)]);

  int total = 0;
  for (std::uint16_t f : fields) total += KeyWidth(t, FieldOf(f));
  // Fields adding up to 20 bytes in CUSTOM key 2 give a key of 24.
  int length = t == kCustom ? std::max(total, PaddedCustomLength(k)) : total;
  if (key.size() < static_cast<std::size_t>(length)) return -1;

  std::uint8_t* out = key.data();
  struct TextPart { std::uint8_t* at; int width; };
  TextPart texts[kMaxKeysPerTable] = {};
  int textCount = 0;
  for (std::uint16_t f : fields) {
    FieldDef d = FieldOf(f);
    int w = KeyWidth(t, d);
    const std::uint8_t* in = record.data() + d.offset;
    if (IsTextType(d.type)) {
      std::memcpy(out, in, static_cast<std::size_t>(w));
      for (int i = 0; i < w && out[i] != 0; ++i) out[i] = UpperChar(out[i]);
      texts[textCount++] = {out, w};
    } else if (w == 4) {
      // High byte first makes a byte comparison follow the value: 1 and 256 become 00 00 00 01 and
      // 00 00 01 00, while in the record's low-byte-first form 256 would sort before 1.
      PutBe32(out, GetLe32(in));
    } else if (w == 2) {
      PutBe16(out, GetLe16(in));
    } else {
      std::memcpy(out, in, static_cast<std::size_t>(w));
    }
    out += w;
  }
  RestoreStoredWord(t, k, key.data(), KeyWidth(t, FieldOf(fields[0])));
  // The field loop does not write these bytes, so old buffer contents would otherwise become part
  // of the key.
  if (total < length) std::memset(key.data() + total, 0, static_cast<std::size_t>(length - total));

  if (CurrentCollationOrder() != 0) {  // a CollateText call loads the order when needed
    for (int i = 0; i < textCount; ++i) CollateKeyField(t, texts[i].at, texts[i].width);
  }
  return length;
}

}  // namespace ql::core
