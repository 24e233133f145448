// The hooks of qlagent: no-op forms.
#include "core/hooks.h"

namespace ql::core {
#define QL_HOOK_FORM noop
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
}  // namespace ql::core
