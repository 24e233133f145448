// Log lines, result-code reports and fatal exits of the utilities.
//
// The log stream of both utilities is standard output. A log line addressed to the console
// (standard output or standard error) is shown through the status display: written on
// standard error over the status line, which it ends, so it stays on the screen above the
// next status text. A log line to a file (a reply being written) is the text and "\n".
#pragma once

#include "mailutil/stream.h"

namespace ql::mailutil {

// One log line: nothing without a stream.
[[gnu::format(printf, 2, 3)]] void LogMessage(Stream* stream, const char* format, ...);

// Reports a result code (result_codes.h) as "  Error: (CODE, LIBRARY CODE) TEXT\n", where
// LIBRARY CODE is the last error code of the current library session. -1 is reported for
// the library's code when that says more (-1 and -101 show the record-not-found text). The
// texts: -101 to -113 the engine's (strings 593 to 605), -22 the library's last error text,
// -2 to -25 the fixed fatal texts (the library's last error text for the codes without one),
// 200 "Function returned FAIL.", 100 "Function returned
// WARNING.", other positive codes the run-time error's text; "  Unknown Message Code"
// where there is none. Nothing without a stream.
void LogErrorCode(int code, Stream* stream);

// Writes the text and "     Program Terminated.\n" to the stream (to standard output first
// when the stream is not the console) and ends the run with the exit code, 9 for 0.
[[noreturn, gnu::format(printf, 3, 4)]] void FatalExit(int exitCode, Stream* stream,
                                                        const char* format, ...);

}  // namespace ql::mailutil
