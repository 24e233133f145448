// The hooks of the network client tests: every hook records its call (core/recording_hooks.h).
#include "core/recording_hooks.h"

namespace ql::core {
#define QL_HOOK_FORM recording
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
}  // namespace ql::core
