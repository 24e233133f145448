// The two forms of a record. The stored form (.dat files, request blocks, the journal) holds
// language-neutral words and letters: "PUBLIC", "SEMIPRIV", "PRIVATE", "EXTERNAL", "ALL", the
// operating-system names, "Y"/"N" and other one-letter codes, the date-order letters
// "D", "M", "Y". The display form holds the installation's words from the string files.
// LocaliseRecord converts stored -> display after every read, DelocaliseRecord back before
// every write; both work in place and touch only the fields listed in record_forms.cpp.
//
// In the stored form of a profile's security list (field 4) the first security word found
// is replaced by a code byte (PUBLIC 2, SEMIPRIV 3, PRIVATE 1) followed by blanks.
#pragma once

#include <cstdint>
#include <span>

namespace ql::core {

// Static table 40: the one-letter codes of 2-byte text fields that are not yes/no flags.
// The display letter is the first letter of the string.
struct FlagLetterEntry {
  std::uint16_t field;  // 0 ends the table
  char storedLetter;
  std::uint16_t stringId;
};
std::span<const FlagLetterEntry> FlagLetterTable();  // without the closing entry

// Whole records of table t; false (record untouched) when t is unknown or the buffer is
// shorter than the table's record length.
bool LocaliseRecord(int t, std::span<std::uint8_t> record);
bool DelocaliseRecord(int t, std::span<std::uint8_t> record);

// The single conversions, each in place. Flag letters: every 'A' field of length 2 of table
// t (REPORTS is left alone); a letter table 40 does not list is a yes/no flag.
void LocaliseFlagLetters(std::span<std::uint8_t> record, int t);
void DelocaliseFlagLetters(std::span<std::uint8_t> record, int t);
// Security words, in a whole 9-byte field or (listForm) in a profile's security list.
void LocaliseSecurityWord(std::span<std::uint8_t> field, bool listForm);
void DelocaliseSecurityWord(std::span<std::uint8_t> field, bool listForm);
// "EXTERNAL" in a 9-byte application field.
void LocaliseExternalWord(std::span<std::uint8_t> field);
void DelocaliseExternalWord(std::span<std::uint8_t> field);
// "ALL" in a dataset group name.
void LocaliseAllWord(std::span<std::uint8_t> field);
void DelocaliseAllWord(std::span<std::uint8_t> field);
// Operating-system names in a 5-byte environment field.
void LocaliseOsName(std::span<std::uint8_t> field);
void DelocaliseOsName(std::span<std::uint8_t> field);
// The date-order letters of a date picture.
void LocaliseDateOrder(std::span<std::uint8_t> field);
void DelocaliseDateOrder(std::span<std::uint8_t> field);

}  // namespace ql::core
