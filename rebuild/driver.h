// RunRebuild: the whole job of one run of mendqlw, inside the disabled main window: the
// session (context, string files, connection string, options), the connection, the
// introduction and choice dialogs, the chosen steps, the result and the clean-up.
#pragma once

namespace ql::rebuild {

// The run's exit code: 0 when it did what was asked (a Cancel in the introduction or choice
// dialog included), 1 when the connection failed or the result said the rebuild did not
// finish (after the user acknowledged the failure).
inline constexpr int kRunFailed = 1;
int RunRebuild(int argc, char** argv);

}  // namespace ql::rebuild
