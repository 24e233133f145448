// The hooks of qlpeekwv: the real error box, the bar's style and height and the cell metrics
// of its own forms, and the no-op forms for everything a previewer without text windows or a
// dataset never does.
#include "core/hooks.h"
#include "core/message_boxes.h"
#include "previewer/viewer_host_forms.h"

namespace ql::core {
namespace qlpeekwv_forms {
using namespace noop;
using boxes::ShowErrorBox;
using previewer::viewerhost::forms::ColumnsToPixels;
using previewer::viewerhost::forms::GetButtonBarHeight;
using previewer::viewerhost::forms::GetButtonBarStyle;
using previewer::viewerhost::forms::PixelsToColumns;
using previewer::viewerhost::forms::PixelsToRows;
using previewer::viewerhost::forms::RowsToPixels;
}  // namespace qlpeekwv_forms
#define QL_HOOK_FORM qlpeekwv_forms
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
}  // namespace ql::core
