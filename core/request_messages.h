// The message texts the request layer puts into LastErrorText or shows in error boxes, by
// string id. They come from the string files once those are loaded; until then (and in
// tools that load none) each id answers a fixed English text.
#pragma once

#include <string>

namespace ql::core {

// The text of string `id`.
std::string RequestMessage(int id);

}  // namespace ql::core
