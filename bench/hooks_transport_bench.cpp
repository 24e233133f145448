// The transport benchmark is a DOS session: it binds the DOS forms of the hooks, the network
// transports among them.
#include "dos/hook_forms.h"

namespace ql::core {
namespace transport_bench_forms {
using namespace dos::hook_forms;
}  // namespace transport_bench_forms
#define QL_HOOK_FORM transport_bench_forms
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
}  // namespace ql::core
