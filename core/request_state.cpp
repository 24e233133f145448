#include "core/request_state.h"

namespace ql::core {

RequestState& CurrentRequestState() {
  static RequestState state;
  return state;
}

}  // namespace ql::core
