// printf-style formatting into a std::string: the utilities' messages are printf forms
// ("%-8s  ", "%8lu"), kept as the system wrote them.
#pragma once

#include <cstdarg>
#include <string>

namespace ql::mailutil {

std::string FormatArgs(const char* format, va_list args);
[[gnu::format(printf, 1, 2)]] std::string FormatText(const char* format, ...);

}  // namespace ql::mailutil
