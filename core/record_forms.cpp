/*
 * Converts a record in place between the words and letters kept in the files and those of the
 * installation's string files. LocaliseRecord and DelocaliseRecord first check the table number
 * and the buffer size, then convert the one-letter fields, then the word fields that
 * ConvertTableFields picks for the table. Both directions read the same constant tables, so an
 * entry changed there takes effect both ways. The way back recognises a word by working out again
 * what the way there would have written, including the cut to the field's size.
 */
#include "core/record_forms.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "core/char_case.h"
#include "core/collation.h"
#include "core/data_dictionary.h"
#include "core/localised_words.h"
#include "core/record_fields.h"

namespace ql::core {
namespace {

// Order counts on the way back: DelocaliseFlagLetters takes the first entry of the field whose
// display letter matches, so if two strings of field 30 began with the same letter, the upper
// entry would win. Field 30 lists its own N and Y, so their display letters come from strings 3631
// and 3630 and not from NoLetter and YesLetter.
constexpr std::array<FlagLetterEntry, 20> kFlagLetters{{
    {30, 'N', 3631}, {30, 'Y', 3630}, {30, 'C', 3662},
    {31, 'I', 3659}, {31, 'E', 3660}, {31, 'A', 3661},
    {95, 'R', 3692}, {95, 'L', 3693}, {95, 'S', 3694},
    {102, 'A', 3678}, {102, 'D', 3679},
    {127, 'R', 3697}, {127, 'V', 3698},
    {169, 'N', 3873}, {169, 'B', 3874}, {169, 'E', 3652},
    {186, 'N', 3670}, {186, 'A', 3669}, {186, 'C', 3671},
    {0, 0, 0},
}};

struct StoredWord {
  const char* stored;
  int stringId;
  std::uint8_t code;  // the code byte of the security list form
};
// The order decides which word wins when a list holds more than one: PUBLIC is looked for first,
// wherever it stands. The codes 1 to 3 lie below the blank, so they cannot be mistaken for a
// printable character of the list.
constexpr std::array<StoredWord, 3> kSecurityWords{{
    {"PUBLIC", string_id::kPublic, 2},
    {"SEMIPRIV", string_id::kSemiPrivate, 3},
    {"PRIVATE", string_id::kPrivate, 1},
}};
// Tested in this order both ways.
constexpr std::array<StoredWord, 8> kOsNames{{
    {"DOS", 3654, 0}, {"UNIX", 3655, 0}, {"EXT", 3656, 0}, {"VMS", 3711, 0},
    {"OTHR", 3712, 0}, {"AOS", 3710, 0}, {"OS/2", 3657, 0}, {"MAC", 3709, 0},
}};
// Paired by index with kDateOrderIds: entry k of both belongs to the same part of the date.
constexpr std::array<char, 3> kDateOrderLetters{'D', 'M', 'Y'};
constexpr std::array<int, 3> kDateOrderIds{string_id::kDayLetter, string_id::kMonthLetter,
                                           string_id::kYearLetter};

constexpr std::uint8_t kBlank = ' ';

// A missing string acts as the stored word, so a record never loses a value to a gap in
// the string files.
std::string Localised(int id, std::string_view stored) {
  std::string s = LocalisedString(id);
  return s.empty() ? std::string(stored) : s;
}
char LocalisedFirstLetter(int id, char stored) {
  char c = LocalisedLetter(id);
  return c != '\0' ? c : stored;
}

std::string Upper(std::string s) {
  for (char& c : s) c = UpperChar(c);
  return s;
}

// What a field of this size can hold of a word (length - 1 characters).
std::string Fit(std::string word, std::size_t fieldSize) {
  // A size of 0 must leave here, because fieldSize - 1 would wrap round to a huge number. A 9-byte
  // field holds 8 characters, so a 10-letter word comes back as its first 8.
  if (fieldSize == 0) return {};
  if (word.size() > fieldSize - 1) word.resize(fieldSize - 1);
  return word;
}

// A field without a zero byte counts in full, because find then answers end().
std::size_t TextLength(std::span<const std::uint8_t> field) {
  auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  return static_cast<std::size_t>(end - field.begin());
}

std::string TextOf(std::span<const std::uint8_t> field) {
  return std::string(field.begin(), field.begin() + static_cast<long>(TextLength(field)));
}

// Clears `clear` bytes from the start, then writes the text (cut to the field) and, when
// there is room, a terminator.
void WriteText(std::span<std::uint8_t> field, std::size_t clear, std::string_view text) {
  // An empty field has no byte for the terminator, and size() - 1 below would wrap.
  if (field.empty()) return;
  // Bytes from clear onwards keep what they hold, unless the text or its terminator covers them.
  // With clear 3 and a 5-letter word in a longer field, the word takes bytes 0 to 4, the
  // terminator byte 5, and the rest stays as it was.
  std::fill_n(field.begin(), std::min(clear, field.size()), std::uint8_t{0});
  std::size_t n = std::min(text.size(), field.size() - 1);
  std::memcpy(field.data(), text.data(), n);
  field[n] = 0;
}

bool Equal(const std::string& a, const std::string& b) {
  return CollateCompare(a.c_str(), b.c_str()) == 0;
}

// Position of word in text as a whole word (at the start or after a blank, followed by the
// end or a blank), or npos.
std::size_t FindWholeWord(const std::string& text, const std::string& word) {
  if (word.empty()) return std::string::npos;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    bool startOk = at == 0 || text[at - 1] == ' ';
    std::size_t end = at + word.size();
    bool endOk = end == text.size() || text[end] == ' ';
    if (startOk && endOk) return at;
  }
  return std::string::npos;
}

const FlagLetterEntry* FindEntry(int field, char stored) {
  for (const FlagLetterEntry& e : FlagLetterTable())
    if (e.field == field && e.storedLetter == stored) return &e;
  return nullptr;
}

// Length 2 is one letter and its terminator. Fields that do not fit the record are passed over, so
// convert can read bytes[0] without a test.
template <typename Convert>
void ForEachFlagField(std::span<std::uint8_t> record, int t, Convert convert) {
  if (t == kReports) return;  // its letters are not flags
  for (std::uint16_t f : TableFields(t)) {
    FieldDef d = FieldOf(f);
    if (d.type != 'A' || d.length != 2) continue;
    auto bytes = FieldBytes(record, f);
    if (!bytes.empty()) convert(static_cast<int>(f), bytes);
  }
}

// The span is empty when the field does not fit, and it is handed on untested, so the conversions
// called with it must accept an empty field.
std::span<std::uint8_t> Field(std::span<std::uint8_t> record, int f) {
  return FieldBytes(record, f);
}

}  // namespace

