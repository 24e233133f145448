/*
 * Gives the rebuild steps their common handling of PROFILES records. A walk steps through a table
 * by setting the shared current record number before each read and keeps its own copy of the
 * position, so other table calls between two steps do not disturb it. RewriteProfile uses the same
 * shared number to reread and change one record.
 */
#include "rebuild/profile_records.h"

#include <cstdio>

#include "core/char_case.h"
#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/dates.h"
#include "core/engine_codes.h"
#include "core/error_state.h"
#include "core/localised_words.h"
#include "core/record_fields.h"
#include "core/request_opcode.h"
#include "core/request_state.h"
#include "core/table_operations.h"
#include "platform/clock/clock.h"
#include "rebuild/dialogs.h"
#include "rebuild/table_scan.h"

namespace ql::rebuild {
namespace {

constexpr int kArchivedString = 3661;
constexpr int kRewriteTries = 6;

std::uint32_t& CurrentRecord(int table) { return core::CurrentRequestState().cursor.currentRecord[table]; }

}  // namespace

bool IsValidDocument(std::uint32_t document) { return document >= 1 && document <= kLastDocumentNumber; }

// An empty status or a missing string letter never counts as marked, so two absent letters cannot
// match.
bool IsMarked(std::span<const std::uint8_t> profile) {
  const std::string status = core::GetFieldText(profile, kFieldStatus);
  const char archived = core::LocalisedLetter(kArchivedString);
  return !status.empty() && archived != '\0' && core::UpperChar(status[0]) == core::UpperChar(archived);
}

std::uint32_t Today() {
  // tm_year counts from 1900 and tm_mon from 0; 5 March 2024 packs to 0x07E80305.
  const std::tm t = clock::LocalTime();
  return core::PackDate(static_cast<unsigned>(t.tm_year + 1900), static_cast<unsigned>(t.tm_mon + 1),
                        static_cast<unsigned>(t.tm_mday));
}

FileOrderWalk::FileOrderWalk(int table, std::uint32_t from)
    : table_(table), current_(from), slots_(CountTableRecords(table)) {}

int FileOrderWalk::Next(Record& record) {
  record.assign(core::RecordLength(table_), 0);
  // Slot numbers below the count are whole records of the file as it was.
  if (current_ + 1 >= slots_) {
    // With 4 slots the last record number is 3, so a walk standing at 3 ends without a read.
    core::SetErrorNumber(core::kErrEnd);
    return -1;
  }
  CurrentRecord(table_) = current_;
  const int status = core::SendRecordOp(core::OpNextPhysical, table_, record);
  if (status != 0) return status;
  const std::uint32_t n = CurrentRecord(table_);
  // The read can land on a record appended since the walk began; current_ stays where it was then.
  if (n >= slots_) {
    core::SetErrorNumber(core::kErrEnd);
    return -1;
  }
  current_ = n;
  return 0;
}

int RewriteProfile(std::uint32_t number, Record& stored, const std::function<void(Record&)>& change) {
  int status = 0;
  for (int attempt = 0; attempt < kRewriteTries; ++attempt) {
    if (attempt > 0) {
      CurrentRecord(core::kProfiles) = number;
      if (core::SendRecordOp(core::OpReread, core::kProfiles, stored) != 0) return -1;
    }
    Record before = stored;
    Record after = stored;
    change(after);
    // Also ends a retry when the reread record already holds the change.
    if (after == before) return 0;
    CurrentRecord(core::kProfiles) = number;
    status = core::ChangeTableRecord(core::kProfiles, before, after);
    CurrentRecord(core::kProfiles) = number;
    if (status == 0) {
      stored = after;
      return 0;
    }
    if (core::ErrorNumber() != core::kErrRecordChanged) return status;
  }
  return status;
}

void ShowCount(int label, std::uint32_t count) {
  char text[16];
  std::snprintf(text, sizeof text, "%10u", static_cast<unsigned>(count));
  ShowProgressText(label, text);
}

}  // namespace ql::rebuild
