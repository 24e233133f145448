// The no-op and recording hook forms, engine-error reports and the default workstation.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/data_dictionary.h"
#include "core/engine_error_report.h"
#include "core/error_state.h"
#include "core/fatal_error.h"
#include "core/hooks.h"
#include "core/input_pending.h"
#include "core/recording_hooks.h"
#include "core/string_files.h"
#include "core/text_lines.h"
#include "core/workstation_defaults.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"

namespace ql::core {
namespace {

// The no-op CreateTextWindow answers null, and its callers hand that on, so the other window hooks
// have to accept it.
TEST(NoopHooksTest, WindowHooksAcceptTheNullWindowAndAnswerNothingThere) {
  TextWindow* window = noop::CreateTextWindow(0, 0, 5, 20, 4, "title", 0);
  EXPECT_EQ(window, nullptr);
  noop::ClearScreen();
  noop::ShowTextWindow(window);
  noop::PrintWindowFormatted(window, "text");
  noop::CloseTextWindow(window);
  EXPECT_EQ(noop::RunCommand145(1, 0), 1);
  EXPECT_EQ(noop::OpenDocumentByDde("app.exe", 0, "open", "doc", nullptr), 2);
  EXPECT_EQ(noop::CallFieldHandler(nullptr, nullptr, nullptr, 1), -1);
  EXPECT_EQ(noop::IsSpxTransportAvailable(), 0);
  EXPECT_FALSE(noop::IsInputPending());
}

TEST(RecordingHooksTest, CallsAreLoggedWithTheirArgumentsAndResultsCanBeSet) {
  recording::Reset();
  EXPECT_EQ(hooks::IsTcpTransportAvailable(), 0);
  recording::SetResult("IsTcpTransportAvailable", 1);
  EXPECT_EQ(hooks::IsTcpTransportAvailable(), 1);
  hooks::ShowErrorBox("text", 2);
  std::array<std::uint8_t, 84> block{};
  hooks::SendTcpRequest(block);
  // The two transport queries are entries 0 and 1, the box is 2 and the request 3; setting a
  // result is not logged.
  ASSERT_EQ(recording::Calls().size(), 4u);
  EXPECT_EQ(recording::Calls()[2].name, "ShowErrorBox");
  EXPECT_EQ(recording::Calls()[2].args, (std::vector<std::string>{"text", "2"}));
  // A block is logged by its size, not by its contents.
  EXPECT_EQ(recording::Calls()[3].args, (std::vector<std::string>{"block of 84"}));
  recording::Reset();
}

// Runs reports against string files in which string 593 reads "S593", so the box text shows which
// string number was looked up.
class EngineReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dosfs::ReloadEnvironment();
    OpenStringFiles(std::string(QL_NUMBERED_STRINGS_DIR) + "/quilsys.ctx");
    recording::Reset();
  }
  void TearDown() override {
    CloseStringFiles();
    SetErrorNumber(0);
    SetLastErrorTable(-1);
  }
  // The box text of the report and whether the run went on.
  std::pair<std::string, bool> Report(int code) {
    // Forgets earlier boxes, so that the text returned belongs to this report. A report that ends
    // the run unwinds with kFatalWithText whatever the engine code was.
    recording::Reset();
    SetErrorNumber(code);
    bool wentOn = true;
    try {
      ReportEngineError();
    } catch (const FatalUnwind& unwind) {
      EXPECT_EQ(unwind.code, kFatalWithText);
      wentOn = false;
    }
    auto boxes = recording::CallsOf("ShowErrorBox");
    return {boxes.empty() ? "" : boxes.back().args[0], wentOn};
  }
};