std::span<const FlagLetterEntry> FlagLetterTable() {
  return std::span<const FlagLetterEntry>(kFlagLetters.data(), kFlagLetters.size() - 1);
}

void LocaliseFlagLetters(std::span<std::uint8_t> record, int t) {
  const char yes = YesLetter(), no = NoLetter();
  ForEachFlagField(record, t, [&](int f, std::span<std::uint8_t> bytes) {
    char letter = static_cast<char>(bytes[0]);
    if (const FlagLetterEntry* e = FindEntry(f, letter)) {
      bytes[0] = static_cast<std::uint8_t>(LocalisedFirstLetter(e->stringId, e->storedLetter));
    } else {
      // A letter the table does not list for this field is taken as yes or no: 'Y' gives the yes
      // letter, and any other value, a zero byte included, gives the no letter.
      bytes[0] = static_cast<std::uint8_t>(letter == 'Y' ? yes : no);
    }
  });
}

void DelocaliseFlagLetters(std::span<std::uint8_t> record, int t) {
  const char yes = YesLetter();
  ForEachFlagField(record, t, [&](int f, std::span<std::uint8_t> bytes) {
    char letter = static_cast<char>(bytes[0]);
    // FindEntry searches by stored letter and is no help here, where the display letter is what is
    // known.
    for (const FlagLetterEntry& e : FlagLetterTable()) {
      if (e.field == f && LocalisedFirstLetter(e.stringId, e.storedLetter) == letter) {
        bytes[0] = static_cast<std::uint8_t>(e.storedLetter);
        // Leaves the lambda for this field only; ForEachFlagField goes on with the next one.
        return;
      }
    }
    bytes[0] = static_cast<std::uint8_t>(letter == yes ? 'Y' : 'N');
  });
}

