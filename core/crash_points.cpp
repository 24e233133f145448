/*
 * Ends the process at one named point chosen through the environment. PassCrashPoint compares the
 * names it is given with a request that is read once, at the first non-empty name, and counts only
 * the matching passings.
 */
#include "core/crash_points.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <string>

namespace ql::core {
namespace {

struct CrashRequest {
  std::string name;  // empty: no point is asked for
  long passing = 1;  // which passing of the point ends the process
  long passed = 0;
};

CrashRequest ReadRequest() {
  CrashRequest request;
  const char* text = std::getenv("QL_CRASH_AT");
  if (text == nullptr) return request;
  request.name = text;
  const std::size_t colon = request.name.rfind(':');
  if (colon != std::string::npos) {
    char* end = nullptr;
    const long n = std::strtol(request.name.c_str() + colon + 1, &end, 10);
    // The suffix is cut off only when it is a whole number from 1 up; "add.marked:0" stays whole
    // as the name and matches no point.
    if (end != nullptr && *end == '\0' && n >= 1) {
      request.passing = n;
      request.name.resize(colon);
    }
  }
  return request;
}

CrashRequest& Request() {
  static CrashRequest request = ReadRequest();
  return request;
}

}  // namespace

void PassCrashPoint(std::string_view name) {
  if (name.empty()) return;
  assert(std::find(crash_point::kAll.begin(), crash_point::kAll.end(), name) !=
         crash_point::kAll.end());
  CrashRequest& request = Request();
  if (request.name.empty() || request.name != name) return;
  if (++request.passed == request.passing) _exit(kCrashExitCode);
}

}  // namespace ql::core
