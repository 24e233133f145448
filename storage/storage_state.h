// The part of a database session that document storage keeps between calls (a member of
// core::SessionGlobals), so the DOS session table swaps it with the session.
#pragma once

#include "storage/path_map.h"

namespace ql::storage {

struct StorageState {
  PathMapState pathMap;
};

// The state of the current session.
StorageState& CurrentStorageState();

}  // namespace ql::storage
