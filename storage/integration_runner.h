// The runner of integration commands: a program (its path and name) and its argument text.
// By the extension of the program (its last ".", four characters, without case):
//   ".DLL"  "library.dll:procedure": the procedure of a module of the module loader (a
//           built-in stand-in or a .so file) is called with the argument text
//   ".INT"  "QLOAM.INT": RunQloamCommand with the argument text, in this process
//   ".DDE"  "application.DDE": the document path of the arguments is opened through the
//           OpenDocumentByDde hook
//   other   a program, started directly (never through a shell) with the argument text split
//           into words; its task is found by module name and, when asked, waited for
// An option word "%win..." or "%WIN..." in the arguments is cut out before anything runs and
// serves only to find the application's task ("%WIN:NAME.EXE[:INT][:MULTINST]").
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/task/task.h"

namespace ql::storage {

// The last system error of a failing launch (the load or start code, the DDE answer, or -1
// for a missing procedure).
int LastSystemError();
void SetLastSystemError(int code);

// The argument text is an area the callee may write (QLOAM answers into it; 160 bytes at
// least for ".INT"); the option word is cut out of it in place. Answers the procedure's or
// module's own answer, 0 for a successful DDE open or program start, or -1. The task, when
// given, is set to 0 first, then to the application's task, or 1 when a started program's
// task could not be identified.
int LaunchApplication(bool wait, std::string_view programPath, std::span<char> arguments,
                      task::TaskHandle* taskOut = nullptr);

// Another runner in this one's place: the DOS utilities install the DOS library's launcher
// at their start, so that document events and the security companion start DOS programs.
// Null puts this runner back.
using ApplicationLauncher = int (*)(bool wait, std::string_view programPath,
                                    std::span<char> arguments, task::TaskHandle* taskOut);
void SetApplicationLauncher(ApplicationLauncher launcher);

struct ApplicationTaskMarkers {
  bool integrated = false;      // ":INT"
  bool multiInstance = false;   // ":MULTINST"
};

// The module name a command's task must run (at most 12 characters, upper case), and the
// markers of its %WIN: option. Empty when the command names none.
std::string ApplicationModuleName(std::string_view command, ApplicationTaskMarkers* markers);

// Finds the task of a command's application: with a task given (non-zero) only it is
// checked, else the task list is searched. Answers the task or 0. With an application record,
// its command (expanded for the current document) is used instead of the command text.
task::TaskHandle FindApplicationTask(std::string_view command, task::TaskHandle task,
                                     ApplicationTaskMarkers* markers = nullptr,
                                     std::span<const std::uint8_t> application = {});

// Settings file rurorera.ini, section "AppTable": key = a module's full path or its bare file
// name, value = an application name (only the text before the first comma counts, at most 24
// characters). Non-zero when the task's module is registered under another application name
// than the caller's, which it then replaces (upper case); 0 for task 0 or a task that is gone.
int CheckAppTable(task::TaskHandle task, std::string& applicationName);

// The menu-key pop-up's second item: no label, nothing to run.
void GetExtraMenuItemLabel(std::string& label);
int RunExtraMenuItem();

}  // namespace ql::storage
