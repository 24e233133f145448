// The hooks of qlindex: no-op forms but the Windows client's field formatting (numbers by
// their type, dates by the date picture); error boxes are written to standard error.
#include <cstdio>

#include "core/hooks.h"
#include "winclient/format_field.h"

namespace ql::core {
namespace qlindex_forms {
using namespace noop;
using winclient::FormatFieldValue;
void ShowErrorBox(const char* text, int mode) {
  std::fprintf(stderr, "qlindex: %s%s\n", mode == 2 ? "[Error] " : "", text ? text : "");
}
}  // namespace qlindex_forms
#define QL_HOOK_FORM qlindex_forms
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
}  // namespace ql::core
