// The hooks of qlserver: the tools' forms (no-op, error boxes on standard error).
#include "tools/toolsupport/tool_hook_forms.h"

namespace ql::core {
#define QL_HOOK_FORM tool_forms
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
}  // namespace ql::core
