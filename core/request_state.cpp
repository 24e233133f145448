/*
 * Returns a reference into the current session, so changes persist there.
 */
#include "core/request_state.h"

#include "core/session_globals.h"

namespace ql::core {

RequestState& CurrentRequestState() {
  return CurrentSession().requests;
}

}  // namespace ql::core
