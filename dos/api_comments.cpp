// The comment entries: a document's comment text read, held for editing through the
// profile's in-use letter, and written back as a new chain of COMMENT records.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/error_state.h"
#include "core/localised_words.h"
#include "core/record_fields.h"
#include "core/request_opcode.h"
#include "core/table_operations.h"
#include "dos/api.h"
#include "dos/entry_guard.h"
#include "dos/records.h"

namespace ql::dos {
namespace {

constexpr int kInUseText = 780;
constexpr int kOtherHeldText = 781;
constexpr int kNotHeldText = 782;
constexpr int kCommentHeadField = 43;  // offset 567
constexpr int kInUseField = 44;        // offset 571: the profile is held for comment editing
constexpr int kHoldTries = 3;
constexpr std::size_t kCommentPiece = 160;

using Record = std::vector<std::uint8_t>;

Record NewProfile() { return Record(core::RecordLength(core::kProfiles), 0); }

bool IsInUse(const Record& profile) {
  const std::string letter = core::GetFieldText(profile, kInUseField);
  return !letter.empty() && letter[0] == core::YesLetter();
}

void SetInUse(Record& profile, char letter) {
  core::PutFieldText(profile, kInUseField, std::string_view(&letter, 1));
}

// The last error code where it is one, else -1.
int LastFailure() {
  const int code = core::ErrorNumber();
  return code < 0 ? code : kApiFailed;
}

// Sets the in-use letter of the stored profile; `profile` is the copy read last and on
// success the stored form. The changed record is built from the copy just read, so a change
// another user made in between is kept rather than overwritten; a copy that shows the
// document taken for editing meanwhile is not taken again. 0, -1, or -16 (text 780).
int HoldProfile(Record& profile) {
  Record current = profile;
  if (core::SendRecordOp(core::OpReread, core::kProfiles, current) != 0) current = profile;
  for (int attempt = 0; attempt < kHoldTries; ++attempt) {
    if (IsInUse(current)) return FailWithString(kInUseText, kApiDocumentInUse);
    Record before = current;
    Record after = current;
    SetInUse(after, core::YesLetter());
    if (core::ChangeTableRecord(core::kProfiles, before, after) == 0) {
      profile = after;
      return 0;
    }
    if (core::SendRecordOp(core::OpReread, core::kProfiles, current) != 0) return kApiFailed;
  }
  return kApiFailed;
}

// The comment chain from the profile's head into `text`: 0, or the failed read's code.
int ReadCommentText(const Record& profile, std::span<char> text) {
  if (text.empty()) return 0;
  const std::size_t room = text.size() - 1;
  std::size_t collected = 0;
  int result = 0;
  long next = static_cast<long>(core::GetFieldNumber(profile, kCommentHeadField));
  // A chain is read once: a damaged one that loops back ends at the piece met before.
  std::vector<long> seen;
  while (next > 0 && collected < room && std::find(seen.begin(), seen.end(), next) == seen.end()) {
    seen.push_back(next);
    std::string piece;
    next = core::ReadComment(next, piece);
    if (next < 0) {
      result = LastFailure();
      break;
    }
    const std::size_t n = std::min(piece.size(), room - collected);
    std::memcpy(text.data() + collected, piece.data(), n);
    collected += n;
  }
  text[collected] = '\0';
  return result;
}

int GetComment(std::uint32_t document, std::span<char> text, bool edit) {
  DosState& state = CurrentDosState();
  if (!text.empty()) text[0] = '\0';
  if (state.commentHold != 0 && state.commentHold != document)
    return FailWithString(kOtherHeldText, kApiOtherDocumentHeld);
  Record profile = NewProfile();
  if (FindProfile(document, profile) != 0) return kApiFailed;
  std::memcpy(state.lastProfile.data(), profile.data(), kProfileImageSize);
  int result = 0;
  if (IsInUse(profile)) {
    if (edit) return FailWithString(kInUseText, kApiDocumentInUse);
    result = kApiDocumentInUse;
  } else if (edit) {
    if (const int held = HoldProfile(profile); held != 0) return held;
    state.commentHold = document;
  }
  const int read = ReadCommentText(profile, text);
  return read != 0 ? read : result;
}

int PutComment(std::uint32_t document, std::string_view text) {
  DosState& state = CurrentDosState();
  if (document == 0) return FailWithString(kBadParameterText, kApiBadParameter);
  if (document != state.commentHold) return FailWithString(kNotHeldText, kApiDocumentNotHeld);
  state.commentHold = 0;
  if (EnsureStopList() != 0) return kApiFailed;
  Record profile = NewProfile();
  if (FindProfile(document, profile) != 0) return kApiFailed;
  SetInUse(profile, core::NoLetter());

  if (text.empty()) {
    core::PutFieldNumber(profile, kCommentHeadField, 0);
    Record stored = profile;
    if (core::SendRecordOp(core::OpReread, core::kProfiles, stored) != 0) return kApiFailed;
    if (core::ChangeTableRecord(core::kProfiles, stored, profile) != 0) return kApiFailed;
    if (core::WriteComment(0, core::kProfiles, profile, nullptr) < 0) return LastFailure();
    return 0;
  }

  long first = 0;
  long previous = 0;
  for (std::size_t at = 0; at < text.size(); at += kCommentPiece) {
    const std::string piece(text.substr(at, kCommentPiece));
    const long written = core::WriteComment(previous, core::kProfiles, profile, piece.c_str());
    if (written < 0) return LastFailure();
    if (first == 0) first = written;
    previous = written;
  }
  // The profile's head is the chain's first piece.
  if (core::WriteComment(first, core::kProfiles, profile, nullptr) < 0) return LastFailure();
  return 0;
}

}  // namespace

int ApiGetComment(std::uint32_t document, std::span<char> text, bool edit) {
  return ConnectedEntry([&] { return GetComment(document, text, edit); });
}

int ApiPutComment(std::uint32_t document, std::string_view text) {
  return ConnectedEntry([&] { return PutComment(document, text); });
}

}  // namespace ql::dos
