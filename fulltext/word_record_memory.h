// The client side's memory of WORDS record numbers: for each word this session posted, the
// record number its opcode 19 answered. The next posting of the word sends that number, so
// the executing side goes to the record at once instead of finding the word again from the
// root of the WORDS index; a number that no longer names the word's live record (another
// session deleted or moved it) is found out there and the word looked up by key, so the
// memory can only save work, never change a result.
//
// Bounded: past kCapacity words the memory starts again empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ql::fulltext {

class WordRecordMemory {
 public:
  static constexpr std::size_t kCapacity = 65536;

  // The number remembered for the word, 0 when none.
  std::uint32_t Recall(std::string_view word) const;
  // Remembers the answer of a posting of the word; 0 (the word's record went) forgets it.
  void Note(std::string_view word, std::uint32_t number);
  void Forget(std::string_view word) { Note(word, 0); }
  void Clear() { numbers_.clear(); }
  std::size_t size() const { return numbers_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> numbers_;
};

}  // namespace ql::fulltext
