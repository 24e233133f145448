// What a client test installs behind the hooks of the client program.
#pragma once

#include <cstdint>
#include <functional>

#include "winclient/field_node.h"
#include "winclient/text_window.h"

namespace ql::winclient::testing {

using FieldHandlerFunction = std::function<int(TextWindow*, FieldNode*, char*, int)>;
FieldHandlerFunction& TestFieldHandler();

// The comment dialog's procedure a test installs behind the COMMENTDLGPROC hook (none: 0).
using DialogFunction = std::function<int(std::uint32_t, std::uint32_t, std::uintptr_t, std::intptr_t)>;
DialogFunction& TestCommentProcedure();

}  // namespace ql::winclient::testing