void LocaliseSecurityWord(std::span<std::uint8_t> field, bool listForm) {
  if (field.empty()) return;
  if (listForm) {
    std::size_t length = TextLength(field);
    for (const StoredWord& w : kSecurityWords) {
      auto end = field.begin() + static_cast<long>(length);
      // The search ends at the terminator, so bytes left behind the text are not taken for a code.
      auto at = std::find(field.begin(), end, w.code);
      if (at == end) continue;
      std::size_t pos = static_cast<std::size_t>(at - field.begin());
      std::string word = Upper(Localised(w.stringId, w.stored));
      // The last byte of the field is kept free. With the code at position 14 of a 20-byte list,
      // at most 20 - 1 - 14 = 5 letters are written. The subtraction cannot wrap, since pos is
      // below the field's size.
      std::size_t n = std::min(word.size(), field.size() - 1 - pos);
      std::memcpy(field.data() + pos, word.data(), n);
      // The list ends after the PUBLIC word: the rest of a public document's list counts
      // for nothing.
      if (w.code == 2) field[pos + n] = 0;
      // One word is converted per list; a further code byte stays as it is.
      return;
    }
    return;
  }
  std::string text = TextOf(field);
  for (const StoredWord& w : kSecurityWords) {
    if (Equal(text, w.stored)) {
      WriteText(field, field.size(), Upper(Localised(w.stringId, w.stored)));
      return;
    }
  }
}

void DelocaliseSecurityWord(std::span<std::uint8_t> field, bool listForm) {
  if (field.empty()) return;
  std::string text = TextOf(field);
  for (const StoredWord& w : kSecurityWords) {
    // Upper-cased because LocaliseSecurityWord writes the word that way and FindWholeWord compares
    // byte by byte.
    std::string word = Upper(Localised(w.stringId, w.stored));
    if (!listForm) word = Fit(word, field.size());  // what the display form could hold
    std::size_t pos = FindWholeWord(text, word);
    if (pos == std::string::npos) continue;
    if (listForm) {
      field[pos] = w.code;
      // Code and blanks take up as many bytes as the word did, so what follows in the list keeps
      // its place. For PUBLIC at position 2, byte 2 becomes the code and bytes 3 to 7 become
      // blanks.
      std::fill_n(field.begin() + static_cast<long>(pos) + 1, word.size() - 1, kBlank);
    } else {
      WriteText(field, field.size(), w.stored);
    }
    return;
  }
}

void LocaliseExternalWord(std::span<std::uint8_t> field) {
  if (Equal(TextOf(field), "EXTERNAL"))
    WriteText(field, field.size(), Upper(Localised(string_id::kExternal, "EXTERNAL")));
}

void DelocaliseExternalWord(std::span<std::uint8_t> field) {
  // Cut to the field like the display form, or a word too long for the field would not be
  // recognised again. Case does not matter in the comparison, so the word is not upper-cased here.
  std::string word = Fit(Localised(string_id::kExternal, "EXTERNAL"), field.size());
  if (CollateCompareNoCase(TextOf(field).c_str(), word.c_str()) == 0)
    WriteText(field, field.size(), "EXTERNAL");
}

void LocaliseAllWord(std::span<std::uint8_t> field) {
  // Clearing 3 bytes removes the stored word itself, which matters when the display word is
  // shorter.
  if (Equal(TextOf(field), "ALL")) WriteText(field, 3, Localised(string_id::kAll, "ALL"));
}

// The display word may be longer than ALL, so its full length is cleared before the stored word
// goes in.
void DelocaliseAllWord(std::span<std::uint8_t> field) {
  std::string text = TextOf(field);
  if (Equal(text, Fit(Localised(string_id::kAll, "ALL"), field.size())))
    WriteText(field, text.size(), "ALL");
}

void LocaliseOsName(std::span<std::uint8_t> field) {
  std::string text = TextOf(field);
  for (const StoredWord& w : kOsNames) {
    if (Equal(text, w.stored)) {
      WriteText(field, field.size(), Localised(w.stringId, w.stored));
      return;
    }
  }
}

