/*
 * Tests codes by looking for the record each would name: the key field of a zeroed record is
 * filled with the upper-cased code and the table is searched. The single-code checks share that
 * search and the reporting, and differ in table, field and message. ValidateSecurityList builds on
 * the user and group checks, calling them without a log while it works through several entries, so
 * that at most one message comes out.
 */
#include "mailimport/code_checks.h"

#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "dos/api.h"
#include "mailutil/control_record.h"
#include "mailutil/library_text.h"
#include "mailutil/localised_words.h"
#include "mailutil/log.h"
#include "mailutil/record_layout.h"
#include "mailutil/result_codes.h"

namespace ql::mailimport {
namespace {

using namespace mailutil;

constexpr int kSecurityCodeField = 121;
// Cannot be reached within kSecurityListLength: 33 one-character entries and the 32 blanks between
// them already fill the 65 characters.
constexpr std::size_t kMaxSecurityEntries = 35;
constexpr std::size_t kSecurityListLength = 65;  // what a profile holds
constexpr int kViewString = 3698;
constexpr int kFirstSecurityWord = 3647;  // PUBLIC, SEMIPRIV, PRIVATE
constexpr int kLastSecurityWord = 3649;

// Whether the record whose key field holds the code exists.
bool RecordExists(int table, int keyField, std::string_view code) {
  if (code.empty() || code.size() > kCodeLength) return false;
  std::vector<std::uint8_t> record(core::RecordLength(table), 0);
  core::PutFieldText(record, keyField, UpperText(code));
  return dos::ApiFindRecord(table, 1, record) == 0;
}

int Checked(bool valid, const char* message, std::string_view code, Stream* log) {
  if (valid) return kResultOk;
  LogMessage(log, message, ToDisplayText(code).c_str());
  return kResultFail;
}

// Both sides are upper-cased, so neither the typed case nor that of the localised strings matters.
bool IsSecurityWord(std::string_view entry) {
  const std::string upper = UpperText(entry);
  for (int id = kFirstSecurityWord; id <= kLastSecurityWord; ++id)
    if (upper == UpperText(GetUtilityString(id, 0, 0, "", nullptr))) return true;
  return false;
}

bool UsersMayBeListed() {
  const auto control = GetControlRecord();
  const char letter = static_cast<char>(control[control_offset::kSecurityLetter]);
  return IsLetterOf(string_id::kUserEntries, std::string_view(&letter, 1));
}

}  // namespace

int IsValidUser(std::string_view code, Stream* log) {
  return Checked(RecordExists(core::kUsers, user_field::kUserId, code), "User code (%s) is not valid.", code, log);
}

int IsValidApplication(std::string_view code, Stream* log) {
  return Checked(RecordExists(core::kApplicat, application_field::kCode, code),
                 "Application code (%s) is not valid.", code, log);
}

int IsValidDocType(std::string_view code, Stream* log) {
  return Checked(RecordExists(core::kDocTypes, document_type_field::kCode, code), "Document Type (%s) is not valid.",
                 code, log);
}

int IsSecurityGroup(std::string_view code, Stream* log) {
  return Checked(RecordExists(core::kSecurity, kSecurityCodeField, code), "Security code (%s) is not valid.", code,
                 log);
}

int ValidateSecurityList(std::string_view list, Stream* log) {
  // A cut list would grant what its whole did not say.
  if (list.size() > kSecurityListLength) return Checked(false, "Security code (%s) is not valid.", list, log);
  if (!UsersMayBeListed()) {
    // The list is taken whole here, blanks included, so two codes with a blank between them are
    // looked up as one.
    if (IsSecurityWord(list)) return kResultOk;
    return IsSecurityGroup(list, log);
  }
  const char view = LocalisedLetter(kViewString, 'V');
  std::size_t entries = 0;
  for (std::size_t at = 0; at < list.size() && entries < kMaxSecurityEntries;) {
    // With "ANN BOB-V" the first blank is at 3, giving "ANN" and at = 4; the next search finds
    // none, min turns npos into 9, and at = 10 ends the loop.
    const std::size_t end = std::min(list.find(' ', at), list.size());
    std::string_view entry = list.substr(at, end - at);
    at = end + 1;
    if (entry.empty()) continue;
    ++entries;
    // The size test keeps a bare "-V" from becoming an empty code.
    const bool readOnly = entry.size() > 2 && entry[entry.size() - 2] == '-' && entry.back() == view;
    if (readOnly) entry.remove_suffix(2);
    // A read-only entry gets neither this test nor the group test, so "PUBLIC-V" passes only if
    // PUBLIC is a user code.
    if (!readOnly && IsSecurityWord(entry)) continue;
    if (IsValidUser(entry, nullptr) == kResultOk) continue;
    if (!readOnly && IsSecurityGroup(entry, nullptr) == kResultOk) continue;
    LogMessage(log, "Code (%s) in security field is not a valid user code%s.", ToDisplayText(entry).c_str(),
               readOnly ? "" : " or security group");
    return kResultFail;
  }
  // Reached with an empty list or one of blanks alone, which the loop passes without a verdict.
  if (entries == 0) {
    LogMessage(log, "Security code (%s) is not valid.", ToDisplayText(list).c_str());
    return kResultFail;
  }
  return kResultOk;
}

}  // namespace ql::mailimport
