/*
 * Drives FatalError inside the test process, with recording hooks in place of the real box and
 * clean-up. A test picks a flavour and a connection closer, lets FatalError throw, and then
 * inspects the recorded calls, the close counter or the stored error text. RunWithRecoveryPoint
 * turns the unwind into an exit code, while the DOS tests meet FatalUnwind directly. Flavour,
 * closer and recorded calls outlive a test, so the fixture resets them around each of its own.
 */
#include "core/fatal_error.h"

#include <gtest/gtest.h>

#include "core/error_state.h"
#include "core/flavour.h"
#include "core/recording_hooks.h"
#include "core/session_globals.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/message_box.h"
#include "platform/winsys/ui_script.h"
#include "platform/winsys/winuser.h"

namespace ql::core {
namespace {

class FatalErrorTest : public ::testing::Test {
 protected:
  void SetUp() override { recording::Reset(); }
  void TearDown() override {
    SetFlavour(BuildKind::Windows);
    SetConnectionCloser(nullptr);
  }
};

TEST_F(FatalErrorTest, TextsComeFromTheFixedTableAndNeverFromBeyondIt) {
  EXPECT_EQ(FatalErrorText(-2), "Out of Memory");
  EXPECT_EQ(FatalErrorText(-10), "Insufficient Data Access");
  EXPECT_EQ(FatalErrorText(-11), "");
  EXPECT_EQ(FatalErrorText(-22, "caller's"), "caller's");
  EXPECT_EQ(FatalErrorText(-25), "Unable to Spawn Process");
  // -1 and -26 lie just outside the codes -2 to -25 looked up above; they must get the numbered
  // text, not a neighbouring table entry.
  for (int code : {516, 0, -1, -26, -105}) {
    EXPECT_EQ(FatalErrorText(code), "Fatal error " + std::to_string(code)) << code;
  }
}

int g_closes = 0;
void CountClose() { ++g_closes; }
void FailInsideClose() {
  // Counted before failing, because FatalError throws and nothing after it would run.
  ++g_closes;
  FatalError(-9);
}

TEST_F(FatalErrorTest, WindowsFormClosesShowsCleansUpAndUnwinds) {
  g_closes = 0;
  SetConnectionCloser(CountClose);
  int exitCode = RunWithRecoveryPoint([] {
    FatalError(-22, "A\nB");
    return 0;
  });
  EXPECT_EQ(exitCode, kFatalExitCode);
  EXPECT_EQ(g_closes, 1);
  auto boxes = recording::CallsOf("ShowErrorBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].args, (std::vector<std::string>{"A\nB", "2"}));
  EXPECT_EQ(recording::CallsOf("CleanUpBeforeExit").size(), 1u);
}

TEST_F(FatalErrorTest, AFatalErrorInsideCloseConnectionDoesNotReenterIt) {
  g_closes = 0;
  SetConnectionCloser(FailInsideClose);
  EXPECT_EQ(RunWithRecoveryPoint([] {
              FatalError(-7);
              return 0;
            }),
            kFatalExitCode);
  // A count of 1 shows that the nested FatalError(-9) unwound without calling the closer again.
  EXPECT_EQ(g_closes, 1);
}

// A wait the UI script does not answer unwinds through the recovery point, closing the
// connection on the way (a held dataset is given back there), and the run ends with 3.
TEST_F(FatalErrorTest, AnUnansweredScriptWaitClosesTheConnectionAndUnwinds) {
  g_closes = 0;
  SetConnectionCloser(CountClose);
  winsys::ClearUiScript();
  bool after = false;
  EXPECT_EQ(RunWithRecoveryPoint([&] {
              winsys::MessageBox(0, "Go on?", "Question", winsys::MB_OK);
              after = true;
              return 0;
            }),
            winsys::kUnscriptedExitCode);
  EXPECT_FALSE(after);
  EXPECT_EQ(g_closes, 1);
  winsys::ResetUiScriptState();
}

TEST_F(FatalErrorTest, DosFormStoresTheTextAndShowsNothing) {
  SetFlavour(BuildKind::Dos);
  try {
    FatalError(-23);
    FAIL() << "returned";
  } catch (const FatalUnwind& unwind) {
    EXPECT_EQ(unwind.code, -23);
  }
  EXPECT_EQ(LastErrorText(), "Server Paused");
  EXPECT_TRUE(recording::Calls().empty());
}

TEST_F(FatalErrorTest, DosFormLeavesTheConnectionAloneAfterABadHandle) {
  SetFlavour(BuildKind::Dos);
  g_closes = 0;
  SetConnectionCloser(CountClose);
  dosfs::SetLastError(dosfs::kErrBadHandle);
  EXPECT_THROW(FatalError(-9), FatalUnwind);
  EXPECT_EQ(g_closes, 0);
  dosfs::SetLastError(0);
  // Same code and closer as before; the cleared dosfs error alone makes the difference.
  EXPECT_THROW(FatalError(-9), FatalUnwind);
  EXPECT_EQ(g_closes, 1);
}

TEST(SessionGlobalsTest, SwitchingSessionsSwapsTheErrorState) {
  SetErrorNumber(-101);
  SessionGlobals other;
  // The session being left is returned and must be switched back in before the local one goes out
  // of scope.
  SessionGlobals* previous = SwitchSession(&other);
  EXPECT_EQ(ErrorNumber(), 0);
  SetLastErrorText("other");
  SwitchSession(previous);
  EXPECT_EQ(ErrorNumber(), -101);
  EXPECT_EQ(other.error.lastErrorText, "other");
  SetErrorNumber(0);
}

}  // namespace
}  // namespace ql::core
