#include "core/dictionary_state.h"

namespace ql::core {

DictionaryState& CurrentDictionaryState() {
  static DictionaryState state;
  return state;
}

}  // namespace ql::core
