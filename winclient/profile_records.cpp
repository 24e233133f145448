/*
 * Finds profile and version records by key and changes profiles with a bounded retry. A lookup
 * fills a blank record with the wanted numbers, builds the key from it and compares the numbers in
 * the record found, so a near match counts as none. Changes go through a fresh read, an edited
 * copy and a conditional store, with the program state switched only around the store. The text
 * helpers serve callers that test a yes letter or need the user's id.
 */
#include "winclient/profile_records.h"

#include <array>
#include <string>

#include "core/char_case.h"
#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/key_builder.h"
#include "core/localised_words.h"
#include "core/session_context.h"
#include "core/record_fields.h"
#include "core/request_opcode.h"
#include "core/table_operations.h"
#include "winclient/client_state.h"

namespace ql::winclient {
namespace {

constexpr int kFieldDocument = 1;
constexpr int kFieldSecondNumber = 40;
constexpr int kVersionDocument = 258;
constexpr int kVersionNumber = 259;

// The copy of the probe first supplies the key fields and then receives the record found, so the
// caller's probe stays unchanged. Any nonzero status becomes an empty result.
std::optional<Record> FindBy(int table, int index, const Record& probe) {
  Record record = probe;
  std::array<std::uint8_t, core::kKeyBufferSize> key{};
  core::BuildKey(table, index, key, record);
  if (core::FindRecord(table, index, key.data(), record) != 0) return std::nullopt;
  return record;
}

}  // namespace

std::optional<Record> ReadProfile(std::uint32_t document) {
  Record probe(core::RecordLength(core::kProfiles), 0);
  core::PutFieldNumber(probe, kFieldDocument, document);
  auto found = FindBy(core::kProfiles, 1, probe);
  if (found && core::GetFieldNumber(*found, kFieldDocument) != document) return std::nullopt;
  return found;
}

std::optional<Record> FirstProfileBySecondNumber(std::uint32_t second) {
  Record probe(core::RecordLength(core::kProfiles), 0);
  core::PutFieldNumber(probe, kFieldSecondNumber, second);
  auto found = FindBy(core::kProfiles, 2, probe);
  if (found && core::GetFieldNumber(*found, kFieldSecondNumber) != second) return std::nullopt;
  return found;
}

// Steps along key 2 from a copy of `current`, leaving the caller's record alone. The run ends at
// the first record with another second number, or when the step fails.
std::optional<Record> NextProfileBySecondNumber(std::span<std::uint8_t> current) {
  const std::uint32_t second = core::GetFieldNumber(current, kFieldSecondNumber);
  Record next(current.begin(), current.end());
  if (core::StepRecord(core::OpNext, core::kProfiles, 2, next) != 0) return std::nullopt;
  if (core::GetFieldNumber(next, kFieldSecondNumber) != second) return std::nullopt;
  return next;
}

std::optional<Record> ReadVersion(std::uint32_t document, std::uint16_t version) {
  Record probe(core::RecordLength(core::kVersions), 0);
  core::PutFieldNumber(probe, kVersionDocument, document);
  core::PutFieldNumber(probe, kVersionNumber, version);
  auto found = FindBy(core::kVersions, 1, probe);
  if (found && (core::GetFieldNumber(*found, kVersionDocument) != document ||
                core::GetFieldNumber(*found, kVersionNumber) != version))
    return std::nullopt;
  return found;
}

// The record as read goes along with the new one, and a refused store starts again from a new
// read. `edit` can therefore run up to three times, each time on a fresh copy, and must give the
// right result when repeated. On -1 `stored` is not written.
int ChangeProfile(std::uint32_t document, const std::function<bool(Record&)>& edit, Record* stored) {
  const int state = ProgramState();
  int answer = -1;
  for (int attempt = 0; attempt < kChangeTries; ++attempt) {
    auto before = ReadProfile(document);
    if (!before) break;
    Record after = *before;
    if (!edit(after)) {
      // The unedited record is handed back, so anything `edit` did to its copy before answering
      // false is dropped.
      if (stored != nullptr) *stored = *before;
      answer = 1;
      break;
    }
    SetProgramState(kChangingState);
    const int status = core::ChangeTableRecord(core::kProfiles, *before, after);
    // The caller's state returns after each try, so the next read and edit do not run in the
    // changing state.
    SetProgramState(state);
    if (status == 0) {
      if (stored != nullptr) *stored = after;
      answer = 0;
      break;
    }
  }
  return answer;
}

bool IsYesText(const std::string& text) { return SameLetter(text, core::YesLetter()); }

std::string CurrentUserId() {
  if (!core::ContextExists()) return {};
  std::string id = core::GetContextText(core::kCtxUserId);
  while (!id.empty() && id.back() == ' ') id.pop_back();
  return id;
}

// Only the first character counts: "yes" matches 'Y', and so does "Yonder". The zero test keeps an
// absent letter from matching a text.
bool SameLetter(const std::string& text, char letter) {
  return letter != '\0' && !text.empty() && core::UpperChar(text[0]) == core::UpperChar(letter);
}

}  // namespace ql::winclient
