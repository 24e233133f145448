// The do-nothing forms of the client hooks: each answers the value its callers take for
// "nothing there" (the last column of the table in hooks.h).
#include "core/hooks.h"

namespace ql::core::noop {

namespace {
template <typename... T>
void Ignore(const T&...) {}
}  // namespace

#define QL_DEFINE_NOOP_HOOK(R, Name, Params, Args, NoopResult) \
  R Name Params {                                               \
    Ignore Args;                                                \
    return static_cast<R>(NoopResult);                          \
  }

QL_CLIENT_HOOKS(QL_DEFINE_NOOP_HOOK)

}  // namespace ql::core::noop
