// RunRebuild: the whole job of one run of mendqlw, inside the disabled main window: the
// session (context, string files, connection string, options), the connection, the
// introduction and choice dialogs, the chosen steps, the result and the clean-up.
#pragma once

namespace ql::rebuild {

// Answers 0.
int RunRebuild(int argc, char** argv);

}  // namespace ql::rebuild
