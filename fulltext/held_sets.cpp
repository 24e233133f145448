/*
 * Copies document sets into far blocks and lists each copy in the session's state, where the list
 * node owns the block. A caller gets only a view of it, which ends when the copy is freed. Making
 * and freeing must happen under the same session, since each looks up the list in force.
 */
#include "fulltext/held_sets.h"

#include <algorithm>

#include "core/error_state.h"
#include "fulltext/fulltext_messages.h"
#include "fulltext/fulltext_state.h"

namespace ql::fulltext {

SetBuffer AllocSetCopy(SetBytes set) {
  core::SetLastErrorText("");
  if (set.data() == nullptr || !FitsItsBlock(set)) return {};
  const std::uint32_t size = GetSetSize(set);
  auto* block = static_cast<std::uint8_t*>(core::Alloc_block(-static_cast<std::int32_t>(size)));
  if (block == nullptr) {
    core::SetLastErrorText(MessageText(message::kOutOfMemory));
    return {};
  }
  // An empty set is copied as the empty block, whatever its second word held.
  if (SetElementCount(set) == 0) {
    std::fill(block, block + size, 0);
  } else {
    std::copy(set.begin(), set.begin() + size, block);
  }
  HeldSetList& held = FullText().heldSets;
  held.emplace_front(block, size);
  return {block, size};
}

// Erasing the node runs its destructor, which gives the block back.
void FreeSetCopy(const std::uint8_t* copy) {
  if (copy == nullptr) return;
  HeldSetList& held = FullText().heldSets;
  const auto it = std::find_if(held.begin(), held.end(),
                               [copy](const auto& block) { return block.data() == copy; });
  if (it != held.end()) held.erase(it);
}

std::size_t HeldSetCount() { return FullText().heldSets.size(); }

}  // namespace ql::fulltext
