// Result-code reports, log lines to files and the status display's rules.
#include <gtest/gtest.h>

#include <vector>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "dos/api.h"
#include "mailutil/log.h"
#include "mailutil/status_display.h"
#include "mailutil/tests/mailutil_fixture.h"

namespace ql::mailutil::testing {
namespace {

using Log = MailutilTest;

TEST_F(Log, ErrorCodesAreReportedWithTheLibrarysCodeAndText) {
  OpenDataDataset();
  std::vector<std::uint8_t> profile(core::RecordLength(core::kProfiles), 0);
  core::PutFieldNumber(profile, 1, 77);
  // The lookup of profile 77 fails in a dataset without that document and leaves -101 as the
  // library's last code, which is why -101 stands second in each expected line.
  ASSERT_EQ(dos::ApiFindRecord(core::kProfiles, 1, profile), -1);
  auto log = Stream::Open("Q:\\REPORT", "w");
  // The text follows the code passed in when that code has one: -103 reads "End of table reached"
  // although the library still holds -101. A plain -1 takes the text of the -101 instead, and 99,
  // which has no text, still gets a line.
  for (int code : {-1, 200, 100, 2, 99, -2, -103}) LogErrorCode(code, log.get());
  // Without a stream this call adds no line to the report.
  LogErrorCode(-1, nullptr);
  log->Close();
  EXPECT_EQ(ReadFile("report"),
            "  Error: (-1, -101) Record not found\r\n"
            "  Error: (200, -101) Function returned FAIL.\r\n"
            "  Error: (100, -101) Function returned WARNING.\r\n"
            "  Error: (2, -101) No such file or directory\r\n"
            "  Error: (99, -101)   Unknown Message Code\r\n"
            "  Error: (-2, -101) Out of Memory\r\n"
            "  Error: (-103, -101) End of table reached\r\n");
}

TEST_F(Log, LibraryFailuresWithoutAFixedTextShowTheLibrarysText) {
  const int opened = Open("Q:\\NONE:NONE1");
  ASSERT_EQ(opened, dos::kApiCannotOpenDataset);
  auto log = Stream::Open("Q:\\REPORT", "w");
  LogErrorCode(opened, log.get());
  LogMessage(log.get(), "line %d", 2);
  log->Close();
  const std::string report = ReadFile("report");
  // Twelve characters end right after "-1", so the rest of the pair is left open here.
  EXPECT_EQ(report.substr(0, 12), "  Error: (-1");
  EXPECT_NE(report.find(") The dataset could not be opened\r\nline 2\r\n"), std::string::npos) << report;
}

TEST(StatusDisplayRules, LongTextsAreCutUnlessTheLineEndsAndAFullLineTakesNoMore) {
  std::string shown;
  StatusDisplay display([&](std::string_view text) { shown += text; });
  const std::string hundred(100, 'x');
  display.Show(kStatusEndLine, hundred);
  EXPECT_EQ(shown, "\r" + hundred + "\n");
  shown.clear();
  display.Show(0, hundred);
  // The 100 characters were cut to 79, which fills the line, so nothing of "more" is passed on and
  // the column stays at 79.
  display.Show(kStatusAppend, "more");
  EXPECT_EQ(shown, "\r" + std::string(79, 'x'));
  EXPECT_EQ(display.column(), 79);
}

}  // namespace
}  // namespace ql::mailutil::testing
