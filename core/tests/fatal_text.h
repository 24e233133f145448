// The box text of the fatal error a call ends in, for tests that run the Windows form with
// the recording hooks ("" when the call returned, "(no box)" when no box was shown).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/fatal_error.h"
#include "core/recording_hooks.h"

namespace ql::core::testing {

inline std::string FatalTextOf(const std::function<void()>& call) {
  recording::Reset();
  try {
    call();
  } catch (const FatalUnwind& unwind) {
    EXPECT_EQ(unwind.code, kFatalWithText);
    auto boxes = recording::CallsOf("ShowErrorBox");
    return boxes.empty() ? "(no box)" : boxes.back().args[0];
  }
  return "";
}

}  // namespace ql::core::testing
