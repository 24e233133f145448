// How a test peer (qlserver, qlfileserver) is told to misbehave on purpose, so that the
// clients' failure paths run for real: --misbehave=MODE[:TARGET], where TARGET names the
// requests it applies to (an opcode, a core request function; none: every request).
// What each mode does to an answer is the peer's; the names are shared.
#pragma once

#include <string_view>

namespace ql::tools {

struct Misbehaviour {
  enum class Mode { kNone, kSlow, kShort, kCut, kGarbage, kLong, kSilent };
  Mode mode = Mode::kNone;
  int target = -1;  // -1: every request
  int delayMs = 200;

  bool Applies(int request) const { return mode != Mode::kNone && (target < 0 || target == request); }
};

// "slow", "short", "cut", "garbage", "long" or "silent", with an optional ":TARGET"; false for
// another word.
bool ParseMisbehaviour(std::string_view text, Misbehaviour& out);

}  // namespace ql::tools
