/*
 * Works out which index entries a record needs and inserts, removes or moves them in the indexes
 * that a HeldIndexes object has locked. A changed record goes through IndexesChangedBy, whose bit
 * mask selects the indexes to hold; then come MarkChanging, MoveHeldKeys and Release, with
 * IsKeyOneTaken possible before the marking. The key changes start from the client's saved cursor
 * position and store the new one back, so the cursor follows the index. Loops run from index 1
 * upwards, and the handling of a refused key relies on that.
 */
#include "core/record_keys.h"

#include <cstring>

#include "core/crash_points.h"
#include "core/data_dictionary.h"
#include "core/key_builder.h"
#include "core/record_fields.h"
#include "core/table_files.h"

namespace ql::core {
namespace {

constexpr int kDocumentField40 = 40;

// Starts as zeros, so that SameKey can compare the whole buffer, including any bytes BuildKey
// leaves alone.
struct Key {
  std::uint8_t bytes[kKeyBufferSize] = {};
};

Key KeyOf(int t, int k, std::span<const std::uint8_t> record) {
  Key key;
  BuildKey(t, k, key.bytes, record);
  return key;
}

bool SameKey(const Key& a, const Key& b) {
  return std::memcmp(a.bytes, b.bytes, kKeyBufferSize) == 0;
}

}  // namespace

// With three indexes this is (1 << 3) - 1 = 7, bits 0 to 2.
unsigned AllIndexesOf(int t) { return (1u << KeyCount(t)) - 1u; }

HeldIndexes::HeldIndexes(int t, unsigned which) {
  for (int k = 1; k <= KeyCount(t); ++k) {
    if ((which & (1u << (k - 1))) == 0) continue;
    // Opened and held one after the other: a held file is never the one the handle list
    // closes to make room for the next.
    OpenIndexFiles(t, k);
    indexes_[k - 1].emplace(IndexFileHandle(t, k), t);
    indexes_[k - 1]->Hold();
  }
}

// Also false for an index that was not named to the constructor, so callers can ask about any
// number before using Index.
bool HeldIndexes::Holds(int k) const {
  return k >= 1 && k <= kIndexesPerTable && indexes_[k - 1] && indexes_[k - 1]->IsHeld();
}

// No check is made: k must be an index the constructor opened, since reading an empty optional is
// undefined.
IndexFile& HeldIndexes::Index(int k) { return *indexes_[k - 1]; }

void HeldIndexes::MarkChanging() {
  for (auto& index : indexes_) {
    if (index) index->MarkChanging();
  }
}

void HeldIndexes::Release() {
  for (auto& index : indexes_) {
    if (index) index->Release();
  }
}

SavedPosition LoadPosition(ClientCursorState& cursor, int t, int k) {
  SavedPosition p;
  const CursorSlot& slot = cursor.Slot(t, k);
  p.node = slot.node;
  p.entry = slot.entry;
  p.changeCounter = slot.changeCounter;
  std::memcpy(p.key.data(), cursor.SavedKey(t, k), kSavedKeyBytes);
  return p;
}

void StorePosition(ClientCursorState& cursor, int t, int k, const SavedPosition& p) {
  CursorSlot& slot = cursor.Slot(t, k);
  slot.node = p.node;
  slot.entry = p.entry;
  slot.changeCounter = p.changeCounter;
  std::memcpy(cursor.SavedKey(t, k), p.key.data(), kSavedKeyBytes);
}

bool HasIndexEntry(int t, int k, std::span<const std::uint8_t> record) {
  // GetFieldNumber answers 0 for a field outside the buffer too, so a record too short for field
  // 40 has no entry in index 2.
  return !(t == kProfiles && k == 2 && GetFieldNumber(record, kDocumentField40) == 0);
}

unsigned IndexesChangedBy(int t, std::span<const std::uint8_t> before,
                          std::span<const std::uint8_t> after) {
  unsigned which = 0;
  for (int k = 1; k <= KeyCount(t); ++k) {
    const bool had = HasIndexEntry(t, k, before);
    const bool has = HasIndexEntry(t, k, after);
    // Keys are compared only when both images have an entry. A profile whose field 40 goes from 0
    // to 7 gains one, which sets bit 1 (value 2) without a comparison.
    if (had != has || (has && !SameKey(KeyOf(t, k, before), KeyOf(t, k, after)))) {
      which |= 1u << (k - 1);
    }
  }
  return which;
}

bool IsKeyOneTaken(HeldIndexes& held, int t, std::span<const std::uint8_t> record) {
  // False here means that index 1 is not held and nothing was looked up, not that the key is free.
  if (!held.Holds(1)) return false;
  const Key key = KeyOf(t, 1, record);
  SavedPosition probe;  // the client's cursor stays where it is
  return held.Index(1).Search(probe, key.bytes) > 0;
}

int InsertHeldKeys(HeldIndexes& held, ClientCursorState& cursor, int t,
                   std::span<const std::uint8_t> record, std::uint32_t n,
                   std::string_view crashPoint) {
  for (int k = 1; k <= KeyCount(t); ++k) {
    if (!held.Holds(k) || !HasIndexEntry(t, k, record)) continue;
    const Key key = KeyOf(t, k, record);
    SavedPosition p = LoadPosition(cursor, t, k);
    // The last argument is true for index 1 alone, the one index that may refuse the key.
    const int r = held.Index(k).Insert(p, key.bytes, n, k == 1);
    // Stored before the result is looked at, so the cursor is updated after a refusal as well.
    StorePosition(cursor, t, k, p);
    if (r != 0) {
      // Only index 1 refuses, and it comes first: no other key is in yet.
      return -1;
    }
    PassCrashPoint(crashPoint);
  }
  return 0;
}

void RemoveHeldKeys(HeldIndexes& held, ClientCursorState& cursor, int t,
                    std::span<const std::uint8_t> record, std::uint32_t n,
                    std::string_view crashPoint) {
  for (int k = 1; k <= KeyCount(t); ++k) {
    if (!held.Holds(k)) continue;
    // The key is rebuilt from the record, so the caller must pass the image the entries were made
    // from, not a changed one.
    const Key key = KeyOf(t, k, record);
    SavedPosition p = LoadPosition(cursor, t, k);
    held.Index(k).Delete(p, key.bytes, n);
    StorePosition(cursor, t, k, p);
    PassCrashPoint(crashPoint);
  }
}

int MoveHeldKeys(HeldIndexes& held, ClientCursorState& cursor, int t, std::uint32_t n,
                 std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                 unsigned which, std::string_view crashPoint) {
  for (int k = 1; k <= KeyCount(t); ++k) {
    if ((which & (1u << (k - 1))) == 0 || !held.Holds(k)) continue;
    const Key oldKey = KeyOf(t, k, before);
    const Key newKey = KeyOf(t, k, after);
    IndexFile& index = held.Index(k);
    SavedPosition p = LoadPosition(cursor, t, k);
    // The old entry goes before the new one is tried, and p carries the position from one call to
    // the next. An image without an entry skips its half: a profile whose field 40 becomes 0 is
    // only deleted from index 2.
    if (HasIndexEntry(t, k, before)) index.Delete(p, oldKey.bytes, n);
    if (HasIndexEntry(t, k, after) && index.Insert(p, newKey.bytes, n, k == 1) != 0) {
      // Index 1 comes first, so only its own entry needs putting back.
      index.Insert(p, oldKey.bytes, n, false);
      // The delete and the reinsertion both worked on p, so the cursor is stored on this way out
      // too.
      StorePosition(cursor, t, k, p);
      return -1;
    }
    StorePosition(cursor, t, k, p);
    PassCrashPoint(crashPoint);
  }
  return 0;
}

}  // namespace ql::core
