// File-name checks by operating-system type. DOS (type 0) names are 8.3 and may not name a
// device; other types only limit the length of a component.
#pragma once

#include <string>
#include <string_view>

namespace ql::storage {

// Answers of CheckFileNamePart.
inline constexpr int kNameTooLong = 255;
inline constexpr int kNameIsDevice = 254;
inline constexpr int kExtensionIsDevice = 253;

// One component typed by the user. -1 (message 550 in LastErrorText) for an empty name, an
// unknown type, a wild card or a blank, or a DOS name that is not 8.3; 255 when longer than
// the type's longest component; for DOS 254 when the part before the dot names a device,
// 253 when the extension does; else 0. Unless -1, a name of a type that does not keep case is
// upper-cased in place.
int CheckFileNamePart(std::string& name, int osType);

// The DOS check of a directory path: a leading double separator counts as one; no ; , = + /
// " [ ] | blank, tab or wild card (* ?) after the drive; every level 8.3 (levels made only
// of dots pass).
// Appends a missing trailing backslash to the caller's text. 0 or -1.
int HasBadNameChars(std::string& directory);

// The check of a built file name: only a file name (directoryFlag false) of type 0 is
// checked: without a dot at most 8 characters, with one at most 3 after the last dot, and a
// given default extension of at most 3 characters. 0 or -1.
int CheckFileName(std::string_view path, int osType, bool directoryFlag,
                  std::string_view defaultExtension);

}  // namespace ql::storage
