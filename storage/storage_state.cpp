/*
 * Hands out the storage state kept inside the current session's globals.
 */
#include "storage/storage_state.h"

#include "core/session_globals.h"

namespace ql::storage {

StorageState& CurrentStorageState() { return core::CurrentSession().storage; }

}  // namespace ql::storage
