// The hook forms of the Windows client: the busy cursor, the waits, the rights tests, the
// number formatting and the browse dialog in directory mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/dates.h"
#include "core/flavour.h"
#include "core/session_context.h"
#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/tests/temp_drive.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/system.h"
#include "platform/winsys/tests/test_support.h"
#include "platform/winsys/winuser.h"
#include "winclient/browse.h"
#include "winclient/busy_cursor.h"
#include "winclient/format_field.h"
#include "winclient/rights.h"
#include "winclient/waits.h"

namespace {

using namespace ql;
using winsys::testing::WinsysTest;

using ClientForms = WinsysTest;

// Checks the client's small helpers against the simulated window system and a temporary DOS drive:
// the busy cursor, waits, user rights, value formatting and directory browsing. Within a test the
// steps build on one another, since the cursor count, the message queue, the session context and
// the current directory carry over from one call to the next. Their order therefore matters.
TEST_F(ClientForms, BusyCursorNestsAndBringsTheSavedCursorBack) {
  const winsys::HCURSOR arrow = winsys::LoadCursor(0, winsys::IDC_ARROW);
  const winsys::HCURSOR wait = winsys::LoadCursor(0, winsys::IDC_WAIT);
  winsys::SetCursor(arrow);
  winclient::SetBusyCursor(winclient::kBusyBegin);
  winclient::SetBusyCursor(winclient::kBusyBegin);
  winclient::SetBusyCursor(winclient::kBusyEnd);
  // Two begins and one end leave the count at 1, so the wait cursor stays. Only the end that
  // reaches 0 brings the arrow back.
  EXPECT_EQ(winsys::GetCursor(), wait);
  winclient::SetBusyCursor(winclient::kBusyEnd);
  EXPECT_EQ(winsys::GetCursor(), arrow);
  winclient::SetBusyCursor(winclient::kBusyEnd);  // never below 0
  EXPECT_EQ(winclient::BusyCount(), 0);
  winclient::SetBusyCursor(winclient::kBusyBegin);
  winclient::SetBusyCursor(winclient::kBusyBegin);
  // A reset drops the count from 2 to 0 in one step and also restores the saved cursor.
  winclient::SetBusyCursor(winclient::kBusyReset);
  EXPECT_EQ(winclient::BusyCount(), 0);
  EXPECT_EQ(winsys::GetCursor(), arrow);
  EXPECT_EQ(winclient::GetCursorShape(), 0);
}

TEST_F(ClientForms, WaitsKeepTheQueueAndTakeTheirTime) {
  const auto start = winsys::GetTickCount();
  winclient::WaitMilliseconds(0);
  EXPECT_EQ(winsys::GetTickCount(), start);
  winclient::WaitMilliseconds(250);
  EXPECT_GE(winsys::GetTickCount() - start, 250u);

  EXPECT_FALSE(winclient::IsKeyOrClickPending());
  winsys::PostMessage(0, winsys::WM_KEYDOWN, 'A', 0);
  // The test only peeks: the key is still queued after this call and after the wait, as the count
  // of 1 shows. PumpMessages is what removes it.
  EXPECT_TRUE(winclient::IsKeyOrClickPending());
  winclient::WaitMilliseconds(5);
  EXPECT_EQ(winsys::QueuedMessageCount(), 1) << "a wait only looks at the queue";
  winclient::PumpMessages();
  EXPECT_EQ(winsys::QueuedMessageCount(), 0);
}

TEST_F(ClientForms, RightsComeFromTheRightsSetAndTheRightsTable) {
  core::SetFlavour(core::BuildKind::Windows);
  // Must come before CreateContext, as it covers the case without a context.
  EXPECT_EQ(winclient::HasUserRight(28), 0) << "no context: no right";
  std::vector<std::uint8_t> image(core::ContextSize(), 0);
  core::CreateContext(image);
  std::vector<std::uint8_t> rights(core::ContextItemSize(core::kCtxUserRights), 0);
  // Right n is bit n % 8 of byte n / 8: 28 gives byte 3, bit 4 (0x10), and 86 gives byte 10, bit 6
  // (0x40). Right 27 would be 0x08 in byte 3, which is clear.
  rights[3] = 0x10;   // right 28
  rights[10] = 0x40;  // right 86
  core::SetContextItem(core::kCtxUserRights, rights);
  std::vector<std::uint8_t> table(core::ContextItemSize(core::kCtxRightsTable), 0);
  table[2] = 0x01;          // byte 2 of row 0
  // Rows are four bytes wide, so byte 1 of row 3 lies at offset 1 + 4 x 3 = 13.
  table[1 + 4 * 3] = 0x40;  // byte 1 of row 3
  core::SetContextItem(core::kCtxRightsTable, table);
  EXPECT_EQ(winclient::HasUserRight(28), 1);
  EXPECT_EQ(winclient::HasUserRight(86), 1);
  EXPECT_EQ(winclient::HasUserRight(27), 0);
  EXPECT_EQ(winclient::HasUserRight(-1), 0);
  // Right 100000 would lie in byte 12500; a number outside the set must answer 0 instead of
  // reading there.
  EXPECT_EQ(winclient::HasUserRight(100000), 0);
  EXPECT_EQ(winclient::TestRightsTable(2, 0, 0x01), 0x01);
  EXPECT_EQ(winclient::TestRightsTable(2, 0, 0x02), 0);
  EXPECT_EQ(winclient::TestRightsTable(1, 3, 0xFF), 0x40) << "the mask ANDed with byte 1 + 4 x 3";
  EXPECT_EQ(winclient::TestRightsTable(0, 16, 0xFF), 0) << "past the 16 rows";
  // The context outlives the test body, and the first check above relies on there being none.
  core::FreeContext();
}

TEST_F(ClientForms, NumbersAreFormattedByTheirTypeLetter) {
  struct Case {
    int field;
    std::vector<unsigned char> bytes;
    const char* text;
  };
  // 1 'n' 4 bytes; 50 'N' 2 bytes; 53 'N' 4 bytes; 48 'Z' 2 bytes; 3 text (nothing).
  const std::vector<Case> cases = {
      {1, {0x40, 0x42, 0x0F, 0x00}, "1000000"},
      {50, {0xFE, 0xFF}, "-2"},
      {53, {0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
      {3, {'A', 'B', 0}, ""},
  };
  for (const Case& c : cases) {
    char out[32];
    // The filler exposes a missing terminator, above all for the text field, where an empty result
    // must still write one.
    std::memset(out, 'x', sizeof out);
    // Values are stored low byte first: 40 42 0F 00 is 0x000F4240, or 1000000, and FE FF is
    // 0xFFFE, or -2 as a signed 16-bit number.
    winclient::FormatFieldValue(c.field, reinterpret_cast<const char*>(c.bytes.data()), out, sizeof out);
    EXPECT_STREQ(out, c.text) << "field " << c.field;
  }
  char small[4];
  // Four bytes hold three digits and the terminator, so 1000000 becomes "100".
  winclient::FormatFieldValue(1, "\x40\x42\x0F\x00", small, sizeof small);
  EXPECT_STREQ(small, "100") << "cut to the buffer";

  // A date (field 26) by the date picture in force.
  core::SetDatePicture("0YYYY-MM-DD");
  char date[32];
  // The bytes are day 7, month 3 and the year low byte first: 0x07CB is 1995.
  winclient::FormatFieldValue(26, "\x07\x03\xCB\x07", date, sizeof date);
  EXPECT_STREQ(date, "1995-03-07");
  core::SetDatePicture("");
}

TEST_F(ClientForms, BrowsingForADirectoryChoosesItAndKeepsTheCurrentDirectory) {
  dosfs::testing::TempDrive drive;
  drive.WriteHostFile("work/.keep", "");
  drive.WriteHostFile("second/words.dat", "");
  // Gives the drive a current directory other than the one browsed, so a change left behind by the
  // dialog would show.
  ASSERT_TRUE(dosfs::ChangeDirectory("C:\\WORK"));

  winsys::LoadUiScriptText("file \"c:\\second\"\npress 1\n");
  EXPECT_EQ(winclient::BrowseForPath(0, "", winclient::kBrowseDirectory), "c:\\second\\") << Transcript();
  // Drive 3 is C, counting from A as 1. The answer has neither drive nor leading backslash.
  EXPECT_EQ(dosfs::CurrentDirectory(3).value_or("?"), "work");

  winsys::LoadUiScriptText("file cancel\n");
  // Cancelling answers an empty string even though a starting directory was given.
  EXPECT_EQ(winclient::BrowseForPath(0, "C:\\SECOND\\", winclient::kBrowseDirectory), "");
  EXPECT_EQ(dosfs::CurrentDirectory(3).value_or("?"), "work");

  winsys::LoadUiScriptText("press 1\n");
  // With no name entered, OK takes the starting directory. The root already ends in a backslash,
  // and no second one is added.
  EXPECT_EQ(winclient::BrowseForPath(0, "C:\\", winclient::kBrowseDirectory), "c:\\")
      << "starts at the root of the drive";
}

}  // namespace
