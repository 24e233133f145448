/*
 * Splits a MODE[:TARGET] word into the mode and target that decide which requests a test peer
 * spoils.
 */
#include "tools/peersupport/misbehaviour.h"

#include <cstdlib>
#include <string>

namespace ql::tools {

bool ParseMisbehaviour(std::string_view text, Misbehaviour& out) {
  using Mode = Misbehaviour::Mode;
  const auto colon = text.find(':');
  // With no colon the whole text is the mode and the target stays untouched; "cut:7" gives kCut
  // and 7.
  const std::string_view mode = text.substr(0, colon);
  if (colon != std::string_view::npos) out.target = std::atoi(std::string(text.substr(colon + 1)).c_str());
  if (mode == "slow") out.mode = Mode::kSlow;
  else if (mode == "short") out.mode = Mode::kShort;
  else if (mode == "cut") out.mode = Mode::kCut;
  else if (mode == "garbage") out.mode = Mode::kGarbage;
  else if (mode == "long") out.mode = Mode::kLong;
  else if (mode == "silent") out.mode = Mode::kSilent;
  else return false;
  return true;
}

}  // namespace ql::tools
