/*
 * Reads the user's screen layout through the USERS record once and answers later questions from a
 * copy shared by the whole program. DisplayEntryOf and ScreenProfileDefaults both go through
 * LoadScreenRecord, so either can trigger the table reads and their error box or fatal end.
 * ReloadScreenRecord only sets a flag; the reading waits for the next load. The two item functions
 * search a static table and need no record.
 */
#include "winclient/screen_record.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/client_requests.h"
#include "core/command_tables.h"
#include "core/data_dictionary.h"
#include "core/fatal_error.h"
#include "core/hooks.h"
#include "core/key_builder.h"
#include "core/lookup_caches.h"
#include "core/record_fields.h"
#include "core/record_forms.h"
#include "core/request_opcode.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "winclient/client_state.h"

namespace ql::winclient {
namespace {

constexpr int kUserScreenField = 62;
constexpr int kScreenIdField = 275;
constexpr std::size_t kProfileDefaultsAt = 388;
constexpr int kMissingScreenId = 696;
constexpr const char* kDefaultScreen = "DEFAULT";
constexpr std::size_t kDisplayEntriesAt = 15;
constexpr std::size_t kDisplayEntrySize = 9;

struct ScreenCache {
  bool held = false;
  bool reload = false;
  std::array<std::uint8_t, kScreenRecordLength> record{};
};

ScreenCache& Cache() {
  static ScreenCache cache;
  return cache;
}

// The key is built from a probe record that holds nothing but the screen id. The caller must size
// the record beforehand, since the probe takes its length from it.
bool ReadScreenByName(const std::string& name, std::vector<std::uint8_t>& record) {
  std::vector<std::uint8_t> probe(record.size(), 0);
  core::PutFieldText(probe, kScreenIdField, name);
  std::vector<std::uint8_t> key(core::kKeyBufferSize, 0);
  if (core::BuildKey(core::kScreen, 1, key, probe) < 0) return false;
  return core::FindRecord(core::kScreen, 1, key.data(), record) == 0;
}

bool ReadFirstScreen(std::vector<std::uint8_t>& record) {
  return core::StepRecord(core::OpFirst, core::kScreen, 1, record) == 0;
}

}  // namespace

void LoadScreenRecord(std::span<std::uint8_t, kScreenRecordLength> buffer) {
  ScreenCache& cache = Cache();
  if (cache.held && !cache.reload) {
    std::copy(cache.record.begin(), cache.record.end(), buffer.begin());
    return;
  }
  std::vector<std::uint8_t> user(core::RecordLength(core::kUsers), 0);
  if (core::LookupUser(core::GetContextText(core::kCtxUserId), user) != 0) core::FatalError(core::kErrorCreatingWindow);
  const std::string name = core::GetFieldText(user, kUserScreenField);
  std::vector<std::uint8_t> record(kScreenRecordLength, 0);
  if (!ReadScreenByName(name, record)) {
    core::hooks::ShowErrorBox(core::StringText(kMissingScreenId).c_str(), 2);
    // DEFAULT is not tried a second time when it was the name that just failed; the first record
    // in key order is the last resort.
    const bool found = (name != kDefaultScreen && ReadScreenByName(kDefaultScreen, record)) || ReadFirstScreen(record);
    if (!found) core::FatalError(core::kErrorCreatingWindow);
  }
  const std::size_t profileLength = core::RecordLength(core::kProfiles);
  // Done once before the record is kept, so that copies served from the cache are not converted
  // again.
  core::LocaliseRecord(core::kProfiles, std::span<std::uint8_t>(record.data() + kProfileDefaultsAt, profileLength));
  std::copy(record.begin(), record.end(), cache.record.begin());
  cache.held = true;
  cache.reload = false;
  std::copy(cache.record.begin(), cache.record.end(), buffer.begin());
}

void ReloadScreenRecord() { Cache().reload = true; }

DisplayEntry DisplayEntryOf(int item) {
  DisplayEntry e;
  const int entry = ItemToEntry(item);
  if (entry < 0) return e;
  std::array<std::uint8_t, kScreenRecordLength> record{};
  LoadScreenRecord(record);
  const std::size_t at = kDisplayEntriesAt + static_cast<std::size_t>(entry) * kDisplayEntrySize;
  // Entry 2 starts at 15 + 2 x 9 = 33. Entry 41 at 384 is the last one accepted, because entry 42
  // at 393 would reach into the profile defaults.
  if (at + 3 > kProfileDefaultsAt) return e;
  e.present = true;
  e.column = record[at];
  e.width = record[at + 1];
  // The signed cast lets a byte of 0xFC match program state -4 instead of reading as 252.
  e.state = static_cast<std::int8_t>(record[at + 2]);
  return e;
}

bool DisplayEntryShownNow(const DisplayEntry& entry) {
  if (!entry.present) return false;
  const int state = ProgramState();
  // The widening goes one way: an entry for state 32 is not shown in state 16.
  return entry.state == state || (entry.state == 16 && (state == 32 || state == -4));
}

std::vector<std::uint8_t> ScreenProfileDefaults() {
  std::array<std::uint8_t, kScreenRecordLength> record{};
  LoadScreenRecord(record);
  const std::size_t length = core::RecordLength(core::kProfiles);
  return std::vector<std::uint8_t>(record.begin() + kProfileDefaultsAt, record.begin() + kProfileDefaultsAt + length);
}

// The table holds pairs of entry and item and ends at the pair whose item is the end mark, which
// is also the answer for an unknown entry.
int EntryToItem(int entry) {
  for (const std::int16_t* p = core::ProfileItemTable(); p[1] != core::kProfileItemsEnd; p += 2)
    if (p[0] == entry) return p[1];
  return core::kProfileItemsEnd;
}

int ItemToEntry(int item) {
  // An entry without an item carries -1, so a negative item is refused before the search could
  // match such an entry.
  if (item < 0) return -1;
  for (const std::int16_t* p = core::ProfileItemTable(); p[1] != core::kProfileItemsEnd; p += 2)
    if (p[1] == item) return p[0];
  return -1;
}

}  // namespace ql::winclient
