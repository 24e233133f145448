// The hooks of qldosapi: every hook in its DOS form, as the DOS utilities bind them.
#include "dos/hook_forms.h"

namespace ql::core {
namespace qldosapi_forms {
using namespace dos::hook_forms;
}  // namespace qldosapi_forms
#define QL_HOOK_FORM qldosapi_forms
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
}  // namespace ql::core
