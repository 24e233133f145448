// FatalError and engine reports in a real Windows-flavour program (core_probe, linked with
// the no-op hooks and the real error box), answered by a UI script.
#include <gtest/gtest.h>

#include "child_process.h"
#include "platform/winsys/ui_script.h"

namespace ql::core {
namespace {

using testing::RunProgram;

struct ProbeCase {
  std::vector<std::string> args;
  int exitCode;
  std::string boxLine;  // the transcript's box line
  std::string output;
};

class FatalExitTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(FatalExitTest, ShowsTheBoxAndEndsAsThePartSays) {
  const ProbeCase& c = GetParam();
  testing::ChildRun run = RunProgram("core_probe", c.args, "box ok\n");
  EXPECT_EQ(run.exitCode, c.exitCode);
  ASSERT_EQ(run.transcript.size(), 2u);
  EXPECT_EQ(run.transcript[0], c.boxLine);
  EXPECT_EQ(run.transcript[1], "box answer=ok");
  EXPECT_EQ(run.output, c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Probe, FatalExitTest,
    ::testing::Values(
        // -2: a plain box with an empty caption and the fixed text with its number.
        ProbeCase{{"fatal", "-2"}, 144,
                  R"(box caption="" text="521: Out of Memory" buttons=OK icon=STOP default=1)", ""},
        ProbeCase{{"fatal", "-8"}, 144,
                  R"(box caption="" text="Error Creating Window" buttons=OK icon=STOP default=1)", ""},
        // -22: the caller's text, its line feed shown as a blank, caption string 3607.
        ProbeCase{{"fatal", "-22", "A\nB"}, 144,
                  R"(box caption="Error" text="A B" buttons=OK icon=STOP default=1)", ""},
        ProbeCase{{"fatal", "-6"}, 144,
                  R"(box caption="Error" text="Aborted Locking Error" buttons=OK icon=STOP default=1)", ""},
        // A code outside the fixed table is not looked up beyond it.
        ProbeCase{{"fatal", "516"}, 144,
                  R"(box caption="Error" text="Fatal error 516" buttons=OK icon=STOP default=1)", ""},
        // Duplicate key: string 592 + 5 in a box, and the run goes on.
        ProbeCase{{"engine", "-105"}, 0,
                  R"(box caption="Error" text="A record with this key already exists" buttons=OK icon=STOP default=1)",
                  "continued\n"},
        ProbeCase{{"engine", "-101"}, 0,
                  R"(box caption="Error" text="Record not found" buttons=OK icon=STOP default=1)",
                  "continued\n"},
        // No current record is fatal.
        ProbeCase{{"engine", "-102"}, 144,
                  R"(box caption="Error" text="No current record" buttons=OK icon=STOP default=1)", ""}));

TEST(FatalExitTest, AnUnansweredBoxFailsTheRunInsteadOfHanging) {
  testing::ChildRun run = RunProgram("core_probe", {"fatal", "-3"}, "");
  EXPECT_FALSE(run.timedOut) << "the program hung on the box";
  EXPECT_EQ(run.exitCode, winsys::kUnscriptedExitCode);
}

}  // namespace
}  // namespace ql::core
