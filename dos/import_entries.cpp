// The import utility's own entries (declared in api.h).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/key_builder.h"
#include "core/record_fields.h"
#include "core/request_messages.h"
#include "core/table_operations.h"
#include "core/table_ops_seams.h"
#include "dos/api.h"
#include "dos/entry_guard.h"
#include "dos/records.h"
#include "fulltext/profile_indexing.h"

namespace ql::dos {
namespace {

constexpr std::size_t kQueueFlagsAt = 74;
constexpr std::size_t kStatusAt = 512;
constexpr int kProfileVersionField = 38;
constexpr int kInternalString = 3659;
constexpr int kExternalString = 3660;
constexpr int kDeleteFileEvent = 6;

bool HasStatus(std::span<const std::uint8_t> profile, int id) {
  const std::string letter = core::RequestMessage(id);
  return !letter.empty() && static_cast<char>(profile[kStatusAt]) == letter[0];
}

// Deletes the document's queue entry unless an indexer holds it (it then sees the profile
// gone and drops the entry itself).
void DeleteUntakenQueueEntry(std::uint32_t document) {
  std::array<std::uint8_t, fulltext::kRequestRecordLength> entry{};
  core::PutLe32(entry.data(), document);
  std::array<std::uint8_t, core::kKeyBufferSize> key{};
  if (core::BuildKey(fulltext::kRequestsTable, 1, key, entry) < 0) return;
  if (core::FindRecord(fulltext::kRequestsTable, 1, key.data(), entry) != 0) return;
  if ((core::GetLe16(entry.data() + kQueueFlagsAt) & fulltext::kQueueTaken) != 0) return;
  core::DeleteTableRecord(fulltext::kRequestsTable);
}

}  // namespace

int NewDocumentNumber(std::uint32_t& number) {
  number = 0;
  return ConnectedEntry([&] {
    number = core::RequestDocumentNumber();
    return number == 0 ? kApiFailed : 0;
  });
}

int RemoveImportedDocument(std::uint32_t document) {
  return ConnectedEntry([&] {
    // The delete takes the profile's words out of the index.
    if (EnsureStopList() != 0) return kApiFailed;
    std::vector<std::uint8_t> profile(core::RecordLength(core::kProfiles), 0);
    if (FindProfile(document, profile) != 0) return kApiFailed;
    // The delete takes the file of an internal document only; an archived one has the file
    // the import placed all the same.
    int fileLeft = 0;
    if (!HasStatus(profile, kInternalString) && !HasStatus(profile, kExternalString)) {
      const auto version = static_cast<int>(core::GetFieldNumber(profile, kProfileVersionField));
      if (core::RunDocumentEvent(kDeleteFileEvent, document, version) != 0) fileLeft = 1;
    }
    const int deleted = core::DeleteTableRecord(core::kProfiles);
    if (deleted < 0) return kApiFailed;
    DeleteUntakenQueueEntry(document);
    return deleted != 0 ? deleted : fileLeft;
  });
}

}  // namespace ql::dos
