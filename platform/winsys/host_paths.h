// Where the layer finds its files on the host: the program's own directory, the Windows
// directory, and names matched without regard to case as DOS matched them.
#pragma once

#include <string>

namespace ql::winsys {

// The full host path of the running executable (GetModuleFileName of the program).
std::string ExecutablePath();
// Its directory, without a trailing slash.
std::string ExecutableDirectory();
// QL_WINDIR, default the executable's directory; without a trailing slash.
std::string WindowsDirectory();
// A host path for a name the program gives: backslashes become slashes and each existing
// component is matched without regard to case; a missing last component stays as given.
std::string MatchHostPath(const std::string& name);
// A bare name (no directory) is placed in dir; a name with a directory is only matched.
std::string ResolveInDirectory(const std::string& dir, const std::string& name);

}  // namespace ql::winsys
