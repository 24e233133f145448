// printf-style formatting into a std::string, for the system's own "%d: %s" message forms.
#pragma once

#include <string>

namespace ql::core {

[[gnu::format(printf, 1, 2)]] std::string FormatText(const char* format, ...);

}  // namespace ql::core
