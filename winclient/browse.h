// Browsing for a file or a directory with the common open-file dialog. The directory mode is
// the same dialog with its file list and type controls hidden: OK on a directory that is not
// yet the current one changes into it, OK on the current directory chooses it.
#pragma once

#include <string>

#include "platform/winsys/types.h"

namespace ql::winclient {

inline constexpr int kBrowseDirectory = 0;
inline constexpr int kBrowseFile = 1;

// mode 1 a file, 0 a directory. On OK the chosen path, lower-cased (a directory always ends
// in a backslash); on Cancel an empty string. A path of more than 79 characters (what an
// 80-byte buffer holds with its terminator) is refused with a message and answers an empty
// string too. The process's current drive and directories are the same afterwards.
std::string BrowseForPath(winsys::HWND owner, const std::string& path, int mode);

}  // namespace ql::winclient
