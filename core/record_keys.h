// The keys of one record across the indexes of its table, changed as one step.
//
// Every index that the step changes is held (its header locked, in key order, after the
// data-file header when the caller takes that one) and marked as changing before the first
// key moves, and released after the last key and the record itself are written. A process
// that stops anywhere in between leaves those indexes marked: the next operation on them
// ends with -111 and the table scan of the rebuild tool builds them again from the records,
// instead of a key being left that names a free or reused slot. Nothing is written before
// every lock is held, so a lock given up (Cancel) changes nothing.
//
// Lock order, everywhere: data-file header, then indexes 1, 2, 3. A record's own lock (the
// checked update) comes before the index locks and is never taken while they are held.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/engine_state.h"
#include "core/index_file.h"
#include "core/request_state.h"

namespace ql::core {

// Index k of a table is bit k - 1.
unsigned AllIndexesOf(int t);

class HeldIndexes {
 public:
  // Opens and holds each index of t that `which` names; a set flag is -111 (fatal). Every
  // lock still held when it is destroyed (or its construction unwinds) is given back and
  // nothing is written: a mark made stays on disk.
  HeldIndexes(int t, unsigned which);
  HeldIndexes(const HeldIndexes&) = delete;
  HeldIndexes& operator=(const HeldIndexes&) = delete;

  bool Holds(int k) const;
  IndexFile& Index(int k);
  // Writes the update-in-progress flag of every held index.
  void MarkChanging();
  // Clears the flags, writes the headers and unlocks, in key order.
  void Release();

 private:
  std::array<std::optional<IndexFile>, kIndexesPerTable> indexes_;
};

// The client's cursor of (t, k) as an index operation takes it, and back.
SavedPosition LoadPosition(ClientCursorState& cursor, int t, int k);
void StorePosition(ClientCursorState& cursor, int t, int k, const SavedPosition& p);

// Whether index k of t holds an entry for the record (index 2 of PROFILES only for records
// whose field 40 is set). Records in display form, here and below.
bool HasIndexEntry(int t, int k, std::span<const std::uint8_t> record);
// The indexes whose entry for the record differs between the two images.
unsigned IndexesChangedBy(int t, std::span<const std::uint8_t> before,
                          std::span<const std::uint8_t> after);

// Under a hold of index 1 (not marked needed): whether another record has this key 1.
bool IsKeyOneTaken(HeldIndexes& held, int t, std::span<const std::uint8_t> record);

// Under a marked hold. Each passes `crashPoint` after every key it moves.
// Insert answers -1 when index 1 refuses the key (it goes first: no other key is in then),
// else 0.
int InsertHeldKeys(HeldIndexes& held, ClientCursorState& cursor, int t,
                   std::span<const std::uint8_t> record, std::uint32_t n,
                   std::string_view crashPoint);
void RemoveHeldKeys(HeldIndexes& held, ClientCursorState& cursor, int t,
                    std::span<const std::uint8_t> record, std::uint32_t n,
                    std::string_view crashPoint);
// Moves record n's entries from the old image's keys to the new one's in the indexes
// `which`; -1 when index 1 refuses the new key (the entries are put back first), else 0.
int MoveHeldKeys(HeldIndexes& held, ClientCursorState& cursor, int t, std::uint32_t n,
                 std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                 unsigned which, std::string_view crashPoint);

}  // namespace ql::core
