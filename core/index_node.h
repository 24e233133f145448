// In-memory form of one index block and of the index header. The byte layout is described
// at the top of core/index_file.cpp, which reads and writes it; this header only gives
// named access to the fields so that no code depends on struct packing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/byte_order.h"

namespace ql::core {

inline constexpr std::uint32_t kIndexBlockSize = 2048;
inline constexpr std::uint32_t kIndexHeaderSize = 26;
inline constexpr std::uint32_t kNodeEntriesOffset = 22;
// Room for M + 1 entries of the shortest key while an insert overflows a node.
inline constexpr std::uint32_t kNodeBufferSize = 2077;
inline constexpr std::uint32_t kIndexKeyLengthLimit = 25;
// Deeper than any tree of 2^32 records; a longer walk means a cycle in a damaged file.
inline constexpr int kIndexMaxDepth = 64;


struct IndexHeader {
  std::uint32_t root = 0;
  std::uint16_t keyLength = 0;
  std::uint16_t maxEntries = 0;
  std::uint32_t freeHead = 0;
  std::uint32_t nextNode = 1;
  std::uint16_t busy = 0;
  std::uint32_t firstLeaf = 0;
  std::uint32_t lastLeaf = 0;

  static IndexHeader Decode(const std::uint8_t* p) {
        IndexHeader h;
    h.root = GetLe32(p + 0);
    h.keyLength = GetLe16(p + 4);
    h.maxEntries = GetLe16(p + 6);
    h.freeHead = GetLe32(p + 8);
    h.nextNode = GetLe32(p + 12);
    h.busy = GetLe16(p + 16);
    h.firstLeaf = GetLe32(p + 18);
    h.lastLeaf = GetLe32(p + 22);
    return h;
  }
  void Encode(std::uint8_t* p) const {
        PutLe32(p + 0, root);
    PutLe16(p + 4, keyLength);
    PutLe16(p + 6, maxEntries);
    PutLe32(p + 8, freeHead);
    PutLe32(p + 12, nextNode);
    PutLe16(p + 16, busy);
    PutLe32(p + 18, firstLeaf);
    PutLe32(p + 22, lastLeaf);
  }
};

// Entries are numbered 1..count as in the file; entry i starts at 22 + (i - 1) x (K + 4).
class IndexNode {
 public:
  IndexNode() = default;
  explicit IndexNode(std::uint32_t keyLength) : keyLength_(keyLength) {}

  void SetKeyLength(std::uint32_t keyLength) { keyLength_ = keyLength; }
  std::uint32_t KeyLength() const { return keyLength_; }
  std::uint32_t EntrySize() const { return keyLength_ + 4; }

  std::uint8_t* Bytes() { return bytes_.data(); }
  const std::uint8_t* Bytes() const { return bytes_.data(); }
  void Clear() { bytes_.fill(0); }

  bool IsInner() const { return GetLe16(At(0)) != 0; }
  void SetInner(bool inner) { PutLe16(At(0), inner ? 1 : 0); }
  std::uint16_t Counter() const { return GetLe16(At(2)); }
  void SetCounter(std::uint16_t v) { PutLe16(At(2), v); }
  std::uint32_t Parent() const { return GetLe32(At(4)); }
  void SetParent(std::uint32_t v) { PutLe32(At(4), v); }
  std::uint32_t Prev() const { return GetLe32(At(8)); }
  void SetPrev(std::uint32_t v) { PutLe32(At(8), v); }
  std::uint32_t Next() const { return GetLe32(At(12)); }
  void SetNext(std::uint32_t v) { PutLe32(At(12), v); }
  std::uint32_t Count() const { return GetLe16(At(16)); }
  void SetCount(std::uint32_t v) { PutLe16(At(16), static_cast<std::uint16_t>(v)); }
  // Inner node: the leftmost child. Leaf: the record of entry 0.
  std::uint32_t Field18() const { return GetLe32(At(18)); }
  void SetField18(std::uint32_t v) { PutLe32(At(18), v); }

  // The largest count the buffer can hold.
  std::uint32_t Capacity() const {
    return (kNodeBufferSize - kNodeEntriesOffset) / EntrySize();
  }
  // A count read from disk that the block cannot hold means the block is not a node.
  bool CountFitsBlock() const {
    return kNodeEntriesOffset + Count() * EntrySize() <= kIndexBlockSize;
  }

  const std::uint8_t* Key(std::uint32_t i) const { return At(EntryOffset(i)); }
  std::uint8_t* MutableKey(std::uint32_t i) { return At(EntryOffset(i)); }
  std::uint32_t Pointer(std::uint32_t i) const {
    return GetLe32(At(EntryOffset(i) + keyLength_));
  }
  void SetPointer(std::uint32_t i, std::uint32_t v) {
    PutLe32(At(EntryOffset(i) + keyLength_), v);
  }
  void SetKey(std::uint32_t i, const std::uint8_t* key) {
    std::memcpy(MutableKey(i), key, keyLength_);
  }
  // Pointer of "entry" i where entry 0 is field 18 (leftmost child or entry-0 record).
  std::uint32_t PointerOrField18(std::uint32_t i) const {
    return i == 0 ? Field18() : Pointer(i);
  }

  // Puts (key, pointer) at position i (1..count + 1), moving the later entries up.
  void InsertEntry(std::uint32_t i, const std::uint8_t* key, std::uint32_t pointer) {
    const std::uint32_t count = Count();
    std::memmove(At(EntryOffset(i + 1)), At(EntryOffset(i)), (count + 1 - i) * EntrySize());
    SetKey(i, key);
    SetPointer(i, pointer);
    SetCount(count + 1);
  }
  // Removes entry i, moving the later entries down and zeroing the freed bytes.
  void RemoveEntry(std::uint32_t i) { RemoveEntries(i, 1); }
  // Removes entries i .. i + n - 1.
  void RemoveEntries(std::uint32_t i, std::uint32_t n) {
    const std::uint32_t count = Count();
    std::memmove(At(EntryOffset(i)), At(EntryOffset(i + n)), (count + 1 - i - n) * EntrySize());
    std::memset(At(EntryOffset(count + 1 - n)), 0, n * EntrySize());
    SetCount(count - n);
  }
  // Appends entries first .. first + n - 1 of another node.
  void AppendEntries(const IndexNode& from, std::uint32_t first, std::uint32_t n) {
    std::memcpy(At(EntryOffset(Count() + 1)), from.At(EntryOffset(first)), n * EntrySize());
    SetCount(Count() + n);
  }
  // Inserts n entries of another node in front of entry 1.
  void PrependEntries(const IndexNode& from, std::uint32_t first, std::uint32_t n) {
    std::memmove(At(EntryOffset(1 + n)), At(EntryOffset(1)), Count() * EntrySize());
    std::memcpy(At(EntryOffset(1)), from.At(EntryOffset(first)), n * EntrySize());
    SetCount(Count() + n);
  }
  // Zeroes every byte after the last entry, as the file keeps them.
  void ZeroTail() {
    const std::uint32_t end = EntryOffset(Count() + 1);
    std::memset(At(end), 0, kNodeBufferSize - end);
  }

 private:
  std::uint32_t EntryOffset(std::uint32_t i) const {
    return kNodeEntriesOffset + (i - 1) * EntrySize();
  }
  std::uint8_t* At(std::uint32_t offset) { return bytes_.data() + offset; }
  const std::uint8_t* At(std::uint32_t offset) const { return bytes_.data() + offset; }

  std::array<std::uint8_t, kNodeBufferSize> bytes_{};
  std::uint32_t keyLength_ = 1;
};

}  // namespace ql::core
