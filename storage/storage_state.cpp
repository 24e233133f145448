#include "storage/storage_state.h"

namespace ql::storage {

StorageState& CurrentStorageState() {
  static StorageState state;
  return state;
}

}  // namespace ql::storage
