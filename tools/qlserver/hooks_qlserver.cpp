// The hooks of qlserver: no-op forms; error boxes are written to standard error.
#include <cstdio>

#include "core/hooks.h"

namespace ql::core {
namespace qlserver_forms {
using namespace noop;
void ShowErrorBox(const char* text, int mode) {
  std::fprintf(stderr, "qlserver: %s%s\n", mode == 2 ? "[Error] " : "", text ? text : "");
}
}  // namespace qlserver_forms
#define QL_HOOK_FORM qlserver_forms
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
}  // namespace ql::core
