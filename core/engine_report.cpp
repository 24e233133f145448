#include "core/engine_report.h"

#include <string>

#include "core/engine_error_report.h"
#include "core/error_state.h"
#include "core/fatal_error.h"

namespace ql::core {

void ReportEngineFailure(int code, int table) {
  SetErrorNumber(code);
  if (table >= 0) SetLastErrorTable(table);
  ReportEngineError();
  // The codes the report only shows in a box never come here as failures; end the run anyway.
  FatalError(kFatalWithText, "Record engine error " + std::to_string(code));
}

}  // namespace ql::core
