// Programs and their tasks. A program is started directly with posix_spawn from a list of
// words, never through a shell: command lines are built from templates that carry outside
// data, so no word may become shell syntax. A task handle is the process id.
//
// Liveness and the task list come from the children this process started (reaped here, so
// an ended child is not left as a zombie that still "exists") and from /proc for the rest.
// A task's module name is the file name of its executable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ql::task {

using TaskHandle = std::uint32_t;  // the pid; 0 is no task

// Start codes, as the old program start answered them (anything below 32 is a failure).
inline constexpr int kStartFileNotFound = 2;
inline constexpr int kStartPathNotFound = 3;
inline constexpr int kStartAccessDenied = 5;
inline constexpr int kStartNoMemory = 8;
inline constexpr int kStartInvalidProgram = 11;

// Splits a command line into words at blanks and tabs; double quotes group blanks into a
// word and are removed ("" is an empty word). No other character is special.
std::vector<std::string> SplitCommandLine(std::string_view line);

// Starts words[0] (a host path) with the words as its arguments and the environment of this
// process. Answers 0 and the task, or a start code above.
int StartProgram(const std::vector<std::string>& words, TaskHandle& task);

// True while the task runs (a child that ended is reaped and counts as gone).
bool IsTaskAlive(TaskHandle task);

// Waits at most `ms` milliseconds for the task to end; true when it has ended.
bool WaitForTaskEnd(TaskHandle task, int ms);

// The exit status of a child of ours that ended (reaped by IsTaskAlive or WaitForTaskEnd);
// -1 when unknown.
int ExitStatusOf(TaskHandle task);

// The running tasks: our own live children first, then every other process of /proc.
std::vector<TaskHandle> ListTasks();

// The full host path of the task's executable; empty when the task is gone or unreadable.
std::string ModuleFileName(TaskHandle task);
// Its file name, upper-cased ("HELPER", "EDIT.EXE").
std::string ModuleName(TaskHandle task);

// Whether a module name as the programs write it ("HELPER.EXE") names a module ("HELPER"):
// compared without case, and a name that has no extension on the host matches the written
// name without its ".EXE".
bool ModuleNameMatches(std::string_view written, std::string_view module);

}  // namespace ql::task
