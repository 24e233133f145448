// The record engine's part of a database session: the open-file slots and which table or
// index each serves, the regions this session holds locked, and the rebuild tool's scan flag.
// The client's cursor state (current records, saved positions) is not here: it travels in
// the requests (core/request_state.h).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/dictionary_data.h"

namespace ql::core {

inline constexpr int kFileSlotCount = 58;
inline constexpr int kIndexesPerTable = 3;

struct FileSlot {
  int handle = -1;  // dosfs handle, -1 = free
  int table = -1;
  int index = -1;   // 0 = the data file, 1..3 an index file
};

struct HeldRegion {
  int handle;
  std::uint32_t offset;
  std::uint32_t length;
};

struct EngineState {
  bool slotsReady = false;
  std::array<FileSlot, kFileSlotCount> slots{};
  std::array<int, kTableCount> dataSlot{};
  std::array<std::array<int, kIndexesPerTable>, kTableCount> indexSlot{};
  // Regions locked through LockRegion and not yet unlocked.
  std::vector<HeldRegion> heldRegions;
  // Set by the rebuild tool's table scan: an update of the current record writes nothing.
  bool scanFlag = false;
};

EngineState& CurrentEngineState();

}  // namespace ql::core