void DelocaliseOsName(std::span<std::uint8_t> field) {
  std::string text = TextOf(field);
  for (const StoredWord& w : kOsNames) {
    // If two display names agree once cut to the field, 4 characters in a 5-byte one, the first in
    // kOsNames wins.
    if (Equal(text, Fit(Localised(w.stringId, w.stored), field.size()))) {
      WriteText(field, text.size(), w.stored);
      return;
    }
  }
}

void LocaliseDateOrder(std::span<std::uint8_t> field) {
  std::size_t length = TextLength(field);
  for (std::size_t i = 0; i < length; ++i) {
    for (std::size_t k = 0; k < kDateOrderLetters.size(); ++k) {
      if (field[i] == static_cast<std::uint8_t>(kDateOrderLetters[k])) {
        field[i] = static_cast<std::uint8_t>(LocalisedFirstLetter(kDateOrderIds[k],
                                                                  kDateOrderLetters[k]));
        // One conversion per character: without the break, a day letter that came out as 'M' would
        // be converted again as the month.
        break;
      }
    }
  }
}

void DelocaliseDateOrder(std::span<std::uint8_t> field) {
  std::size_t length = TextLength(field);
  for (std::size_t i = 0; i < length; ++i) {
    for (std::size_t k = 0; k < kDateOrderLetters.size(); ++k) {  // day first
      // Characters that match no letter, such as separators, stay. Where two strings give the same
      // letter, the earlier entry wins.
      if (field[i] == static_cast<std::uint8_t>(
                          LocalisedFirstLetter(kDateOrderIds[k], kDateOrderLetters[k]))) {
        field[i] = static_cast<std::uint8_t>(kDateOrderLetters[k]);
        break;
      }
    }
  }
}

namespace {

// The per-table conversions besides the flag letters, in the order they run.
void ConvertTableFields(int t, std::span<std::uint8_t> record, bool toDisplay) {
  switch (t) {
    case kProfiles:
      if (toDisplay) {
        // Field 4 is a list with the word somewhere inside it, hence the list form; the tables
        // below hold the word in a field of its own.
        LocaliseSecurityWord(Field(record, 4), true);
        LocaliseExternalWord(Field(record, 6));
        LocaliseOsName(Field(record, 39));
      } else {
        DelocaliseSecurityWord(Field(record, 4), true);
        DelocaliseExternalWord(Field(record, 6));
        DelocaliseOsName(Field(record, 39));
      }
      break;
    case kUsers:
    case kSecurity:
    case kSecUser: {
      int f = t == kUsers ? 63 : t == kSecurity ? 121 : 125;
      if (toDisplay) LocaliseSecurityWord(Field(record, f), false);
      else DelocaliseSecurityWord(Field(record, f), false);
      break;
    }
    case kApplicat:
      if (toDisplay) LocaliseExternalWord(Field(record, 87));
      else DelocaliseExternalWord(Field(record, 87));
      break;
    case kControl:
      if (toDisplay) LocaliseDateOrder(Field(record, 172));
      else DelocaliseDateOrder(Field(record, 172));
      break;
    case kDsGroups:
    case kDsGlobal: {
      int f = t == kDsGroups ? 268 : 271;
      if (toDisplay) LocaliseAllWord(Field(record, f));
      else DelocaliseAllWord(Field(record, f));
      break;
    }
    default:
      break;
  }
}

bool Fits(int t, std::span<std::uint8_t> record) {
  // The table number is tested first, so RecordLength is asked about known tables only. A buffer
  // longer than the record passes.
  return IsTableNumber(t) && record.size() >= RecordLength(t);
}

}  // namespace

// Must run once per record read. With 'J' as the yes letter, a second run would find 'J' in a
// plain flag, not 'Y', and turn it into the no letter.
bool LocaliseRecord(int t, std::span<std::uint8_t> record) {
  if (!Fits(t, record)) return false;
  LocaliseFlagLetters(record, t);
  ConvertTableFields(t, record, true);
  return true;
}

// Expects the display form. With 'J' as the yes letter, a plain flag already back at 'Y' would not
// match it and would become 'N'.
bool DelocaliseRecord(int t, std::span<std::uint8_t> record) {
  if (!Fits(t, record)) return false;
  DelocaliseFlagLetters(record, t);
  ConvertTableFields(t, record, false);
  return true;
}

}  // namespace ql::core
