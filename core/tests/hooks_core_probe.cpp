// The hooks of core_probe: no-op forms, with the real error box of the Windows build.
#include "core/hooks.h"
#include "core/message_boxes.h"

namespace ql::core {
namespace probe_forms {
using namespace noop;
using boxes::ShowErrorBox;
}  // namespace probe_forms
#define QL_HOOK_FORM probe_forms
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
}  // namespace ql::core
