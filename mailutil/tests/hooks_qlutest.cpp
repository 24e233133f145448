// The hooks of qlutest: every hook in its DOS form, as the utilities bind them.
#include "dos/hook_forms.h"

namespace ql::core {
namespace qlutest_forms {
using namespace dos::hook_forms;
}  // namespace qlutest_forms
#define QL_HOOK_FORM qlutest_forms
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
}  // namespace ql::core
