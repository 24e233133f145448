// The hooks of the network transport tests: the DOS forms, as the utilities bind them, with
// error boxes recorded (the DOS forms show none), so a test can read what an open reported.
#include "core/recording_hooks.h"
#include "dos/hook_forms.h"

namespace ql::core {
namespace dos_net_test_forms {
using namespace dos::hook_forms;
void ShowErrorBox(const char* text, int mode) {
  recording::ShowErrorBox(text, mode);
  dos::hook_forms::ShowErrorBox(text, mode);
}
}  // namespace dos_net_test_forms
#define QL_HOOK_FORM dos_net_test_forms
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
}  // namespace ql::core
