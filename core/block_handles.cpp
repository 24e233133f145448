/*
 * Keeps one process-wide table from 32-bit handles to untyped block pointers, which registering,
 * lookup and forgetting share.
 */
#include "core/block_handles.h"

#include <unordered_map>

namespace ql::core {

namespace {

struct Registry {
  std::unordered_map<std::uint32_t, void*> blocks;
  std::uint32_t next = 1;
};

Registry& Handles() {
  static Registry registry;
  return registry;
}

}  // namespace

std::uint32_t RegisterBlock(void* block) {
  Registry& r = Handles();
  while (r.next == 0 || r.blocks.contains(r.next)) ++r.next;
  // The counter moves past each handle given, so a forgotten number is not reused until it wraps.
  std::uint32_t handle = r.next++;
  r.blocks[handle] = block;
  return handle;
}

void* BlockOf(std::uint32_t handle) {
  auto found = Handles().blocks.find(handle);
  return found != Handles().blocks.end() ? found->second : nullptr;
}

void ForgetBlock(std::uint32_t handle) { Handles().blocks.erase(handle); }

}  // namespace ql::core
