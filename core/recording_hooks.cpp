/*
 * Logs each client hook call as a name plus its arguments in text, then answers with a result set
 * beforehand or the hook's no-op value. The macro at the end turns the hook list into functions
 * that run Recorder first and Answer second. The log and the results are function-local statics
 * shared by the hooks, so what one test leaves behind stays until Reset.
 */
#include "core/recording_hooks.h"

#include <map>
#include <type_traits>

namespace ql::core::recording {

namespace {

std::vector<HookCall>& Log() {
  static std::vector<HookCall> log;
  return log;
}

// The transparent comparator lets Answer look up a const char* without building a std::string.
std::map<std::string, long, std::less<>>& Results() {
  static std::map<std::string, long, std::less<>> results;
  return results;
}

std::string ArgText(const char* text) { return text != nullptr ? text : "(null)"; }
// Without this overload a char* would match the pointer template exactly and be logged as
// "pointer" instead of its text.
std::string ArgText(char* text) { return ArgText(static_cast<const char*>(text)); }
std::string ArgText(std::span<std::uint8_t> block) {
  return "block of " + std::to_string(block.size());
}
template <typename T>
std::string ArgText(T* pointer) {
  return pointer != nullptr ? "pointer" : "(null)";
}
template <typename T>
  requires std::is_arithmetic_v<T>
std::string ArgText(T value) {
  return std::to_string(value);
}

struct Recorder {
  const char* name;
  template <typename... T>
  void operator()(const T&... args) const {
    Log().push_back(HookCall{name, {ArgText(args)...}});
  }
};

template <typename R, typename D>
R Answer(const char* name, D noopResult) {
  // A hook that returns void or a pointer skips the table, so SetResult has no effect on it.
  if constexpr (std::is_arithmetic_v<R>) {
    auto found = Results().find(name);
    if (found != Results().end()) return static_cast<R>(found->second);
  }
  return static_cast<R>(noopResult);
}

}  // namespace

#define QL_DEFINE_RECORDING_HOOK(R, Name, Params, Args, NoopResult) \
  R Name Params {                                                    \
    Recorder{#Name} Args;                                            \
    return Answer<R>(#Name, NoopResult);                             \
  }

QL_CLIENT_HOOKS(QL_DEFINE_RECORDING_HOOK)

const std::vector<HookCall>& Calls() { return Log(); }

std::vector<HookCall> CallsOf(std::string_view name) {
  std::vector<HookCall> calls;
  for (const HookCall& call : Log()) {
    if (call.name == name) calls.push_back(call);
  }
  return calls;
}

void Reset() {
  Log().clear();
  Results().clear();
}

void SetResult(std::string_view name, long result) { Results()[std::string(name)] = result; }

}  // namespace ql::core::recording
