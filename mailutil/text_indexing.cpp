/*
 * Decides from a profile and two lookup records whether a document goes into the full-text index,
 * comes out of it or is left alone, and carries that out. The type and application records are
 * read first, then mode and status pick a queue, and the new indexed date is set in a copy. The
 * copy is written before the request is queued, and the caller's buffer takes it over only once
 * the write has succeeded.
 */
#include "mailutil/text_indexing.h"

#include <vector>

#include "core/record_fields.h"
#include "dos/api.h"
#include "mailutil/dates.h"
#include "mailutil/library_text.h"
#include "mailutil/localised_words.h"
#include "mailutil/log.h"
#include "mailutil/record_layout.h"
#include "mailutil/result_codes.h"

namespace ql::mailutil {
namespace {

constexpr unsigned kRemovalAllowed = 1;
constexpr unsigned kIndexingAllowed = 2;
constexpr unsigned kArchivedIndexed = 4;
constexpr int kQueueRemove = 0;
constexpr int kQueueIndex = 1;

struct CodeTable {
  int table;
  int codeField;
  int indexedField;
  int captionId;
  const char* defaultCaption;
};

constexpr CodeTable kDocumentTypes{core::kDocTypes, document_type_field::kCode, document_type_field::kIndexed,
                                   string_id::kDocumentTypeCaption, "Document Type"};
constexpr CodeTable kApplications{core::kApplicat, application_field::kCode, application_field::kIndexed,
                                  string_id::kApplicationCaption, "Application Code"};

// Whether the code's record says "indexed": 0 with the answer, or the find's failure.
int ReadIndexLetter(const CodeTable& table, const std::string& code, std::uint32_t document, Stream* log,
                    bool& indexed) {
  // One buffer is both search key and result: the code goes in before the find, and the indexed
  // letter is read from it afterwards.
  std::vector<std::uint8_t> record(core::RecordLength(table.table), 0);
  core::PutFieldText(record, table.codeField, code);
  const int found = dos::ApiFindRecord(table.table, 1, record);
  if (found != 0) {
    const std::string caption =
        GetUtilityString(table.captionId, kStringOrDefault | kStringForDisplay, 0, table.defaultCaption, log);
    LogMessage(log, "%s %s not found; document %ld not indexed.", caption.c_str(), ToDisplayText(code).c_str(),
               static_cast<long>(document));
    return found;
  }
  indexed = IsYesLetter(core::GetFieldText(record, table.indexedField));
  return kResultOk;
}

}  // namespace

int QueueTextIndexing(std::span<std::uint8_t> profile, int mode, Stream* log) {
  const std::uint32_t document = core::GetFieldNumber(profile, profile_field::kDocumentNumber);
  bool typeIndexed = false, applicationIndexed = false;
  if (const int r = ReadIndexLetter(kDocumentTypes, core::GetFieldText(profile, profile_field::kDocumentType),
                                    document, log, typeIndexed);
      r != kResultOk)
    return r;
  if (const int r = ReadIndexLetter(kApplications, core::GetFieldText(profile, profile_field::kApplication),
                                    document, log, applicationIndexed);
      r != kResultOk)
    return r;
  // Mode 2 gives 3, removal and indexing; mode 5 gives 6, indexing that also takes in archived
  // documents.
  const unsigned allowed = static_cast<unsigned>(mode) + 1;
  const std::string status = core::GetFieldText(profile, profile_field::kStatus);
  const bool indexable = typeIndexed && applicationIndexed && (allowed & kIndexingAllowed) != 0;
  int queue = -1;
  // The update takes the stored profile beside the changed one, so the new date goes into a copy.
  std::vector<std::uint8_t> after(profile.begin(), profile.end());
  // An indexable document whose status does not qualify leaves this branch with no queue chosen.
  // It does not go on to the removal test, so an indexed date it already has stays.
  if (indexable) {
    if (IsLetterOf(string_id::kInternal, status) ||
        ((allowed & kArchivedIndexed) != 0 && IsLetterOf(string_id::kArchived, status))) {
      core::PutFieldNumber(after, profile_field::kIndexedDate, GetTodayDate());
      queue = kQueueIndex;
    }
  } else if (core::GetFieldNumber(profile, profile_field::kIndexedDate) != 0 && (allowed & kRemovalAllowed) != 0 &&
             !IsLetterOf(string_id::kExternal, status)) {
    // Zero stands for not indexed, so once the date is cleared a second call does not queue the
    // same removal again.
    core::PutFieldNumber(after, profile_field::kIndexedDate, 0);
    queue = kQueueRemove;
  }
  if (queue < 0) return kResultOk;
  if (const int written = dos::ApiUpdateRecord(core::kProfiles, profile, after); written != 0) {
    LogMessage(log, "Error trying to update document %ld", static_cast<long>(document));
    LogErrorCode(written, log);
    return written;
  }
  std::copy(after.begin(), after.end(), profile.begin());
  // The profile is already stored with its new date here, so a queueing failure is returned with
  // record and buffer both changed.
  if (const int queued = dos::ApiQueueIndexing(queue, document); queued != 0) {
    LogMessage(log, "Error %sindexing text for document %ld.", queue == kQueueRemove ? "de-" : "",
               static_cast<long>(document));
    LogErrorCode(queued, log);
    return queued;
  }
  return kResultOk;
}

}  // namespace ql::mailutil
