// How the record engine reports a failure that ends the run: the code goes into the
// library's error number (and, for a damaged index, the table into the error state, so
// that the message names it) and the engine-error report ends the run with FatalError.
#pragma once

namespace ql::core {

[[noreturn]] void ReportEngineFailure(int code, int table = -1);

}  // namespace ql::core
