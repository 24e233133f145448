// Reporting the code a failed library call left in the error number: record-engine codes
// -101 to -113 show string 592 + n (n = 1..13; "index damaged" names the table of the last
// engine error). Not found, end, beginning and duplicate key are shown in an error box and
// the run goes on; the other engine codes, and run-time error numbers (0 and above), end the
// run as fatal errors.
#pragma once

#include <optional>

namespace ql::core {

void ReportEngineError();

// While ReportEngineError shows its box (or the fatal error's box), the error number it
// reports: an engine code or a run-time error number; nullopt at any other time. A
// program's form of the error box may print it beside the text.
std::optional<int> ErrorNumberBeingReported();

}  // namespace ql::core
