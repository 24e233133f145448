// The import utility's own entries (declared in api.h).
#include <array>
#include <cstdint>
#include <vector>

#include "core/byte_order.h"
#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/key_builder.h"
#include "core/table_operations.h"
#include "dos/api.h"
#include "dos/entry_guard.h"
#include "dos/records.h"
#include "fulltext/profile_indexing.h"

namespace ql::dos {
namespace {

constexpr std::size_t kQueueFlagsAt = 74;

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
    const int deleted = core::DeleteTableRecord(core::kProfiles);
    if (deleted < 0) return kApiFailed;
    DeleteUntakenQueueEntry(document);
    return deleted;
  });
}

}  // namespace ql::dos
