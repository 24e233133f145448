// The hooks of qlmailrq: every hook in its DOS form (real network transports, the console
// prompt for network credentials, no user interface).
#include "dos/hook_forms.h"

namespace ql::core {
namespace qlmailrq_forms {
using namespace dos::hook_forms;
}  // namespace qlmailrq_forms
#define QL_HOOK_FORM qlmailrq_forms
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
}  // namespace ql::core
