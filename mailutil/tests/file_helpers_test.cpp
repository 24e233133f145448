// Paths made absolute, lines read with their limit, streams copied, files opened with their
// failure reported.
#include <gtest/gtest.h>

#include "mailutil/file_helpers.h"
#include "mailutil/result_codes.h"
#include "mailutil/utility_program.h"
#include "mailutil/tests/mailutil_fixture.h"
#include "platform/dosfs/dosfs.h"

namespace ql::mailutil::testing {
namespace {

using FileHelpers = MailutilTest;

// Exercises the path, line and stream helpers, mostly on files of the fixture's Q: drive that are
// read back from the host side. Text streams write \n as CR LF, so host contents are expected with
// \r\n. Messages go to a log stream that has to be closed before its file is read. The path cases
// depend on Q:\WORK being the current directory, which is set first.
TEST_F(FileHelpers, NormaliseDirectoryFoldsDotsAndRefusesWhatIsNoPath) {
  ASSERT_TRUE(dosfs::MakeDirectory("Q:\\WORK"));
  ASSERT_TRUE(dosfs::ChangeDirectory("Q:\\WORK"));
  // "..." climbs two levels, so Q:\A\B\C\...\D becomes Q:\A\D. Climbing above the root and empty
  // parts are refused. Drive letters become capitals and slashes backslashes, while typed names
  // keep their case.
  struct Case {
    const char* path;
    int result;
    const char* out;  // or the message on the log
  } cases[] = {
      {"C:\\DATA\\..\\MAIL", kResultOk, "C:\\MAIL"},
      {"c:/data/./mail/", kResultOk, "C:\\data\\mail"},
      {"Q:\\A\\B\\C\\...\\D", kResultOk, "Q:\\A\\D"},
      {"Q:MAIL\\USERS", kResultOk, "Q:\\work\\MAIL\\USERS"},  // the current directory as on disk
      {"Q:", kResultOk, "Q:\\work"},
      {"C:\\..\\X", kResultFail, "Illegal directory specification: C:\\..\\X\n"},
      {"C:\\DATA\\\\MAIL", kResultFail, "Illegal directory specification: C:\\DATA\\\\MAIL\n"},
      {"1:\\X", kResultFail, "Illegal drive specification:  1:\\X\n"},
      {"R:X", kResultFail, "Could not get current directory on R: drive.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto log = Stream::Open("Q:\\LOG", "w");
    // The marker text shows that a refused path leaves the caller's string alone.
    std::string out = "unchanged";
    EXPECT_EQ(NormaliseDirectory(out, c.path, log.get()), c.result);
    log->Close();
    if (c.result == kResultOk) {
      EXPECT_EQ(out, c.out);
    } else {
      EXPECT_EQ(out, "unchanged");
      std::string expected = c.out;
      // The log was opened as text, so its file has a CR before the final line feed. It is
      // inserted here to match.
      expected.insert(expected.size() - 1, "\r");
      EXPECT_EQ(ReadFile("log"), expected);
    }
  }
}

TEST_F(FileHelpers, ReadLineCutsLongLinesWithoutAPhantomEmptyLine) {
  WriteFile("lines", std::string(5, 'a') + "\r\n" + std::string(7, 'b') + "\n" + std::string(3, 'c') + "\n\nlast");
  auto in = Stream::Open("Q:\\LINES", "r");
  std::vector<std::pair<std::string, LineRead>> lines;
  std::string line;
  // A limit of 6 leaves room for five characters. Seven b's come back as "bbbbb", marked as cut,
  // and then "bb", complete. "last" has no line end but still counts as a complete line before
  // kEnd.
  for (LineRead read; (read = ReadLine(*in, line, 6)) != LineRead::kEnd;) lines.emplace_back(line, read);
  const std::vector<std::pair<std::string, LineRead>> expected{
      {"aaaaa", LineRead::kComplete},  // five characters fill the room: the line end goes with them
      {"bbbbb", LineRead::kCut},       {"bb", LineRead::kComplete}, {"ccc", LineRead::kComplete},
      {"", LineRead::kComplete},       {"last", LineRead::kComplete}};
  EXPECT_EQ(lines, expected);
}

TEST_F(FileHelpers, CopyStreamCopiesTextAndBinaryAndReportsAFailedReadAsAFailure) {
  std::string body;
  // The 4000 lines add up to 42890 bytes.
  for (int i = 0; i < 4000; ++i) body += "line " + std::to_string(i) + "\r\n";  // more than a block
  WriteFile("body.tmp", body);
  {
    auto source = Stream::Open("Q:\\BODY.TMP", "r");
    auto reply = Stream::Open("Q:\\REPLY", "w");
    // Text already written stays in front, so the copy must continue at the stream's current
    // position.
    reply->Write("SMF-71\n");
    EXPECT_EQ(CopyStream(*source, *reply, nullptr), kResultOk);
    EXPECT_TRUE(reply->Close());
  }
  EXPECT_EQ(ReadFile("reply"), "SMF-71\r\n" + body);
  // The length 4 is needed because the literal starts with a zero byte, which would otherwise end
  // the string at once. Binary mode must pass the CR LF through unchanged.
  const std::string binary = std::string("\x00\r\n\xff", 4) + std::string(40000, 'z');
  WriteFile("doc.bin", binary);
  {
    auto source = Stream::Open("Q:\\DOC.BIN", "rb");
    auto parcel = Stream::Open("Q:\\PARCEL", "wb");
    EXPECT_EQ(CopyStream(*source, *parcel, nullptr), kResultOk);
  }
  EXPECT_EQ(ReadFile("parcel"), binary);

  auto source = Stream::Open("Q:\\DOC.BIN", "rb");
  auto parcel = Stream::Open("Q:\\PARCEL", "wb");
  auto log = Stream::Open("Q:\\COPY.LOG", "w");
  char first[10];
  ASSERT_EQ(source->Read(first, sizeof first), 10);
  // The error is set up after one read has succeeded, so it strikes inside CopyStream. A failed
  // read must not pass for the end of the file, or a shortened copy would count as complete.
  dosfs::InjectError(dosfs::kErrAccessDenied, 1, dosfs::kInjectRead);
  EXPECT_EQ(CopyStream(*source, *parcel, log.get()), kResultFail);
  log->Close();
  EXPECT_EQ(ReadFile("copy.log"), "Error reading from Q:\\DOC.BIN\r\n");
}

TEST_F(FileHelpers, OpenFileOrReportWritesItsTextOnTheLogOrStaysSilent) {
  auto log = Stream::Open("Q:\\OPEN.LOG", "w");
  // The description becomes part of the message. Left empty, it gives the shorter "Cannot open
  // file:", and with flags of 0 nothing is logged at all.
  EXPECT_EQ(OpenFileOrReport("Q:\\NONE\\MSG", "r", "Mail Message", kReportOnStream, log.get()), nullptr);
  EXPECT_EQ(OpenFileOrReport("Q:\\NONE\\LIST", "r", "", kReportOnStream, log.get()), nullptr);
  EXPECT_EQ(OpenFileOrReport("Q:\\NONE\\QUIET", "r", "Quiet", 0, log.get()), nullptr);
  // The fatal flag ends the program instead of returning null, so the call runs inside ExitCodeOf,
  // which yields the exit code.
  EXPECT_EQ(ExitCodeOf([] { OpenFileOrReport("Q:\\NONE\\TMP", "w", "Temporary", kReportFatal, nullptr); }),
            kExitCommandLine);
  log->Close();
  EXPECT_EQ(ReadFile("open.log"),
            "Cannot open the Mail Message file: Q:\\NONE\\MSG\r\nCannot open file: Q:\\NONE\\LIST\r\n");
}

TEST(PathParts, DirectoryNameAndProgramBaseName) {
  // The directory keeps its closing backslash or colon, so directory and file name joined give the
  // path back.
  EXPECT_EQ(GetPathDirectory("C:\\MAIL\\SND\\1A2B"), "C:\\MAIL\\SND\\");
  EXPECT_EQ(GetPathFileName("C:\\MAIL\\SND\\1A2B"), "1A2B");
  EXPECT_EQ(GetPathDirectory("C:NAME.TXT"), "C:");
  EXPECT_EQ(GetPathFileName("NAME.TXT"), "NAME.TXT");
  // Folder and extension are dropped and the rest is put in lower case. Both kinds of slash
  // separate folders.
  EXPECT_EQ(GetProgramBaseName("C:\\BIN\\QLMAILRQ.EXE"), "qlmailrq");
  EXPECT_EQ(GetProgramBaseName("/usr/bin/qlmailin"), "qlmailin");
}

}  // namespace
}  // namespace ql::mailutil::testing
