// The viewer-control previewer's command line, as the client's launcher writes it.
#include <gtest/gtest.h>

#include <string>

#include "previewer/viewer_command_line.h"

namespace ql::previewer {
namespace {

struct LineCase {
  const char* name;
  std::string line;
  int result;
  const char* path;
  const char* token;
  std::int32_t number;
  const char* title;
  const char* status;
  bool allowed;
};

class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, SplitsOrRefuses) {
  const LineCase& c = GetParam();
  PreviewCommandLine parsed;
  ASSERT_EQ(c.result, ParsePreviewCommandLine(c.line, &parsed));
  if (c.result != 0) return;
  EXPECT_EQ(c.path, parsed.path);
  EXPECT_EQ(c.token, parsed.token);
  EXPECT_EQ(c.number, parsed.number);
  EXPECT_EQ(c.title, parsed.title);
  EXPECT_EQ(c.status, parsed.status);
  EXPECT_EQ(c.allowed, parsed.openInClientAllowed);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    ::testing::Values(
        LineCase{"PathAlone", "  c:\\doc.txt", 0, "c:\\doc.txt", "", 0, "", "", true},
        // The launcher puts a blank before its bar: the path alone is still opened.
        LineCase{"PathAndOddDigit", "doc.txt |1", 0, "doc.txt", "", 0, "", "", false},
        LineCase{"PathAndDigitThree", "doc.txt |3", 0, "doc.txt", "", 0, "", "", false},
        LineCase{"PathAndEvenDigit", "doc.txt |2", 0, "doc.txt", "", 0, "", "", true},
        LineCase{"Everything", "doc.txt TOKEN12345 4711 Annual report!!Checked out by JS |0", 0, "doc.txt",
                 "TOKEN123", 4711, "Annual report", "Checked out by JS", true},
        LineCase{"EmptyTitle", "doc.txt TOK 12  |1", 0, "doc.txt", "TOK", 12, "", "", false},
        LineCase{"NumberThatIsNoNumber", "doc.txt TOK abc Title", 0, "doc.txt", "TOK", 0, "Title", "", true},
        LineCase{"TitleCutAt70StatusAt80", "d TOK 1 " + std::string(75, 't') + "!!" + std::string(90, 's'), 0, "d",
                 "TOK", 1, "tttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt",
                 "ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss", true},
        // The line arrives in the DOS code page: 0x81 is a u with diaeresis.
        LineCase{"OemTitle", "d TOK 1 M\x81ller", 0, "d", "TOK", 1, "M\xFCller", "", true},
        LineCase{"Empty", "", -1, "", "", 0, "", "", true},
        LineCase{"BlanksAndBar", "   |1", -1, "", "", 0, "", "", true},
        LineCase{"TokenWithoutNumber", "doc.txt TOK", -1, "", "", 0, "", "", true},
        LineCase{"NumberWithoutBlank", "doc.txt TOK 12", -1, "", "", 0, "", "", true},
        LineCase{"NumberBeyond32Bits", "doc.txt TOK 99999999999 x", -1, "", "", 0, "", "", true},
        // A line longer than 255 characters is cut, but never the launcher's word at its end.
        LineCase{"LongLineKeepsItsDigit", "d TOK 1 Title!!" + std::string(300, 's') + " |1", 0, "d", "TOK", 1,
                 "Title", "ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss",
                 false}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ql::previewer