TEST_F(EngineReportTest, EngineCodesShowTheirStringAndOnlySomeEndTheRun) {
  // The string number is 592 plus the code's distance below -100: -101 gives 593 and -113 gives
  // 605.
  EXPECT_EQ(Report(-101), std::make_pair(std::string("S593"), true));
  EXPECT_EQ(Report(-103), std::make_pair(std::string("S595"), true));
  EXPECT_EQ(Report(-104), std::make_pair(std::string("S596"), true));
  EXPECT_EQ(Report(-105), std::make_pair(std::string("S597"), true));
  EXPECT_EQ(Report(-102), std::make_pair(std::string("S594"), false));
  EXPECT_EQ(Report(-113), std::make_pair(std::string("S605"), false));
  // The text for -111 ends with the name of the last error table, so the table is set before that
  // report.
  SetLastErrorTable(0);
  EXPECT_EQ(Report(-111), std::make_pair(std::string("S603 ") + TableName(0), false));
  // A positive code takes its text from dosfs instead of the string files, and ends the run.
  EXPECT_EQ(Report(2), std::make_pair(std::string(dosfs::ErrorText(2)), false));
}

TEST(WorkstationDefaultsTest, OnlyTheWindowsIdGetsDefaults) {
  dosfs::ReloadEnvironment();
  EXPECT_EQ(GetWorkstationId(), "(MSWIN)");
  // Filled with 0xFF so that a byte the call leaves untouched would show up in the comparison with
  // zeros.
  std::vector<std::uint8_t> record(264, 0xFF);
  InitWorkstationRecord(record, "(COLOR)");
  EXPECT_EQ(record, std::vector<std::uint8_t>(264, 0));

  InitWorkstationRecord(record, "(MSWIN)");
  auto text = [&](int field) {
    // Reads up to the first zero byte, so the field must be terminated within the record.
    return std::string(reinterpret_cast<const char*>(record.data() + FieldOffset(field)));
  };
  std::string here = dosfs::TrueName(".").value();
  EXPECT_EQ(text(128), "(MSWIN)");
  // A longer path is cut to its first 66 characters: one of 70 loses its last 4.
  EXPECT_EQ(text(141), here.substr(0, 66));
  EXPECT_EQ(text(143), here.substr(0, 66));
}

}  // namespace
}  // namespace ql::core

namespace ql::core {
namespace {

TEST(InputPendingTest, SeesAWaitingKeyOrClickWithoutTakingIt) {
  winsys::MSG msg;
  // Empties the queue first, as a message left by an earlier test would count as waiting input.
  while (winsys::PeekMessage(&msg, 0, 0, 0, winsys::PM_REMOVE)) {
  }
  EXPECT_FALSE(win::IsInputPending());
  winsys::PostMessage(0, winsys::WM_LBUTTONDOWN, 0, 0);
  EXPECT_TRUE(win::IsInputPending());
  EXPECT_TRUE(win::IsInputPending());  // still there
  // Takes the click out again, so that the next check can succeed through the key alone.
  while (winsys::PeekMessage(&msg, 0, 0, 0, winsys::PM_REMOVE)) {
  }
  winsys::PostMessage(0, winsys::WM_KEYDOWN, 'A', 0);
  EXPECT_TRUE(win::IsInputPending());
  while (winsys::PeekMessage(&msg, 0, 0, 0, winsys::PM_REMOVE)) {
  }
}

}  // namespace
}  // namespace ql::core

namespace ql::core {
namespace {

TEST(TextLinesTest, LinesComeOneByOneWithTheirLineFeed) {
  const char* text = "first\n\nthird line is long";
  // Room for 7 characters and the terminator. The last line is cut to "third " plus a line feed,
  // which makes exactly 7, and its remainder does not come back as another line.
  char line[8];
  int length = 0;
  std::vector<std::string> lines;
  // Each call moves text on past the line it delivered, and false ends the loop.
  while (NextTextLine(&text, line, &length)) {
    lines.push_back(line);
    EXPECT_EQ(length, static_cast<int>(lines.back().size()));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"first\n", "\n", "third \n"}));
}

}  // namespace
}  // namespace ql::core
