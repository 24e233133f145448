// The record entries: find, seek, re-read, next, add and checked update, with the DOS rules:
// the tables the utilities may not touch, the scrambled USERS credential, the last-profile
// copy and the default workstation.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "core/client_requests.h"
#include "core/collation.h"
#include "core/custom_field_types.h"
#include "core/data_dictionary.h"
#include "core/error_state.h"
#include "core/key_builder.h"
#include "core/record_fields.h"
#include "core/request_opcode.h"
#include "core/table_operations.h"
#include "dos/api.h"
#include "dos/entry_guard.h"
#include "dos/hook_forms.h"
#include "dos/records.h"
#include "dos/workstation.h"
#include "storage/credential_scrambler.h"

namespace ql::dos {
namespace {

// Most entries follow one path: the table and buffer length are checked, a key is built from the
// buffer where the request needs one, the request is sent, and AfterRead finishes a successful
// read. Adds and updates turn a USERS credential into its stored form around the table operation
// and back afterwards. FindRecordBody and ApiUpdateRecord share the workstationDefault flag: a
// find answered with built-in defaults sets it, and the next WORKSTATION update then becomes an
// add.
constexpr int kRecordNotFound = -101;
constexpr int kCredentialField = 57;  // USERS, offset 40
constexpr int kProfileDocNumberField = 1;
constexpr int kProfileFormatField = 2;      // offset 4
constexpr int kProfileWordListField = 36;   // offset 537
constexpr int kProfileWordLengthField = 37; // offset 541
constexpr std::size_t kWordListBytesAt = 537;
constexpr std::size_t kWordListBytesEnd = 543;  // 537..542: the profile's own word list
constexpr int kWorkstationIdField = 128;
constexpr int kProfileFormat = 400;

// The credential field in the other form; bounded by the field, which always ends terminated.
void ConvertCredential(std::span<std::uint8_t> user, storage::ScrambleDirection direction) {
  const std::string text = core::GetFieldText(user, kCredentialField);
  core::PutFieldText(user, kCredentialField,
                     direction == storage::ScrambleDirection::kScramble
                         ? storage::ScrambleCredential(text)
                         : storage::UnscrambleCredential(text));
}

// What every successful read through the entries does.
void AfterRead(int table, std::span<std::uint8_t> record) {
  if (table == core::kUsers) ConvertCredential(record, storage::ScrambleDirection::kUnscramble);
  // Copies a fixed size with no check of its own; the callers have passed the buffer through
  // CheckRecordEntry first.
  if (table == core::kProfiles)
    std::memcpy(CurrentDosState().lastProfile.data(), record.data(), kProfileImageSize);
}

// The checks of the read and add entries: a table the utilities may not touch, and a buffer
// that does not hold the table's record.
int CheckRecordEntry(int table, std::span<const std::uint8_t> record) {
  // The table is judged before the length, so a refused table with a short buffer gets the refusal
  // code and not -3.
  if (const int refused = RejectRequestType(table); refused != 0) return refused;
  if (!RecordFits(table, record)) return FailWithString(kBadParameterText, kApiBadParameter);
  return 0;
}

int NotFoundIfFailed(int result) {
  // Only -1 becomes "not found"; a -3 from a key that could not be built keeps its own error
  // state.
  if (result == kApiFailed) core::SetErrorNumber(kRecordNotFound);
  return result;
}

}  // namespace

bool RecordFits(int table, std::span<const std::uint8_t> record) {
  // The table number is tested first, so RecordLength is not asked about a number that is no
  // table. A longer buffer is accepted.
  return core::IsTableNumber(table) && record.size() >= core::RecordLength(table);
}

int FindByKey(int table, int index, std::span<std::uint8_t> record) {
  std::array<std::uint8_t, core::kKeyBufferSize> key{};
  // The key is complete before the find receives the same buffer for its result; a negative answer
  // sends no request.
  if (core::BuildKey(table, index, key, record) < 0)
    return FailWithString(kBadParameterText, kApiBadParameter);
  return core::FindRecord(table, index, key.data(), record);
}

int FindProfile(std::uint32_t document, std::span<std::uint8_t> profile) {
  // The buffer is cleared so that only the document number feeds the key. Its former contents are
  // lost even when the find fails.
  std::fill(profile.begin(), profile.end(), 0);
  core::PutFieldNumber(profile, kProfileDocNumberField, document);
  return NotFoundIfFailed(FindByKey(core::kProfiles, 1, profile));
}

int FindRecordBody(int table, int index, std::span<std::uint8_t> record) {
  if (const int checked = CheckRecordEntry(table, record); checked != 0) return checked;
  DosState& state = CurrentDosState();
  // Taken before the find, which is handed the same buffer and may change the id in it.
  const std::string wantedId =
      table == core::kWorkstation ? core::GetFieldText(record, kWorkstationIdField) : "";
  int result = FindByKey(table, index, record);
  // The flag tells that the last find built the defaults; any other find clears it, so an
  // update of a stored workstation is never taken for the add of a default one.
  state.workstationDefault = false;
  // Example: the buffer asks for this screen's own id and the find answers -1. The record is
  // filled with defaults, the flag is set and the caller gets 0; the next ApiUpdateRecord of a
  // WORKSTATION record goes to AddRecordBody. Any other id keeps its -1.
  if (table == core::kWorkstation && result != 0 &&
      core::CollateCompare(wantedId.c_str(), GetWorkstationId().c_str()) == 0) {
    InitWorkstationRecord(record, wantedId.c_str());
    state.workstationDefault = true;
    result = 0;
  }
  // Placed after the default case, so a find answered with defaults does not leave -101 as the
  // error code.
  NotFoundIfFailed(result);
  if (result == 0) AfterRead(table, record);
  return result;
}

int AddRecordBody(int table, std::span<std::uint8_t> record) {
  if (const int checked = CheckRecordEntry(table, record); checked != 0) return checked;
  // Done before the credential is scrambled, so this early return leaves the caller's buffer in
  // clear text.
  if (EnsureStopList() != 0) return kApiFailed;
  if (table == core::kUsers) ConvertCredential(record, storage::ScrambleDirection::kScramble);
  if (table == core::kProfiles) {
    // A record prepared from an existing profile would otherwise carry that profile's word list
    // values into the new one. These three fields are changed in the caller's own buffer.
    core::PutFieldNumber(record, kProfileWordListField, 0);
    core::PutFieldNumber(record, kProfileWordLengthField, 0);
    core::PutFieldNumber(record, kProfileFormatField, kProfileFormat);
    core::SetCustomFieldTypes();
  }
  const int result = core::AddTableRecord(table, record);
  // Runs after a failed add as well, so the caller gets clear text back either way.
  if (table == core::kUsers) ConvertCredential(record, storage::ScrambleDirection::kUnscramble);
  return result;
}

int ApiFindRecord(int table, int index, std::span<std::uint8_t> record) {
  return ConnectedEntry([&] { return FindRecordBody(table, index, record); });
}

int ApiSeekRecord(int table, int index, std::span<std::uint8_t> record) {
  return ConnectedEntry([&] {
    if (const int checked = CheckRecordEntry(table, record); checked != 0) return checked;
    std::array<std::uint8_t, core::kKeyBufferSize> key{};
    if (core::BuildKey(table, index, key, record) < 0)
      return FailWithString(kBadParameterText, kApiBadParameter);
    // Only the key is passed on, so the caller's record stays as it was.
    return NotFoundIfFailed(core::SeekRecord(table, index, key.data()));
  });
}

int ApiRereadRecord(int table, std::span<std::uint8_t> record) {
  return ConnectedEntry([&] {
    if (const int checked = CheckRecordEntry(table, record); checked != 0) return checked;
    // No key is built: the request relies on the table's current record, set by an earlier
    // request. A failure is returned without setting -101.
    const int result = core::SendRecordOp(core::OpReread, table, record);
    if (result == 0) AfterRead(table, record);
    return result;
  });
}

int ApiNextRecord(int table, int index, std::span<std::uint8_t> record) {
  return ConnectedEntry([&] {
    if (const int checked = CheckRecordEntry(table, record); checked != 0) return checked;
    const int result = core::StepRecord(core::OpNext, table, index, record);
    // At the end of the index the status goes back as it is, and the last-profile copy keeps the
    // previous record.
    if (result == 0) AfterRead(table, record);
    return result;
  });
}

int ApiAddRecord(int table, std::span<std::uint8_t> record) {
  return ConnectedEntry([&] { return AddRecordBody(table, record); });
}

int ApiUpdateRecord(int table, std::span<std::uint8_t> before, std::span<std::uint8_t> after) {
  return ConnectedEntry([&] {
    // Only the lengths are checked; RejectRequestType is not consulted, which is what lets an
    // update reach tables the other entries refuse.
    if (!RecordFits(table, before) || !RecordFits(table, after))
      return FailWithString(kBadParameterText, kApiBadParameter);
    DosState& state = CurrentDosState();
    if (table == core::kWorkstation && state.workstationDefault) {
      // The defaults were never stored: the record is added.
      state.workstationDefault = false;
      // On this path `before` is ignored, and the add applies its own table and length checks to
      // `after`. The flag is already cleared, so one find of the defaults leads to at most one
      // add.
      return AddRecordBody(table, after);
    }
    if (EnsureStopList() != 0) return kApiFailed;
    if (table == core::kUsers) {
      // Both images must be in stored form: `before` stands for the record as it was read, and a
      // clear-text credential there would not match the stored one.
      ConvertCredential(before, storage::ScrambleDirection::kScramble);
      ConvertCredential(after, storage::ScrambleDirection::kScramble);
    }
    // The word list bytes come from `before`, so a caller cannot change them here: 543 - 537 = 6
    // bytes, covering the fields at offsets 537 and 541.
    if (table == core::kProfiles)
      std::copy(before.begin() + kWordListBytesAt, before.begin() + kWordListBytesEnd,
                after.begin() + kWordListBytesAt);
    const int result = core::ChangeTableRecord(table, before, after);
    // Both buffers belong to the caller and are turned back whether or not the change succeeded.
    if (table == core::kUsers) {
      ConvertCredential(before, storage::ScrambleDirection::kUnscramble);
      ConvertCredential(after, storage::ScrambleDirection::kUnscramble);
    }
    return result;
  });
}

}  // namespace ql::dos
