// Shared fixture of the window-layer tests: a failed or stopped run throws instead of
// ending the test process, and every test starts from a fresh layer.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/clock/clock.h"
#include "platform/winsys/ui_script.h"
#include "platform/winsys/window.h"

namespace ql::winsys::testing {

struct RunFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct RunStopped : std::runtime_error {
  explicit RunStopped(int c) : std::runtime_error("stopped"), code(c) {}
  int code;
};

class WinsysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetUiScriptState();
    ResetWindowSystem();
    clock::Freeze(1700000000);
    ClearUiScript();
    OpenUiTranscript("");
    SetRunFailureHandler([](const std::string& why) { throw RunFailed(why); });
    SetRunStopHandler([](int code) { throw RunStopped(code); });
  }
  void TearDown() override {
    ResetWindowSystem();
    ResetUiScriptState();
  }

  static bool TranscriptHas(const std::string& line) {
    for (const std::string& l : TranscriptLines())
      if (l == line) return true;
    return false;
  }
  static std::string Transcript() {
    std::string all;
    for (const std::string& l : TranscriptLines()) all += l + "\n";
    return all;
  }
};

}  // namespace ql::winsys::testing
