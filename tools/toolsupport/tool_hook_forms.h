// The hook forms of the tools: the no-op forms, with error boxes written to standard error.
// Each tool's hooks_<tool>.cpp forwards every hook to this form.
#pragma once

#include "core/hooks.h"
#include "tools/toolsupport/tool_messages.h"

namespace ql::core::tool_forms {
using namespace noop;
inline void ShowErrorBox(const char* text, int mode) { tools::PrintErrorBox(text, mode); }
}  // namespace ql::core::tool_forms
