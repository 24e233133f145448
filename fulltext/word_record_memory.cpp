/*
 * Looks up, replaces and erases record numbers by word, never storing 0, so that 0 from Recall
 * means unknown.
 */
#include "fulltext/word_record_memory.h"

namespace ql::fulltext {

std::uint32_t WordRecordMemory::Recall(std::string_view word) const {
  const auto it = numbers_.find(word);
  return it == numbers_.end() ? 0 : it->second;
}

void WordRecordMemory::Note(std::string_view word, std::uint32_t number) {
  if (number == 0) {
    if (const auto it = numbers_.find(word); it != numbers_.end()) numbers_.erase(it);
    return;
  }
  if (const auto it = numbers_.find(word); it != numbers_.end()) {
    it->second = number;
    return;
  }
  // Reached only for a word not yet held, so renumbering a known word at capacity clears nothing.
  if (numbers_.size() >= kCapacity) numbers_.clear();
  numbers_.emplace(word, number);
}

}  // namespace ql::fulltext
