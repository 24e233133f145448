// One B+tree index file of a table: search, ordered stepping with a client-held cursor, and
// key insertion and deletion with their rebalancing. The file format is described at the
// top of index_file.cpp.
//
// Every operation holds the lock of bytes 0..25 of the file from start to end (through
// LockRegion, so a busy header is waited for as the flavour says), so that operations on
// one index are serialised across processes. The object keeps no cursor of its own: the
// caller owns the SavedPosition and hands it to every call.
//
// A change of a record's keys that spans several operations (an add, a change, a delete of
// the record) holds the header instead across all of them: Hold, MarkChanging, then Search,
// Insert and Delete under the held lock, then Release. The flag stays set on disk from
// MarkChanging to Release, so a process that stops anywhere in between leaves the index
// marked damaged.
//
// Fatal conditions (the update-in-progress flag found set: -111; a short header or node
// transfer: -107) are reported through ReportEngineFailure and do not return.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/index_node.h"

namespace ql::core {

inline constexpr std::size_t kSavedKeyBytes = 25;

// The cursor of one (table, index) pair, held by the client and carried in every request.
struct SavedPosition {
  std::uint32_t node = 0;           // leaf number, 0 = no position
  std::uint16_t entry = 0;          // 0 = the leaf's entry 0 (first leaf: before the first
                                    // key), 1..c = that entry, c + 1 = past the last
  std::uint16_t changeCounter = 0;  // the leaf's change counter when the cursor was set
  std::array<std::uint8_t, kSavedKeyBytes> key{};  // the key it stands on (K bytes used)
};

// Orders two keys of `length` bytes; negative, zero or positive as memcmp.
using KeyCompare = int (*)(const std::uint8_t* a, const std::uint8_t* b, std::size_t length);

// M for a key length: 2026 / (K + 4).
constexpr std::uint16_t MaxEntriesForKeyLength(std::uint32_t keyLength) {
  return static_cast<std::uint16_t>(2026 / (keyLength + 4));
}

class IndexFile {
 public:
  // `handle` is an open dosfs handle with read/write access; `table` names the table in the
  // -111 message. A null compare orders keys as unsigned bytes.
  IndexFile(int handle, int table, KeyCompare compare = nullptr);
  // A header still held (a holder that a fatal error unwinds) is given back, unwritten.
  ~IndexFile() { Abandon(); }
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;

  // Writes an empty index file for keys of `keyLength` bytes (1..25) on an open, empty
  // handle: 2048 zero bytes with the header over their start. false when a write fails.
  static bool WriteEmptyFile(int handle, std::uint32_t keyLength);

  // Positions the cursor on the first entry whose key is >= key. Answers the record number
  // when the key exists, else the negated record number of the first greater key (0 when
  // there is none, and the cursor then has no position). The saved key is the given key.
  std::int64_t Search(SavedPosition& cursor, const std::uint8_t* key);

  // Stepping: each answers the record number the cursor lands on, 0 when there is none.
  // `currentRecord` is the table's current record carried in the request: when the cursor's
  // leaf changed since the cursor was set, the cursor is found again by its saved key and,
  // among equal keys, by that record number.
  std::uint32_t First(SavedPosition& cursor);
  std::uint32_t Last(SavedPosition& cursor);
  std::uint32_t Next(SavedPosition& cursor, std::uint32_t currentRecord);
  std::uint32_t Previous(SavedPosition& cursor, std::uint32_t currentRecord);

  // Adds (key, record); answers 0, or -1 when `unique` is set and the key exists (nothing
  // changed) or the file is not open. The cursor ends on the new entry.
  int Insert(SavedPosition& cursor, const std::uint8_t* key, std::uint32_t record, bool unique);
  // Removes the entry with that key and record number; 0 also when there is none, -1 when
  // the file is not open. The cursor ends on the entry before the removed one.
  int Delete(SavedPosition& cursor, const std::uint8_t* key, std::uint32_t record);

  // Holding the header. Hold locks and reads it (a set flag is -111, fatal); MarkChanging
  // writes the flag as 1, which Insert and Delete under a hold require; Release clears the
  // flag when it was marked, writes the header with every change made under the hold and
  // unlocks. Abandon gives a held lock back and writes nothing, so that a mark stays on
  // disk: the clean-up of a holder that a fatal error unwinds.
  void Hold();
  void MarkChanging();
  void Release();
  void Abandon() noexcept;
  bool IsHeld() const { return held_; }

 private:
  // A place in key order: a leaf and an entry 0..c + 1 of it.
  struct Position {
    std::uint32_t node = 0;
    std::uint32_t entry = 0;
  };

