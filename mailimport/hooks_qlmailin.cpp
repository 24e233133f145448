// The hooks of qlmailin: every hook in its DOS form (real network transports, the console
// prompt for network credentials, no user interface).
#include "dos/hook_forms.h"

namespace ql::core {
namespace qlmailin_forms {
using namespace dos::hook_forms;
}  // namespace qlmailin_forms
#define QL_HOOK_FORM qlmailin_forms
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
}  // namespace ql::core
