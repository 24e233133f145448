// The hooks of the Windows client tests: every hook records its call (core/recording_hooks.h);
// the field handler and the comment dialog's procedure are the ones a test installs.
#include "core/recording_hooks.h"
#include "winclient/tests/test_handlers.h"
#include "winclient/text_window.h"

namespace ql::winclient::testing {

FieldHandlerFunction& TestFieldHandler() {
  static FieldHandlerFunction handler;
  return handler;
}

DialogFunction& TestCommentProcedure() {
  static DialogFunction procedure;
  return procedure;
}

}  // namespace ql::winclient::testing

namespace ql::core {
namespace winclient_test_forms {
using namespace recording;
int CallFieldHandler(TextWindow* window, FieldNode* field, char* value, int phase) {
  recording::CallFieldHandler(window, field, value, phase);
  const auto& handler = winclient::testing::TestFieldHandler();
  return handler ? handler(window, field, value, phase) : -1;
}
int COMMENTDLGPROC(HookWindow dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  const auto& procedure = winclient::testing::TestCommentProcedure();
  return procedure ? procedure(dialog, message, wParam, lParam) : 0;
}
}  // namespace winclient_test_forms
#define QL_HOOK_FORM winclient_test_forms
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
}  // namespace ql::core
