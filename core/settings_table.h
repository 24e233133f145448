// The user's client settings in the profile file RURORERA.INI of the Windows directory,
// reached only by setting number (0..19) through a fixed table of (section, key) pairs;
// and the guarded loader of libraries bound at run time by name.
#pragma once

#include "platform/winsys/module_loader.h"
#include "platform/winsys/types.h"

namespace ql::core {

inline constexpr int kSettingCount = 20;

// Copies the value (at most size - 1 characters and a zero) and answers its length. Answers
// 0 without touching the buffer when the number is outside 0..20, the buffer is null or size
// is 0; 0 with an empty buffer when the setting is absent (and always for number 20, which
// names no setting). Settings never fail: a missing file reads as empty.
int ReadSetting(int number, char* buffer, int size);

// Writes the value; answers non-zero on success. A number outside 0..19 or a null value
// writes nothing and answers 0.
int WriteSetting(int number, const char* value);

// Loads `library` (null: use the handle already in `slot`) and answers the address of
// `procedure`, or null when no procedure is named. The slot keeps the library's handle.
// Names beginning with "CV" (other than CVIPXSPX.DLL and .DRV names) are first tried as
// CVCALLS.DLL. A library that cannot be loaded, or a missing procedure, puts its text in
// LastErrorText and is fatal -22.
winsys::FARPROC LoadLibraryProc(winsys::HINSTANCE* slot, const char* library,
                                const char* procedure);

}  // namespace ql::core
