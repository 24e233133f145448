// The document entries: text-indexing requests, document paths, document events and the held
// Briskfind search result.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/block_handles.h"
#include "core/char_case.h"
#include "core/data_dictionary.h"
#include "core/error_state.h"
#include "core/guarded_allocator.h"
#include "core/record_fields.h"
#include "core/request_state.h"
#include "core/string_files.h"
#include "dos/api.h"
#include "dos/briskfind_query.h"
#include "dos/caller_state.h"
#include "dos/entry_guard.h"
#include "dos/records.h"
#include "fulltext/posting_files.h"
#include "fulltext/profile_indexing.h"
#include "storage/document_path.h"

namespace ql::dos {
namespace {

// Public entries pass their work as a lambda to ConnectedEntry, or to Bracketed and Guarded for
// the release of a search; the lambda checks its input, calls the full-text, storage or query code
// and turns the outcome into the codes of api.h. Two things outlive a call in the session: the
// last profile, refreshed by the queueing and path entries, and the handle of one search result.
// Once a search has stored a handle, further searches are refused until ApiFreeSearch clears it.
constexpr int kQueueRemove = 0;
constexpr int kQueueIndex = 1;
constexpr int kRequestRemoveText = 3;
constexpr int kRequestIndexText = 1;
constexpr int kSelfReferenceText = 632;
constexpr int kControlDirectoryTemplate = 173;
constexpr int kControlFileNameTemplate = 174;
constexpr int kProfileDirectoryField = 7;
constexpr int kProfileFileNameField = 8;
constexpr int kProfileSystemField = 39;
constexpr std::size_t kFileNameSize = 13;   // 12 characters
constexpr std::size_t kDirectorySize = 67;  // 66 characters
constexpr int kSearchHeldText = 778;

// One part of the document's path from a CONTROL template: 0, or -1 (the builder's text).
// The builder refuses a path longer than `size` allows, so what it answers fits the field.
int BuildPathPart(std::span<std::uint8_t> profile, int templateField, int targetField,
                  std::size_t size, bool directory) {
  // The template comes from the CONTROL copy in the current request state; no record is read here.
  const std::string templateText =
      core::GetFieldText(core::CurrentRequestState().controlRecord, templateField);
  std::string built;
  if (storage::BuildDocumentPath(templateText, built, size, profile, directory) != 0)
    return -1;
  // Converted in place before the field is written, so the profile receives the upper-case form;
  // other systems keep the builder's case.
  if (core::GetFieldText(profile, kProfileSystemField) == "DOS") core::UpperText(built.data());
  core::PutFieldText(profile, targetField, built);
  return 0;
}

// The handle is forgotten before its block is freed, so it never resolves to released memory. The
// session's handle is cleared even when no block is found; otherwise every later search would
// answer -14.
void FreeHeldSearch() {
  const std::uint32_t handle = HeldSearch();
  if (void* block = core::BlockOf(handle); block != nullptr) {
    core::ForgetBlock(handle);
    core::FreeFar(block);
  }
  SetHeldSearch(0);
}

}  // namespace

int ApiQueueIndexing(int mode, std::uint32_t document) {
  return ConnectedEntry([&] {
    if (EnsureStopList() != 0) return kApiFailed;
    DosState& state = CurrentDosState();
    state.secondProfile.fill(0);
    // The find works directly in the session's last profile, so a failed find also replaces what
    // was kept there.
    if (FindProfile(document, state.lastProfile) != 0) return kApiFailed;
    // Checked after the find: an unknown document with a bad mode answers -1, not -3.
    if (mode != kQueueRemove && mode != kQueueIndex)
      return FailWithString(kBadParameterText, kApiBadParameter);
    return fulltext::QueueIndexRequest(mode == kQueueIndex ? kRequestIndexText : kRequestRemoveText,
                                       state.lastProfile.data());
  });
}

int ApiBuildDocPath(std::span<std::uint8_t> profile) {
  return ConnectedEntry([&] {
    if (!RecordFits(core::kProfiles, profile))
      return FailWithString(kBadParameterText, kApiBadParameter);
    // The file name is built first. When the directory then fails, the caller's buffer already
    // holds the new file name, but the session's last profile is unchanged.
    if (BuildPathPart(profile, kControlFileNameTemplate, kProfileFileNameField, kFileNameSize,
                      false) != 0 ||
        BuildPathPart(profile, kControlDirectoryTemplate, kProfileDirectoryField, kDirectorySize,
                      true) != 0) {
      // The two failures differ only in the error text, so this comparison must run before
      // anything else sets another text.
      return core::LastErrorText() == core::StringText(kSelfReferenceText) ? kApiPathNotBuildable
                                                                           : kApiFailedWithText;
    }
    std::memcpy(CurrentDosState().lastProfile.data(), profile.data(), kProfileImageSize);
    return 0;
  });
}

int ApiRunDocumentEvent(int event, std::uint32_t document, std::uint16_t version,
                        const storage::DocumentEventArea& area, std::string_view text,
                        bool flag) {
  return ConnectedEntry([&] {
    const int result = storage::RunDocumentEvent(event, document, version, area, text, flag);
    // Passed through unchanged, -2 would read as kApiOutOfMemory.
    return result == -2 ? kApiFailedWithText : result;
  });
}

int ApiBriskfindSearch(std::string_view query, const std::uint32_t** hits, std::uint32_t limit,
                       std::uint32_t* count, int* filtered) {
  return ConnectedEntry([&] {
    // Cleared before the held check, so a refused search leaves the caller a null pointer.
    if (hits != nullptr) *hits = nullptr;
    if (HeldSearch() != 0) return FailWithString(kSearchHeldText, kApiSearchAlreadyHeld);
    if (EnsureStopList() != 0) return kApiFailed;
    std::uint32_t handle = 0;
    std::uint32_t found = 0;
    int unfiltered = 1;
    const int error = BriskfindQuery(query, handle, limit, found, unfiltered);
    const int result = QueryErrorResult(error);
    if (count != nullptr) *count = found;
    if (filtered != nullptr) *filtered = unfiltered;
    // Any handle the query left is held, whatever the result, so the caller may have a list to
    // free after an error too.
    if (handle != 0) {
      SetHeldSearch(handle);
      if (hits != nullptr) *hits = HeldHitList(handle);
    }
    fulltext::ClosePostingFile();
    return result;
  });
}

int ApiFreeSearch(const std::uint32_t*) {
  return Bracketed([&] {
    return Guarded([&] {
      // The session's handle decides, so a second call in a row answers -1.
      if (HeldSearch() == 0) return kApiFailed;
      FreeHeldSearch();
      return 0;
    });
  });
}

}  // namespace ql::dos
