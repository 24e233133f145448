// The field handler a client test installs behind the CallFieldHandler hook (none: -1).
#pragma once

#include <functional>

#include "winclient/field_node.h"
#include "winclient/text_window.h"

namespace ql::winclient::testing {

using FieldHandlerFunction = std::function<int(TextWindow*, FieldNode*, char*, int)>;
FieldHandlerFunction& TestFieldHandler();

}  // namespace ql::winclient::testing
