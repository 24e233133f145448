/*
 * Books a finished document task and brings archived documents back. BookDocumentActivity runs the
 * document event, then sends the profile, or each profile linked to it, through BookProfile, which
 * releases and dates it, queues it for indexing and goes on to BookBilling. BookBilling fills one
 * buffer, CheckInScreen has it confirmed and puts in the sum from ComputeCharge, and the stored
 * record is cut from its front. PendingFixedCharge carries one fact from the screen to the storing
 * step, so one booking must end before the next begins. RetrieveArchivedDocument works apart from
 * this path.
 */
#include "winclient/activity_bookkeeping.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/dates.h"
#include "core/format_text.h"
#include "core/hooks.h"
#include "core/key_builder.h"
#include "core/localised_words.h"
#include "core/lookup_caches.h"
#include "core/record_fields.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "core/table_operations.h"
#include "fulltext/content_indexing.h"
#include "fulltext/profile_indexing.h"
#include "storage/document_events.h"
#include "winclient/bookkeeping_windows.h"
#include "winclient/client_state.h"
#include "winclient/dataset_control.h"
#include "winclient/handler_support.h"
#include "winclient/launched_documents.h"
#include "winclient/profile_records.h"

namespace ql::winclient {
namespace {

// A field number alone selects the field, with no table named in the call, so each of these must
// be used with a record of its own table.
constexpr int kProfileNumber = 1, kProfileType = 5, kProfileName = 9, kProfileRevised = 28,
              kProfileReviser = 29, kProfileInUse = 30, kProfileStatus = 31, kProfileIndexed = 34,
              kProfileCharged = 35, kProfileVersion = 38, kProfileSecond = 40;
constexpr int kBillDocument = 45, kBillVersion = 46, kBillStart = 47, kBillMinutes = 48, kBillUser = 49,
              kBillCount = 50, kBillAmount = 51, kBillNoLetter = 52, kBillValue1 = 53, kBillValue2 = 54;
constexpr int kUserBilling = 59, kUserRate = 60;
constexpr int kTypeBilling = 104, kTypeFixedCharge = 105;
constexpr int kControlBilling = 163, kControlDefaultRate = 167, kControlUnitRate = 168, kControlVersions = 187;
constexpr int kRestoreDocument = 272, kRestoreDate = 273, kRestoreUser = 274;

constexpr int kDocumentMissingId = 537;
constexpr int kBillingNotStoredId = 538;
constexpr int kReleaseFailedId = 602;
constexpr int kRestoreNotStoredId = 661;
constexpr int kRetrieveFailedId = 662;
constexpr int kAvailableStatusId = 3659;
constexpr int kRetrieveTitleId = 3817;
constexpr int kNothingRetrievedId = 3818;
constexpr int kRestoreFiledId = 3819;
constexpr int kRestorePendingId = 3820;
constexpr int kRetrievedId = 3821;
constexpr int kRetrieveEndId = 3802;
constexpr int kRetrieveEvent = 41;
constexpr int kRestoreEvent = 40;

// Set by the check-in screen's charge when it is a document type's fixed charge, which
// counts as charged only once the BILLING record is stored.
bool& PendingFixedCharge() {
  static bool pending = false;
  return pending;
}

// A zero letter never counts as yes, even if the yes letter itself is zero.
bool IsYesLetter(char letter) { return letter != '\0' && letter == core::YesLetter(); }


void ShowBox(const std::string& text, int mode) { core::hooks::ShowErrorBox(text.c_str(), mode); }

// Minutes reported with the task win over the clock. Otherwise the time is rounded to the nearest
// minute: 89 seconds give (89 + 30) / 60 = 1, 90 seconds give 2. The difference is taken in signed
// 64 bits, so an end before the start gives 0 instead of a huge unsigned number.
std::uint16_t Minutes(const TaskRecord& task, std::uint32_t start, std::uint32_t end) {
  if (task.booking.minutes != 0) return task.booking.minutes;
  const std::int64_t seconds = static_cast<std::int64_t>(end) - static_cast<std::int64_t>(start);
  return static_cast<std::uint16_t>(seconds <= 0 ? 0 : (seconds + 30) / 60);
}

// Books one profile: the release, the date of indexing, the queue and the billing.
void BookProfile(Record profile, std::uint16_t version, std::uint32_t start, std::uint32_t end, bool bill,
                 const TaskRecord& task, bool eventFailed, bool launchedVersion) {
  const std::uint32_t document = core::GetFieldNumber(profile, kProfileNumber);
  const bool normalEnd = task.ended == 0;
  // The text counts as changed only when the task ended normally and worked on the profile's
  // current version; work on an older version leaves the indexing date and the queue alone.
  const bool indexed = normalEnd && version == core::GetFieldNumber(profile, kProfileVersion) &&
                       fulltext::IsContentIndexed(profile);
  const std::string yes(1, core::YesLetter());
  const std::string no(1, core::NoLetter());
  Record stored;
  // The decisions are made inside the callback, on the record being changed, and not on the copy
  // the caller read earlier. The callback answers whether it altered anything.
  const int changed = ChangeProfile(
      document,
      [&](Record& after) {
        bool edit = false;
        if (indexed) {
          core::PutFieldNumber(after, kProfileIndexed, TodayPacked());
          edit = true;
        }
        // A linked profile held by another user keeps that user's hold, and a document open
        // again in a launch still running stays held for it.
        task::TaskHandle any = 0;
        // The mark is cleared only outside host mode, when it is set, when the reviser is the
        // current user, and when no launch of the document is left. The reviser is trimmed on the
        // right because the field may be padded with blanks.
        if (!IsHostMode() && IsYesText(core::GetFieldText(after, kProfileInUse)) && task.ended != kOtherVersionReported &&
            TrimRight(core::GetFieldText(after, kProfileReviser)) == CurrentUserId() &&
            IsDocumentLaunched(&any, document, -1) == 0) {
          // After a failed document event the mark is written as yes again, so the document stays
          // in use.
          core::PutFieldText(after, kProfileInUse, eventFailed ? yes : no);
          edit = true;
        }
        return edit;
      },
      &stored);
  // When the profile could not be changed, the rest is dropped too: no index request, no notice
  // and no billing.
  if (changed < 0) {
    ShowBox(core::StringText(kReleaseFailedId), 2);
    return;
  }
  // A task that did not end normally still gets its release above, but is neither announced nor
  // billed.
  if (!normalEnd) return;
  if (indexed) fulltext::QueueIndexRequest(1, stored.data());
  core::hooks::NotifyProfileUpdated(launchedVersion ? 1 : 0, stored.data());
  BookBilling(stored, version, start, end, bill, task);
}

}  // namespace

// The event runs before any profile is changed, because its result decides whether the in-use mark
// may be cleared. A missing profile ends the booking with an error box before the event is run.
void BookDocumentActivity(std::uint32_t document, std::uint16_t version, std::uint32_t start, std::uint32_t end,
                          bool followLinked, bool bill, bool runEvent, const TaskRecord& task, int eventCode) {
  auto profile = ReadProfile(document);
  if (!profile) {
    ShowBox(core::FormatText("%s%ld", core::StringText(kDocumentMissingId).c_str(), static_cast<long>(document)), 2);
    return;
  }
  bool eventFailed = false;
  if (runEvent && eventCode != 0) eventFailed = storage::RunDocumentEvent(eventCode, document, version, {}) != 0;
  const std::uint32_t second = core::GetFieldNumber(*profile, kProfileSecond);
  // Without a second number, or when no profile is found under it, the document is booked alone.
  std::optional<Record> linked = followLinked && second != 0 ? FirstProfileBySecondNumber(second) : std::nullopt;
  if (!linked) {
    BookProfile(*profile, version, start, end, bill, task, eventFailed, true);
    return;
  }
  while (linked) {
    // Only the launched document takes the task's version, the billing and the event's failure.
    // The others are booked under their own version, so the version test in BookProfile holds for
    // them and their indexed text is queued as well.
    const bool launched = core::GetFieldNumber(*linked, kProfileNumber) == document;
    const std::uint16_t v = launched ? version : static_cast<std::uint16_t>(core::GetFieldNumber(*linked, kProfileVersion));
    BookProfile(*linked, v, start, end, bill && launched, task, eventFailed && launched, launched);
    linked = NextProfileBySecondNumber(*linked);
  }
}

// A document type or user that cannot be looked up counts as not billed.
bool BillingApplies(std::span<const std::uint8_t> profile) {
  std::vector<std::uint8_t> type(core::RecordLength(core::kDocTypes), 0);
  std::vector<std::uint8_t> user(core::RecordLength(core::kUsers), 0);
  return core::LookupDocType(core::GetFieldText(profile, kProfileType), type) == 0 &&
         IsYesText(core::GetFieldText(type, kTypeBilling)) && core::LookupUser(CurrentUserId(), user) == 0 &&
         IsYesText(core::GetFieldText(user, kUserBilling));
}

// The first rule that fits decides: the type's fixed charge, then an amount already in the buffer,
// then the time at an hourly rate. The count times the unit rate is added in the last two cases
// only.
std::uint32_t ComputeCharge(std::span<const std::uint8_t> profile, std::span<const std::uint8_t> billing,
                            bool* fixedCharge) {
  *fixedCharge = false;
  const std::uint32_t amount = core::GetFieldNumber(billing, kBillAmount);
  std::vector<std::uint8_t> type(core::RecordLength(core::kDocTypes), 0);
  std::vector<std::uint8_t> user(core::RecordLength(core::kUsers), 0);
  // Without the type or the user record there are no rates to apply, so the amount passes through
  // unchanged.
  if (core::LookupDocType(core::GetFieldText(profile, kProfileType), type) != 0 ||
      core::LookupUser(CurrentUserId(), user) != 0)
    return amount;
  const std::uint32_t fixed = core::GetFieldNumber(type, kTypeFixedCharge);
  if (fixed != 0) {
    // The profile is read again because the charged mark may have been set since the caller's copy
    // was made. If it cannot be read, the fixed charge is due.
    const auto current = ReadProfile(core::GetFieldNumber(profile, kProfileNumber));
    if (current && IsYesText(core::GetFieldText(*current, kProfileCharged))) return 0;
    *fixedCharge = true;
    return fixed;
  }
  const std::uint32_t count = core::GetFieldNumber(billing, kBillCount);
  const std::uint32_t unit = ControlNumber(kControlUnitRate);
  if (amount != 0) return amount + unit * count;
  std::uint32_t rate = core::GetFieldNumber(user, kUserRate);
  // A user without a rate of their own is charged at the default rate.
  if (rate == 0) rate = ControlNumber(kControlDefaultRate);
  const std::uint32_t minutes = core::GetFieldNumber(billing, kBillMinutes);
  // Adding 30 rounds to the nearest hundredth: rate 5000 for 8 minutes gives (40000 + 30) / 60 =
  // 667, and a count of 3 at unit rate 10 makes it 697.
  return (rate * minutes + 30) / 60 + unit * count;
}

// Field 52 holds yes while the figures are open and no once they are accepted; a refusal returns
// before it is turned back.
int CheckInScreen(std::span<const std::uint8_t> profile, std::span<std::uint8_t> billing) {
  const std::string yes(1, core::YesLetter());
  core::PutFieldText(billing, kBillNoLetter, yes);
  std::memset(billing.data() + kCheckInConfirmAt, 0, 2);
  // The answer starts as yes, so when the window has nothing to ask the booking goes through
  // without it.
  billing[kCheckInConfirmAt] = static_cast<std::uint8_t>(core::YesLetter());
  if (AnyCheckInQuestion()) RunCheckInWindow(billing);
  if (!SameLetter(std::string(1, static_cast<char>(billing[kCheckInConfirmAt])), core::YesLetter())) return 0;
  bool fixed = false;
  // An amount the application reported is billed as it is: the fixed charge stays uncharged.
  if (core::GetFieldNumber(billing, kBillAmount) == 0 || ClientMode() != 0)
    core::PutFieldNumber(billing, kBillAmount, ComputeCharge(profile, billing, &fixed));
  core::PutFieldText(billing, kBillNoLetter, std::string(1, core::NoLetter()));
  // Left for BookBilling, which marks the profile after the record is stored.
  PendingFixedCharge() = fixed;
  return 1;
}

bool BookBilling(std::span<const std::uint8_t> profile, std::uint16_t version, std::uint32_t start,
                 std::uint32_t end, bool bill, const TaskRecord& task) {
  // Only the no letter in the control field stops billing here; with another value the type and
  // the user decide.
  if (!bill || ControlLetter(kControlBilling) == core::NoLetter() || !BillingApplies(profile)) return false;
  std::vector<std::uint8_t> buffer(kCheckInBufferSize, 0);
  const std::uint32_t document = core::GetFieldNumber(profile, kProfileNumber);
  core::PutFieldNumber(buffer, kBillDocument, document);
  core::PutFieldNumber(buffer, kBillVersion, version);
  core::PutFieldNumber(buffer, kBillStart, start);
  core::PutFieldNumber(buffer, kBillMinutes, Minutes(task, start, end));
  core::PutFieldText(buffer, kBillUser, CurrentUserId());
  core::PutFieldNumber(buffer, kBillCount, task.booking.count);
  core::PutFieldNumber(buffer, kBillAmount, task.booking.amount);
  core::PutFieldText(buffer, kBillNoLetter, std::string(1, core::NoLetter()));
  core::PutFieldNumber(buffer, kBillValue1, task.booking.value1);
  core::PutFieldNumber(buffer, kBillValue2, task.booking.value2);
  const std::string name = core::GetFieldText(profile, kProfileName);
  // At most 70 characters are copied into the 71-byte name field. The buffer starts zeroed, so a
  // terminating zero remains before the confirmation field at 37 + 71 = 108.
  std::memcpy(buffer.data() + kCheckInNameAt, name.data(), std::min(name.size(), kCheckInNameLength - 1));
  PendingFixedCharge() = false;
  if (CheckInScreen(profile, buffer) == 0) return false;
  // Only the record's own length is stored; the name and the confirmation behind it serve the
  // screen.
  std::vector<std::uint8_t> record(buffer.begin(), buffer.begin() + static_cast<long>(core::RecordLength(core::kBilling)));
  if (core::AddTableRecord(core::kBilling, record) != 0) {
    ShowBox(core::StringText(kBillingNotStoredId), 2);
    return false;
  }
  // The fixed charge counts as charged only once its BILLING record is stored.
  if (PendingFixedCharge())
    ChangeProfile(document, [](Record& after) {
      core::PutFieldText(after, kProfileCharged, std::string(1, core::YesLetter()));
      return true;
    });
  PendingFixedCharge() = false;
  return true;
}

// Each version goes through two events, retrieve and then restore, and counts as retrieved only
// when both succeed. The first success updates the profile and removes the waiting RESTORE record;
// with no success a request is filed, unless one is waiting already.
void RetrieveArchivedDocument(std::span<const std::uint8_t> profile) {
  const std::uint32_t document = core::GetFieldNumber(profile, kProfileNumber);
  const std::uint32_t profileVersion = core::GetFieldNumber(profile, kProfileVersion);
  const bool versions = IsYesLetter(ControlLetter(kControlVersions));
  std::vector<std::string> lines;
  bool retrieved = false;
  // The versions to bring back: with versioning every VERSIONS record up to the profile's
  // version, else the document alone.
  std::vector<std::uint16_t> passes;
  // Versions without a record are skipped: at profile version 3 with records for 1 and 3, the
  // passes are 1 and 3. The 32-bit counter keeps the loop from wrapping at 65535.
  if (versions && profileVersion != 0)
    for (std::uint32_t v = 1; v <= profileVersion; ++v)
      if (ReadVersion(document, static_cast<std::uint16_t>(v))) passes.push_back(static_cast<std::uint16_t>(v));
  // Version 0 stands for the document alone, also when versioning is on but no version record was
  // found.
  if (passes.empty()) passes.push_back(0);
  for (const std::uint16_t version : passes) {
    if (storage::RunDocumentEvent(kRetrieveEvent, document, version, {}) != 0) continue;
    if (!retrieved) lines.push_back(core::StringText(kRetrievedId));
    if (storage::RunDocumentEvent(kRestoreEvent, document, version, {}) != 0) {
      ShowBox(core::StringText(kRetrieveFailedId), 2);
      continue;
    }
    // Later versions only need their events; the profile and the RESTORE record are dealt with
    // once.
    if (retrieved) continue;
    // Set before the profile is read, so a profile that has gone missing does not lead to a new
    // request below.
    retrieved = true;
    auto current = ReadProfile(document);
    if (!current) {
      ShowBox(core::FormatText("%s%ld", core::StringText(kDocumentMissingId).c_str(), static_cast<long>(document)), 2);
      break;
    }
    Record stored;
    const char available = FirstLetterOf(kAvailableStatusId);
    ChangeProfile(
        document,
        [&](Record& after) {
          core::PutFieldNumber(after, kProfileRevised, TodayPacked());
          core::PutFieldText(after, kProfileReviser, CurrentUserId());
          core::PutFieldText(after, kProfileStatus, std::string(1, available));
          if (fulltext::IsContentIndexed(after)) core::PutFieldNumber(after, kProfileIndexed, TodayPacked());
          return true;
        },
        &stored);
    // The record as stored is queued, and only if the change produced one.
    if (!stored.empty() && fulltext::IsContentIndexed(stored)) fulltext::QueueIndexRequest(1, stored.data());
    Record restore(core::RecordLength(core::kRestore), 0);
    core::PutFieldNumber(restore, kRestoreDocument, document);
    std::array<std::uint8_t, core::kKeyBufferSize> key{};
    core::BuildKey(core::kRestore, 1, key, restore);
    // The document number is checked again after the find, so that another document's request is
    // not deleted. The delete call names only the table and so depends on this find coming
    // directly before it.
    if (core::FindRecord(core::kRestore, 1, key.data(), restore) == 0 &&
        core::GetFieldNumber(restore, kRestoreDocument) == document)
      core::DeleteTableRecord(core::kRestore);
  }
  if (!retrieved) {
    lines.push_back(core::StringText(kNothingRetrievedId));
    Record restore(core::RecordLength(core::kRestore), 0);
    core::PutFieldNumber(restore, kRestoreDocument, document);
    std::array<std::uint8_t, core::kKeyBufferSize> key{};
    core::BuildKey(core::kRestore, 1, key, restore);
    // The search works on a copy, so the record added below holds nothing but the fields set here.
    Record found = restore;
    if (core::FindRecord(core::kRestore, 1, key.data(), found) == 0 &&
        core::GetFieldNumber(found, kRestoreDocument) == document) {
      // A waiting request is reported with its date instead of being filed twice.
      lines.push_back(core::StringText(kRestorePendingId) + " " +
                      core::FormatDateValue(core::GetFieldNumber(found, kRestoreDate)));
    } else {
      core::PutFieldText(restore, kRestoreUser, CurrentUserId());
      core::PutFieldNumber(restore, kRestoreDate, TodayPacked());
      if (core::AddTableRecord(core::kRestore, restore) == 0) lines.push_back(core::StringText(kRestoreFiledId));
      else ShowBox(core::StringText(kRestoreNotStoredId), 2);
    }
  }
  lines.push_back(core::StringText(kRetrieveEndId));
  ShowRetrieveReport(core::StringText(kRetrieveTitleId), lines);
}

}  // namespace ql::winclient
