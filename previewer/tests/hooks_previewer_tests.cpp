// The hooks of the previewer's reader tests: every hook records its call.
#include "core/recording_hooks.h"

namespace ql::core {
#define QL_HOOK_FORM recording
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
}  // namespace ql::core
