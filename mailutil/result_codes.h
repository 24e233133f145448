// The result codes of the utilities' operations and the exit codes of the two programs.
//
// Results: 0 success, 100 a warning (the step did not do its work, the run goes on), 200 a
// failure, 512 a selection or walk that found nothing. Negative values are codes of the DOS
// library (dos/api.h); other positive values are run-time error numbers of the file system
// (platform/dosfs).
#pragma once

namespace ql::mailutil {

inline constexpr int kResultOk = 0;
inline constexpr int kResultWarning = 100;
inline constexpr int kResultFail = 200;
inline constexpr int kResultNothingFound = 512;

// Exit codes: why a run ended early (0 is a normal end).
inline constexpr int kExitUsage = 1;             // usage shown: a switch error, ?, H, HELP
inline constexpr int kExitCommandLine = 2;       // command line too complex, a fatal open
inline constexpr int kExitOperatorStop = 3;      // the operator answered the exit prompt Y
inline constexpr int kExitNoMemory = 4;
inline constexpr int kExitStrings = 5;           // no string file, a string not readable
inline constexpr int kExitFileHandle = 7;        // a handle reservation, the fatal close
inline constexpr int kExitDataset = 8;           // no data path, the dataset not opened
inline constexpr int kExitControlRecord = 9;     // CONTROL not readable; a fatal exit with 0
inline constexpr int kExitInvalidCode = 10;      // the importer's /type, /app or /sec
inline constexpr int kExitReplyFile = 12;        // a reply file not created
inline constexpr int kExitWorkstation = 14;      // the workstation of /id not set

// Report modes of the operations that open and close: fatal (the program ends) or report
// on the given stream and answer none or 200.
inline constexpr int kReportFatal = 3;
inline constexpr int kReportOnStream = 0x8000;

}  // namespace ql::mailutil
