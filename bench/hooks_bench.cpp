// The benchmark runs headless: every client hook is the do-nothing form.
#include "core/hooks.h"

namespace ql::core {
#define QL_HOOK_FORM noop
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
}  // namespace ql::core
