// Profile strings over real .ini files.
//
// A file name without a directory lies in the Windows directory (QL_WINDIR, default the
// directory of the executable), matched without regard to case; new files are created with
// the name in lower case. A name with a drive letter is a DOS path (platform/dosfs); other
// names with a directory are host paths (backslashes read as slashes). Section and key names are compared without regard to case.
// A missing file or section reads as empty; a write changes only its own line (or adds
// one, or a section at the end) and keeps every other byte of the file.
//
// File format (the Windows .ini form): lines ending in CR LF (LF alone is read too);
// "[section]" starts a section; "key=value" lines belong to the section above them; blanks
// around names and values are not part of them; a value in matching quotes loses the
// quotes; lines starting with ';' and other lines are kept but carry nothing.
#pragma once

#include <string>

#include "platform/winsys/types.h"

namespace ql::winsys {

// Copies at most size - 1 characters and a terminator into out and answers the number
// copied. A null key copies every key of the section, each with a terminator, and one more
// terminator at the end (answering size - 2 when that is cut). A null default is "".
int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                            char* out, int size, const std::string& file);
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& file);
// The value's leading decimal number; the default when the key is missing; 0 when the value
// does not start with a digit.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& file);
// A null value deletes the key; a null key deletes the section. Answers false when the file
// cannot be written.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& file);

// The same over "win.ini".
int GetProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                     int size);
int GetProfileInt(const std::string& section, const std::string& key, int defaultValue);
BOOL WriteProfileString(const char* section, const char* key, const char* value);

// The host path that a profile file name stands for.
std::string ProfileFilePath(const std::string& file);

}  // namespace ql::winsys
