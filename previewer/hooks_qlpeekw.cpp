// The hooks of qlpeekw: the previewer's own text output forms, the real error box, and the
// no-op forms for everything a previewer without text windows or a dataset never does.
#include "core/hooks.h"
#include "core/message_boxes.h"
#include "previewer/previewer_hook_forms.h"

namespace ql::core {
namespace qlpeekw_forms {
using namespace noop;
using boxes::ShowErrorBox;
using previewer::forms::PrintWindowFormatted;
using previewer::forms::SetTextWindowCursor;
using previewer::forms::WriteWindowText;
}  // namespace qlpeekw_forms
#define QL_HOOK_FORM qlpeekw_forms
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
}  // namespace ql::core
