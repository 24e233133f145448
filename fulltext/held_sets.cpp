#include "fulltext/held_sets.h"

#include <algorithm>
#include <new>

#include "core/error_state.h"
#include "fulltext/fulltext_messages.h"
#include "fulltext/fulltext_state.h"

namespace ql::fulltext {

SetBuffer AllocSetCopy(SetBytes set) {
  core::SetLastErrorText("");
  if (set.data() == nullptr || !FitsItsBlock(set)) return {};
  const std::uint32_t size = GetSetSize(set);
  HeldSetList& held = FullText().heldSets;
  try {
    held.emplace_front(set.begin(), set.begin() + size);
  } catch (const std::bad_alloc&) {
    core::SetLastErrorText(MessageText(message::kOutOfMemory));
    return {};
  }
  if (SetElementCount(set) == 0) std::fill(held.front().begin(), held.front().end(), 0);
  return held.front();
}

void FreeSetCopy(const std::uint8_t* copy) {
  if (copy == nullptr) return;
  HeldSetList& held = FullText().heldSets;
  const auto it = std::find_if(held.begin(), held.end(),
                               [copy](const auto& block) { return block.data() == copy; });
  if (it != held.end()) held.erase(it);
}

std::size_t HeldSetCount() { return FullText().heldSets.size(); }

}  // namespace ql::fulltext
