// A DOS utility's run: the program describes itself in a UtilityProgram and its main calls
// RunUtility, which starts the DOS library, shows the banner, processes the arguments (the
// expanded vector, the switch table, the positional minimum), runs the program's start-up
// and main step, and ends every run, normal or early, through the program's shutdown step,
// run exactly once:
//
//     int main(int argc, char** argv) { return RunUtility(kProgram, argc, argv); }
//
// Early ends throw ProgramEnd (program_end.h); RunUtility turns them into the exit code.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mailutil/switches.h"

namespace ql::mailutil {

struct UtilityProgram {
  // The built-in name ("QLMAILRQ"), shown by the banner; until the arguments are processed
  // it is also the program name the usage text shows.
  const char* builtInName = "";
  int versionCode = 0;
  int build = 0;
  // Empty: no switches, every word is positional.
  SwitchTable switches = {};
  // Positional arguments the program needs at least.
  int requiredArguments = 0;
  // Prints the usage text (PrintVersionMessage lines); the framework then ends with code 1.
  void (*printUsage)() = nullptr;
  // The start-up with the program path (a DOS path): session, dataset and validation.
  void (*startUtility)(std::string_view programPath) = nullptr;
  // The main step with the vector: entry 0 the program path, then the positional words.
  int (*mainStep)(std::span<const std::string> arguments) = nullptr;
  // Run once at every end: closes the dataset, ends the status line. An early end it
  // causes itself (a fatal close) gives the exit code; it is not run again.
  void (*shutdown)() = nullptr;
};

// The whole run; the exit code for main (0 after a normal end).
int RunUtility(const UtilityProgram& program, int argc, char** argv);

// The argument processor: the program name becomes the program path's base name, the
// arguments are expanded and the switches applied; fewer positional words than required
// print "Required argument(s) missing.\n" and end through the usage; then the start-up and
// the main step run. The main step's result (0 without one).
int ProcessArguments(const UtilityProgram& program, std::span<const std::string> commandLine);

// The program name the usage text shows: the built-in name, then the base name of the
// program path.
const std::string& ProgramName();

// Prints the running program's usage text and ends the run with exit code 1.
[[noreturn]] void ShowUsage();
// The handler of the ?, H and HELP switches.
void UsageSwitchHandler(std::string_view value);

// The file name of a path without its directory (after the last "\", ":" or "/") and
// extension (from the first "."), lower-cased.
std::string GetProgramBaseName(std::string_view programPath);

}  // namespace ql::mailutil
