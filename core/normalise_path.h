// Full DOS paths for storing and comparing directories: "X:\DIR\NAME" with the drive and
// the current directory filled in and "." and ".." components removed.
#pragma once

#include <string>
#include <string_view>

namespace ql::core {

// 0 with the full path in out, or -1 for a path that cannot be normalised: a ".." that
// would climb above the root or is not a whole component, a component that begins with
// ".", or a drive without a current directory. A path that already has a drive and a "\"
// after the colon is copied unchanged. The caller's path is never changed.
int NormalisePath(std::string_view path, std::string& out);

}  // namespace ql::core
