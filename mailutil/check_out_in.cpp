/*
 * Marks documents as checked out, takes such marks back and replaces a document's file at
 * check-in. Each operation works on a profile record and passes both the old and the new state to
 * UpdateDocument, so a copy is made before any field changes. Check-in has to change a file as
 * well as a profile, so it holds the new file aside and undoes the profile if the file cannot be
 * placed.
 */
#include "mailutil/check_out_in.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "mailutil/activity_record.h"
#include "mailutil/dataset_records.h"
#include "mailutil/dates.h"
#include "mailutil/document_files.h"
#include "mailutil/document_update.h"
#include "mailutil/file_helpers.h"
#include "mailutil/library_text.h"
#include "mailutil/localised_words.h"
#include "mailutil/log.h"
#include "mailutil/record_layout.h"
#include "mailutil/result_codes.h"

namespace ql::mailutil {
namespace {

constexpr int kCheckInText = 3738;

using Record = std::vector<std::uint8_t>;

std::string Text(std::span<const std::uint8_t> record, int field) { return core::GetFieldText(record, field); }

unsigned long NumberOf(std::span<const std::uint8_t> profile) {
  return core::GetFieldNumber(profile, profile_field::kDocumentNumber);
}

// Writes the one-letter mark in its localised form, the form in which check-in later tests it with
// IsLetterOf.
void PutLetter(std::span<std::uint8_t> profile, int field, int stringId, char fallback) {
  core::PutFieldText(profile, field, std::string(1, LocalisedLetter(stringId, fallback)));
}

// The check-out marks of one profile copied onto another.
void CopyCheckOutMarks(std::span<const std::uint8_t> from, std::span<std::uint8_t> to) {
  core::PutFieldText(to, profile_field::kRevisor, Text(from, profile_field::kRevisor));
  core::PutFieldNumber(to, profile_field::kDateRevised, core::GetFieldNumber(from, profile_field::kDateRevised));
  core::PutFieldText(to, profile_field::kInUse, Text(from, profile_field::kInUse));
}

// Where a check-in puts the sender's file while the profile is written: beside the document's
// file, under a name of the document's own number.
std::string CheckInFileName(std::uint32_t document) {
  // Document 12 gives 00000012.QCI. Even a 32-bit number of 10 digits fits: 10, 4 for the
  // extension and the terminator make 15 of the 16 bytes.
  char name[16];
  std::snprintf(name, sizeof name, "%08lu.QCI", static_cast<unsigned long>(document));
  return name;
}

}  // namespace

int CheckOutDocument(std::span<std::uint8_t> profile, std::string_view userCode, Stream* log) {
  const Record before(profile.begin(), profile.end());
  core::PutFieldText(profile, profile_field::kRevisor, userCode.substr(0, kUserCodeLength));
  core::PutFieldNumber(profile, profile_field::kDateRevised, GetTodayDate());
  PutLetter(profile, profile_field::kInUse, string_id::kCheckedOut, 'C');
  if (UpdateDocument(before, profile, 0, log) == kResultOk) return kResultOk;
  LogMessage(log, "Unable to Check-Out document %lu.", NumberOf(profile));
  // The caller's record goes back to its old content, so it does not show a check-out that was not
  // stored.
  std::copy(before.begin(), before.end(), profile.begin());
  return kResultFail;
}

int ReleaseCheckOut(std::span<const std::uint8_t> original, Stream* log) {
  Record stored(original.size(), 0);
  // The profile is read afresh and only the three check-out marks are taken from the original, so
  // other changes stored since then are not overwritten.
  if (ReadProfile(static_cast<std::uint32_t>(NumberOf(original)), stored, log) != kResultOk) return kResultFail;
  Record released = stored;
  CopyCheckOutMarks(original, released);
  return UpdateDocument(stored, released, kUpdateKeepPath, log);
}

int CheckInDocument(std::span<std::uint8_t> profile, std::string_view userCode, std::string_view attachmentPath,
                    Stream* log) {
  const std::uint32_t document = static_cast<std::uint32_t>(NumberOf(profile));
  const auto version = static_cast<std::uint16_t>(core::GetFieldNumber(profile, profile_field::kVersion));
  if (!IsLetterOf(string_id::kCheckedOut, Text(profile, profile_field::kInUse))) {
    LogMessage(log, "Document %lu is not ckecked out.", static_cast<unsigned long>(document));
    return 1;
  }
  const std::string revisor = Text(profile, profile_field::kRevisor);
  // The user code is cut in the same way as CheckOutDocument cuts it before storing; without that,
  // a longer code would never match its own check-out.
  if (revisor != userCode.substr(0, kUserCodeLength)) {
    LogMessage(log, "Document %lu was ckecked out by %s.", static_cast<unsigned long>(document),
               ToDisplayText(revisor).c_str());
    return 1;
  }
  const Record before(profile.begin(), profile.end());
  // Only the in-use mark changes; the revisor and the revision date stay as the check-out set
  // them.
  PutLetter(profile, profile_field::kInUse, string_id::kNotInUse, 'N');

  // The sender's file waits beside the document's own until the profile is written, so that
  // a failure on the way leaves the old file and the old profile in force.
  const std::string heldDirectory = Text(before, profile_field::kDirectory);
  const std::string heldName = CheckInFileName(document);
  const std::string stored = ToStoredText(attachmentPath);
  // If this first copy fails, neither the profile nor the document's own file has been touched
  // yet.
  bool done = OamCopyFile(document, version, GetPathDirectory(stored), GetPathFileName(stored), heldDirectory, heldName,
                          kOamCopy, log) == kResultOk;
  bool written = false;
  if (done) {
    written = UpdateDocument(before, profile, 0, log) == kResultOk;
    // The target is read from the profile after the update, as the update may have moved the file,
    // while the held copy is still in the directory taken from the old record.
    done = written && OamCopyFile(document, version, heldDirectory, heldName, Text(profile, profile_field::kDirectory),
                                  Text(profile, profile_field::kFileName), kOamCopyThroughOam, log) == kResultOk;
    // The held copy is removed whether or not the profile and the file were written; by then it
    // has either been placed or is of no more use.
    OamDeleteFile(document, version, heldDirectory, heldName, log);
  }
  if (!done) {
    // The profile written but the file not placed: the profile (and a moved file) go back.
    if (written) {
      Record current(profile.begin(), profile.end());
      Record restored = before;
      // The caller's record is set back only if the stored one was; otherwise it keeps the new
      // values, which are then what the dataset holds.
      if (UpdateDocument(current, restored, kUpdateKeepPath, log) == kResultOk) {
        std::copy(restored.begin(), restored.end(), profile.begin());
      }
    } else {
      // Nothing was stored, so putting back the record in memory is enough.
      std::copy(before.begin(), before.end(), profile.begin());
    }
    LogMessage(log, "Unable to Check-In document %lu.", static_cast<unsigned long>(document));
    return 1;
  }
  const std::string text = GetUtilityString(kCheckInText, 0, kActivityTextSize, "", log);
  // The result is not looked at: the check-in is complete by now, and a failure to log the
  // activity does not turn it into an error.
  AddActivityRecord(document, version, userCode, text, log);
  return 0;
}

}  // namespace ql::mailutil