  void LockHeader(bool changeToFollow);
  void UnlockHeaderWriting();  // clears the flag, writes the header back, unlocks
  void UnlockHeaderReadOnly();
  // The lock of one search, insert or delete, unless the header is held across them.
  void BeginRead();
  void EndRead();
  void BeginChange();
  void EndChange();
  // Clears the cursor of a step in an index without keys, unlocks and answers 0.
  std::uint32_t LeaveEmptyIndex(SavedPosition& cursor);
  void ReadHeaderBytes();
  void WriteHeaderBytes();
  // Releases the header lock when held and reports the failure; does not return.
  [[noreturn]] void Fail(int code);

  void ReadNode(std::uint32_t n, IndexNode& node);
  void WriteNode(std::uint32_t n, IndexNode& node);
  // Takes a node from the free list or the end; `fresh` is cleared for its new use.
  std::uint32_t AllocateNode(IndexNode& fresh);
  void FreeNode(std::uint32_t n, IndexNode& node);
  // Sets the parent of the children of entries first..last (0 = field 18).
  void SetParentOfChildren(const IndexNode& node, std::uint32_t first, std::uint32_t last,
                           std::uint32_t parent);

  int Compare(const std::uint8_t* a, const std::uint8_t* b) const;
  std::uint32_t LowerBoundInNode(const IndexNode& node, const std::uint8_t* key) const;
  std::uint32_t SeparatorIndexOf(const IndexNode& parent, std::uint32_t child);

  // The leaf position of the first entry >= key (entry 1..c + 1). `upperIsEqual` tells
  // whether the entry after a c + 1 position (the next leaf's entry 0) has the key.
  Position DescendToLeaf(const std::uint8_t* key, bool* upperIsEqual);
  // Moves a c + 1 position to the next leaf's entry 0; node 0 when there is none.
  Position Normalise(Position p);
  Position Advance(Position p);
  Position PastLastEntry();
  // Key and record of entry p (entry 0: the separator found by climbing).
  void EntryAt(Position p, std::uint8_t* key, std::uint32_t* record);
  std::uint32_t RecordAt(Position p);
  // The separator before a leaf and the inner node and entry holding it; false (key zeroed)
  // for the first leaf.
  bool SeparatorBefore(std::uint32_t leaf, std::uint8_t* key, std::uint32_t* holder,
                       std::uint32_t* holderEntry);
  // The entry with key and record (exact), else the first entry >= key.
  Position Refind(const std::uint8_t* key, std::uint32_t record, bool* exact);
  bool CursorIsCurrent(const SavedPosition& cursor, IndexNode& leaf);
  Position Reestablish(const SavedPosition& cursor, std::uint32_t currentRecord, bool* onEntry);

  void SetCursor(SavedPosition& cursor, Position p, bool takeKey);
  void TakeKey(SavedPosition& cursor, const std::uint8_t* key) const;
  // Moves the cursor to the entry before p; false (cursor before the beginning) when none.
  bool StepBack(SavedPosition& cursor, Position p);
  std::uint32_t StepBackFrom(SavedPosition& cursor, Position p);

  void InsertUpwards(SavedPosition& cursor, std::uint32_t n, std::uint32_t pos,
                     const std::uint8_t* key, std::uint32_t pointer);
  void Redistribute(std::uint32_t leftNo, IndexNode& left, std::uint32_t rightNo,
                    IndexNode& right);
  void Merge(std::uint32_t leftNo, IndexNode& left, std::uint32_t rightNo, IndexNode& right);

  int handle_;
  int table_;
  KeyCompare compare_;
  IndexHeader header_;
  std::uint8_t headerBytes_[kIndexHeaderSize] = {};
  std::uint32_t keyLength_ = 1;
  std::uint32_t maxEntries_ = 0;
  bool locked_ = false;
  bool held_ = false;    // the header is held across operations
  bool marked_ = false;  // ... and its flag is set on disk
  // The nodes read or written under the present lock (a hold included): nothing else changes
  // them while it is held, so no node is read twice under one lock. Forgotten at every lock;
  // the least recently used one makes room for a new one.
  struct CachedNode {
    std::uint32_t number = 0;
    std::uint32_t lastUse = 0;
    IndexNode node;
  };
  static constexpr std::size_t kCachedNodes = 8;
  CachedNode* FindCached(std::uint32_t n);
  void Remember(std::uint32_t n, const IndexNode& node);
  void ForgetCachedNodes();
  std::vector<CachedNode> cache_;
  std::uint32_t cacheClock_ = 0;
  // The caller's cursor during an insert or delete: it follows moved entries, and its change
  // counter follows every write of its leaf.
  SavedPosition* tracked_ = nullptr;
};

}  // namespace ql::core
