/*
 * Finds a record by its code, first in the cache slots of the current request state and then by an
 * index search on key 1. Three thin wrappers pass their table, flag bit and slots to the shared
 * Lookup. Invalidating only sets bits: while a bit is set the slots are not searched, and the next
 * lookup that goes on to the index empties them.
 */
#include "core/lookup_caches.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/client_requests.h"
#include "core/collation.h"
#include "core/data_dictionary.h"
#include "core/key_builder.h"
#include "core/record_fields.h"
#include "core/request_messages.h"
#include "core/request_state.h"

namespace ql::core {
namespace {

constexpr std::size_t kCodeLength = 9;

template <std::size_t N>
int Lookup(int table, std::uint32_t bit, std::array<CacheSlot, N>& slots,
           std::string_view code, std::span<std::uint8_t> record) {
  LookupCacheState& caches = CurrentLookupCaches();
  const std::size_t length = RecordLength(table);
  if (record.size() < length) return -1;
  const int keyField = TableFields(table)[0];
  const std::string wanted(code.substr(0, kCodeLength));
  if ((caches.invalid & bit) == 0) {
    for (const CacheSlot& slot : slots) {
      if (!slot.filled) continue;
      const std::string stored = GetFieldText(slot.record, keyField);
      if (CollateCompareN(stored.c_str(), wanted.c_str(), kCodeLength) == 0) {
        std::memcpy(record.data(), slot.record.data(), length);
        return 0;
      }
    }
  }
  // The slots are emptied and the bit taken off before the search, so that a successful search
  // leaves a valid cache holding just the new record.
  if ((caches.invalid & bit) != 0) {
    for (CacheSlot& slot : slots) slot = CacheSlot{};
    caches.invalid &= ~bit;
  }
  // The probe is a zeroed record carrying only the code, so BuildKey gives the search text the
  // same form as any other key 1 of the table.
  std::vector<std::uint8_t> probe(length, 0);
  PutFieldText(probe, keyField, wanted);
  std::array<std::uint8_t, kKeyBufferSize> key{};
  if (BuildKey(table, 1, key, probe) < 0 || FindRecord(table, 1, key.data(), record) != 0) {
    // One failed search also discards the records found earlier, since the next lookup sees the
    // bit and empties the slots.
    caches.invalid |= bit;
    return -1;
  }
  std::size_t target = 0;
  if (table == kApplicat) {
    // Slot 1 keeps the application of the letter of string 3692, slot 2 the others.
    const std::string letter = RequestMessage(3692);
    const char mine = static_cast<char>(record[372]);
    // When the string is empty there is no letter to match, and the record goes to slot 2.
    target = (!letter.empty() && mine == letter[0]) ? 0 : 1;
  } else if (table == kUsers) {
    // The first user found after the slots were emptied stays in slot 1; each later one overwrites
    // slot 2.
    target = slots[0].filled ? 1 : 0;
  }
  slots[target].filled = true;
  // The caller's buffer may be longer than a record, so only the table's record length is kept.
  slots[target].record.assign(record.begin(), record.begin() + static_cast<long>(length));
  return 0;
}

}  // namespace

LookupCacheState& CurrentLookupCaches() { return CurrentRequestState().lookupCaches; }

void InvalidateLookupCaches() { CurrentLookupCaches().invalid = 0xFFFFFFFFu; }

std::uint32_t CacheBitOfTable(int table) {
  switch (table) {
    case kApplicat: return kCacheApplicat;
    case kDocTypes: return kCacheDocTypes;
    case kUsers: return kCacheUsers;
    default: return 0;
  }
}

void InvalidateLookupCache(std::uint32_t bit) { CurrentLookupCaches().invalid |= bit; }

int LookupApplication(std::string_view code, std::span<std::uint8_t> record) {
  return Lookup(kApplicat, kCacheApplicat, CurrentLookupCaches().applicat, code, record);
}
int LookupDocType(std::string_view code, std::span<std::uint8_t> record) {
  return Lookup(kDocTypes, kCacheDocTypes, CurrentLookupCaches().docTypes, code, record);
}
int LookupUser(std::string_view id, std::span<std::uint8_t> record) {
  return Lookup(kUsers, kCacheUsers, CurrentLookupCaches().users, id, record);
}

}  // namespace ql::core
