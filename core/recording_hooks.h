// The recording form of the client hooks, for tests: every call is logged with its arguments
// and answers the no-op result, or the result a test set for that hook's name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/hooks.h"

namespace ql::core::recording {

QL_CLIENT_HOOKS(QL_DECLARE_HOOK)

struct HookCall {
  std::string name;
  std::vector<std::string> args;  // numbers in decimal, texts as they are, null as "(null)"
};

const std::vector<HookCall>& Calls();
// The calls of one hook, in order.
std::vector<HookCall> CallsOf(std::string_view name);
// Forgets the calls and every result set.
void Reset();
// Makes the hook `name` answer `result` (hooks with a number or truth value as result).
void SetResult(std::string_view name, long result);

}  // namespace ql::core::recording
