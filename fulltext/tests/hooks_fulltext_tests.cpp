// The hooks of the full-text test binary: every hook records its call (core/recording_hooks.h).
// Messages read "message <id>" so that tests can name them.
#include <string>

#include "core/localised_words.h"
#include "core/recording_hooks.h"

namespace ql::core {
#define QL_HOOK_FORM recording
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)

namespace {
const bool kMessageSourceSet = [] {
  SetLocalisedStringSource([](int id) { return "message " + std::to_string(id); });
  return true;
}();
}  // namespace
}  // namespace ql::core
