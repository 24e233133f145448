// How a utility run ends early. Every early end (the usage text, a fatal exit, the exit
// prompt) throws ProgramEnd; RunUtility (utility_program.h) catches it at the top, runs the
// program's shutdown step once and returns the exit code from main. No exit is thus ever
// called from inside the shutdown or a second time from a fatal path, and the files a run
// holds are closed as the stack unwinds. Only RunUtility and tests catch ProgramEnd for
// good; a step that must take back what it did catches it only to do so and throw it on.
#pragma once

namespace ql::mailutil {

struct ProgramEnd {
  int exitCode;
};

// Ends the run with the exit code: throws ProgramEnd.
[[noreturn]] void EndProgram(int exitCode);

}  // namespace ql::mailutil
