#include "dos/briskfind_query.h"

#include "core/error_state.h"

namespace ql::dos {

// The evaluator is not part of this library yet: every query fails, saying so.
int BriskfindQuery(std::string_view, std::uint32_t& resultHandle, std::uint32_t,
                   std::uint32_t& hitCount, int& filtered) {
  resultHandle = 0;
  hitCount = 0;
  filtered = 1;
  core::SetLastErrorText("The Briskfind search is not available");
  return -1;
}

}  // namespace ql::dos
