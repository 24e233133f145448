// The string files of a dataset tool: quilsys.ctx beside the program, as the programs find
// theirs, so that a tool reads the localised words and letters (custom-field types, record
// forms, messages) the programs read.
#pragma once

namespace ql::tools {

// Opens quilsys.ctx of the program's directory when it is there; without it the tool works
// with the built-in fallbacks.
void OpenStringFilesBesideProgram();

}  // namespace ql::tools
