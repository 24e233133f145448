// Fatal errors. FatalError ends a run that cannot go on: it shows (Windows) or stores (DOS)
// the error's text, closes the connection and throws FatalUnwind. Only a program's recovery
// point (RunWithRecoveryPoint: exit code 144) and the DOS guarded entries catch it.
//
// Codes: -2 to -25 have fixed texts (-22 carries the caller's text); engine codes -101 to
// -113 are reported through ReportEngineError (messages.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ql::core {

struct FatalUnwind {
  int code;
};

inline constexpr int kFatalExitCode = 144;

inline constexpr int kOutOfMemory = -2;
inline constexpr int kBadParameters = -3;
inline constexpr int kAbortedLocking = -6;
inline constexpr int kErrorCreatingWindow = -8;
inline constexpr int kFatalWithText = -22;
inline constexpr int kNullMemoryHandle = -24;

// Does not return. `text` is used for -22 only.
[[noreturn]] void FatalError(int code, std::string_view text = {});

// The text FatalError uses: the fixed text of -2..-25, the caller's for -22, and for a code
// outside the table "Fatal error <code>".
std::string FatalErrorText(int code, std::string_view text = {});

// The connection layer registers its close_connection here when it opens (null to clear),
// so that a fatal error never leaves a dataset counted. Not re-entered from inside itself.
using ConnectionCloser = void (*)();
void SetConnectionCloser(ConnectionCloser closer);

// A UI script left a wait unanswered: the run unwinds to its recovery point, which ends it
// with this exit code (the window layer's kUnscriptedExitCode).
struct RunAbandoned {
  int exitCode;
};

// While it lives, a wait that the UI script does not answer closes the connection (so a
// held dataset and the session count are given back) and throws RunAbandoned.
class AbandonedRunUnwinding {
 public:
  AbandonedRunUnwinding();
  ~AbandonedRunUnwinding();
  AbandonedRunUnwinding(const AbandonedRunUnwinding&) = delete;
  AbandonedRunUnwinding& operator=(const AbandonedRunUnwinding&) = delete;

 private:
  std::function<void(const std::string&)> outer_;  // the failure handler it replaced
};

// A Windows program's recovery point: runs `body` and answers its result, 144 when a fatal
// error unwound out of it, or 3 when an unanswered UI-script wait did. Call it once from main.
template <typename Body>
int RunWithRecoveryPoint(Body&& body) {
  const AbandonedRunUnwinding unwinding;
  try {
    return body();
  } catch (const FatalUnwind&) {
    return kFatalExitCode;
  } catch (const RunAbandoned& abandoned) {
    return abandoned.exitCode;
  }
}

}  // namespace ql::core
