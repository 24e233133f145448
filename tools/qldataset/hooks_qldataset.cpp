// The hooks of qldataset: the tools' forms (no-op, error boxes on standard error) but the
// Windows client's field formatting (numbers by their type, dates by the date picture).
#include "tools/toolsupport/tool_hook_forms.h"
#include "winclient/format_field.h"

namespace ql::core {
namespace qldataset_forms {
using namespace noop;
using tool_forms::ShowErrorBox;
using winclient::FormatFieldValue;
}  // namespace qldataset_forms
#define QL_HOOK_FORM qldataset_forms
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
}  // namespace ql::core
