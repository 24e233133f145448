// The DOS utilities' application launcher, in the place of the Windows integration runner
// (storage/integration_runner.h; StartDosLibrary installs it). By the extension of the
// program, case-insensitively:
//   ".SHM"               a macro for the word processor's DOS shell (the SendShellMacro hook)
//   ".INT"               "QLOAM.INT" runs the file-access command of the argument text in this
//                        process; any other name fails with error 2
//   ".EXE", ".COM"       a program; ".DLL" is taken as the ".EXE" of the same name
//   anything else        the program and its argument text as one command line
// Programs are started directly, never through a shell: the argument text (or the command
// line) is split into words at blanks, each converted to the DOS code page, and the program
// is found as a DOS path, or by its name in the current directory and then the directories
// of PATH; the launcher waits for it to end. A marker "%dos" or "%DOS", with ":mem" or ":MEM"
// after it, is taken out of the argument text first. Around a program the connection of a
// network transport is closed (the child gets the network) and opened again afterwards; the
// local transport stays open.
#pragma once

#include <span>
#include <string_view>

#include "platform/task/task.h"

namespace ql::dos {

inline constexpr std::size_t kMaxProgramSpec = 127;
inline constexpr std::size_t kMaxCommandLine = 127;
inline constexpr std::size_t kMaxArgumentWords = 8;

// The wait flag is not used (the launcher always waits); the task, when given, is set to 0.
// Answers 0 for a macro, the file-access command's result, the program's exit code, or -1
// (the reason in storage::LastSystemError: 2 not found, 7 too long a path, command line or
// argument list). A connection that cannot be reopened after the program is fatal -22.
int LaunchApplication(bool wait, std::string_view programSpec, std::span<char> arguments,
                      task::TaskHandle* taskOut);

}  // namespace ql::dos
