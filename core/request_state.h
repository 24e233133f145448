// The request layer's part of a database session: the client's cursor state, the connection's
// transport type, the executing-side and exclusive-mode flags and the in-memory CONTROL record.
// One RequestState belongs to the session's globals; the codec and the dispatcher also take
// one explicitly, so a data server (or a test) can run the executing side on a state of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/dictionary_data.h"
#include "core/lookup_caches.h"

namespace ql::core {

inline constexpr int kCursorIndexes = 3;  // indexes 1..3 of every table
inline constexpr std::size_t kCursorKeyBytes = 25;
// The saved keys of all tables: 24 x 3 x 25 bytes, one block as the old far block was.
inline constexpr std::size_t kSavedKeyBlockSize = kTableCount * kCursorIndexes * kCursorKeyBytes;

// Node, entry and change counter of one cursor; its saved key lives in the saved-key block.
struct CursorSlot {
  std::uint32_t node = 0;
  std::uint16_t entry = 0;
  std::uint16_t changeCounter = 0;
};

struct ClientCursorState {
  std::array<std::uint32_t, kTableCount> currentRecord{};
  std::array<std::array<CursorSlot, kCursorIndexes>, kTableCount> slots{};
  // Empty until the connection (or the first table open) allocates it.
  std::vector<std::uint8_t> savedKeys;

  void EnsureSavedKeyBlock() {
    if (savedKeys.size() != kSavedKeyBlockSize) savedKeys.assign(kSavedKeyBlockSize, 0);
  }
  // table 0..23, index 1..3; the caller checks the range.
  CursorSlot& Slot(int table, int index) { return slots[table][index - 1]; }
  std::uint8_t* SavedKey(int table, int index) {
    EnsureSavedKeyBlock();
    return savedKeys.data() +
           (static_cast<std::size_t>(table) * kCursorIndexes + (index - 1)) * kCursorKeyBytes;
  }
};

// Connection types (the transport of the current connection); negated while an open fails.
enum TransportType : int {
  kTransportNone = 0,
  kTransportFil = 1,
  kTransportSpx = 2,
  kTransportTcp = 3,
  kTransportDecnet = 4,
  kTransportHost = 6,
  kTransportPipe = 7,
};

inline constexpr std::size_t kControlRecordLength = 395;

struct RequestState {
  ClientCursorState cursor;
  int transportType = kTransportNone;
  // Set while DispatchRequest runs for the local transport: the codec then packs answers and
  // unpacks requests.
  bool executingSide = false;
  // Set by opcode 23, cleared by 24; consulted only on the executing side.
  bool exclusiveMode = false;
  // The dataset directory of the local transport, ending in a backslash (empty: none open).
  std::string dataDirectory;
  // The process's CONTROL record in display form (ReadControlRecord, opcode 12, table ops).
  std::array<std::uint8_t, kControlRecordLength> controlRecord{};
  // Connection re-entry flags.
  bool securityWordsChecked = false;
  bool closingConnection = false;
  // The lookup caches of applications, document types and users.
  LookupCacheState lookupCaches;
  // This connection's session enter (opcode 33) succeeded, so its close sends opcode 34.
  bool sessionCounted = false;
};

// The state of the current session.
RequestState& CurrentRequestState();

}  // namespace ql::core
