// Text-mode streams and OEM names on a UTF-8 disk.
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/tests/temp_drive.h"
#include "platform/dosfs/text_stream.h"

namespace ql::dosfs {
namespace {

using testing::TempDrive;

// Checks both directions of the CR LF translation, with text longer than the 512-byte buffer so
// that Write has to flush in the middle of a call.
TEST(TextStreams, WriteCrLfAndDropCrOnRead) {
  TempDrive drive;
  {
    TextStream out;
    ASSERT_TRUE(out.Open("REPLY.TXT", TextStream::Mode::kWrite));
    // The 17 bytes already buffered plus 495 of these reach 512 and go to disk; the other 505 and
    // the CR LF wait for Close.
    std::string longLine(1000, 'x');
    EXPECT_TRUE(out.Write("SMF-71\nFrom: A\n"));
    EXPECT_TRUE(out.Write(longLine + "\n"));
    EXPECT_TRUE(out.Close());
  }
  EXPECT_EQ(drive.ReadHostFile("reply.txt"), "SMF-71\r\nFrom: A\r\n" + std::string(1000, 'x') + "\r\n");
  {
    TextStream more;
    ASSERT_TRUE(more.Open("REPLY.TXT", TextStream::Mode::kAppend));
    EXPECT_TRUE(more.PutChar('\n'));
  }  // the destructor writes the rest
  // The CR in the second line has no LF after it and is still dropped, which joins "two" and
  // "three". The last line has no LF but must be returned.
  drive.WriteHostFile("in.txt", "one\r\ntwo\rthree\nlast");
  TextStream in;
  ASSERT_TRUE(in.Open("IN.TXT", TextStream::Mode::kRead));
  std::string line;
  std::vector<std::string> lines;
  while (in.ReadLine(line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "twothree", "last"}));
  EXPECT_TRUE(in.AtEnd());
  EXPECT_FALSE(in.Failed());
  // 17 skips the first two lines with their CR LF pairs (8 + 9 bytes). The second CR LF at the end
  // is the appended one.
  EXPECT_EQ(drive.ReadHostFile("reply.txt").substr(17), std::string(1000, 'x') + "\r\n\r\n");
}

TEST(TextStreams, CreateNewRefusesAnExistingNameAndRewindReadsAgain) {
  TempDrive drive;
  drive.WriteHostFile("taken", "old\n");
  TextStream out;
  // The refusal comes from the exclusive create flag, and the same stream object can be opened
  // again afterwards.
  EXPECT_FALSE(out.Open("TAKEN", TextStream::Mode::kCreateNew));
  EXPECT_EQ(LastError(), kErrFileExists);
  EXPECT_EQ(drive.ReadHostFile("taken"), "old\n") << "the existing file is not cut";
  ASSERT_TRUE(out.Open("FRESH", TextStream::Mode::kCreateNew));
  EXPECT_TRUE(out.Write("a\nb\n"));
  EXPECT_TRUE(out.Close());
  TextStream in;
  ASSERT_TRUE(in.Open("FRESH", TextStream::Mode::kRead));
  std::string line;
  while (in.ReadLine(line)) {
  }
  // The loop has run the stream to its end, so this also shows that Rewind clears the end mark and
  // the old buffer.
  ASSERT_TRUE(in.Rewind());
  ASSERT_TRUE(in.ReadLine(line));
  EXPECT_EQ(line, "a");
}

TEST(TextStreams, ReadOverALockedRegionFails) {
  TempDrive drive;
  drive.WriteHostFile("locked.txt", "abc\n");
  int holder = Open("LOCKED.TXT", kReadWrite, Share::kDenyNone);
  // The lock covers all 4 bytes of the file and belongs to another handle than the stream's.
  // Opening still succeeds, since the lock check is made by Read.
  ASSERT_TRUE(LockRegion(holder, 0, 4));
  TextStream in;
  ASSERT_TRUE(in.Open("LOCKED.TXT", TextStream::Mode::kRead));
  // -1 alone could also mean the end of the file; Failed() tells the two apart.
  EXPECT_EQ(in.GetChar(), -1);
  EXPECT_TRUE(in.Failed());
  EXPECT_EQ(LastError(), kErrAccessDenied);
  Close(holder);
}

TEST(CodePages, OemNamesBecomeUtf8OnDiskAndCaseFoldsAccents) {
  TempDrive drive;
  setenv("QL_CODEPAGE", "850", 1);
  // TempDrive loaded the environment before the code page was set, so it has to be loaded again.
  ReloadEnvironment();
  SetCurrentDrive(3);
  EXPECT_EQ(GlobalCodePage(), 850);
  // 0x82 is e acute and 0x90 its capital in code pages 437 and 850.
  int h = Open("CAF\x90.TXT", kReadWrite | kCreate, Share::kDenyNone);
  ASSERT_GE(h, 0);
  Close(h);
  EXPECT_TRUE(std::filesystem::exists(drive.root() / "caf\xC3\xA9.txt")) << "lower case, UTF-8";
  EXPECT_EQ(TrueName("caf\x82.txt").value_or("?"), "C:\\caf\x82.txt");
  // The same byte is the cent sign in 437, so this fails if the default page is still in use.
  EXPECT_EQ(OemToUtf8("\x9B"), "\xC3\xB8");  // o slash in 850
  EXPECT_FALSE(Utf8ToOem("\xE2\x82\xAC"));   // no euro sign in 850
  drive.WriteHostFile("\xE2\x82\xAC.txt", "");
  FindData data;
  ASSERT_TRUE(FindFirst("*.TXT", 0, data));
  EXPECT_EQ(data.name, "caf\x82.txt");
  EXPECT_FALSE(FindNext(data)) << "a name without OEM form is not seen";
  setenv("QL_CODEPAGE", "1252", 1);
  ReloadEnvironment();
  EXPECT_EQ(GlobalCodePage(), 437) << "only the DOS code pages";
}

}  // namespace
}  // namespace ql::dosfs
