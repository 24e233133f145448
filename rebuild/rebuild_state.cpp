/*
 * Holds the run's one shared state object, created on first use, and fills in its log paths.
 */
#include "rebuild/rebuild_state.h"

#include <cstdio>

#include "core/client_requests.h"

namespace ql::rebuild {

RebuildState& State() {
  static RebuildState state;
  return state;
}

void BuildLogPaths() {
  RebuildState& state = State();
  // tableScanLog is assigned last and stands for both paths, so later calls take no new sequence
  // number.
  if (!state.tableScanLog.empty()) return;
  const int sequence = core::RequestFileSequence();
  char text[64];
  std::snprintf(text, sizeof text, "status%c%s.%d", '\\', "qlarcerr", sequence);
  state.fullTextLog = text;
  std::snprintf(text, sizeof text, "status%c%s.%d", '\\', "qlrecerr", sequence);
  state.tableScanLog = text;
}

std::string LineFeedsToBlanks(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

}  // namespace ql::rebuild
