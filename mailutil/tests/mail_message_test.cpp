// The mailbox walk, the message reader and the attachment lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailutil/mail_message.h"
#include "mailutil/mailbox.h"
#include "mailutil/result_codes.h"
#include "mailutil/stream.h"
#include "mailutil/tests/mailutil_fixture.h"
#include "platform/dosfs/dosfs.h"

namespace ql::mailutil::testing {
namespace {

using Mail = MailutilTest;

// "KEY=value" for header lines, "|value" for body lines, "+" after a cut line.
std::vector<std::string> LinesOf(Stream& message) {
  // Returning 0 for each line lets the reader go on to the end of the message. Key and value are
  // copied into strings of the test's own, so the list does not depend on the MailLine after the
  // callback.
  std::vector<std::string> lines;
  ReadMailMessage(message, [&](const MailLine& line) {
    std::string shown = line.header ? std::string(line.key) + "=" + std::string(line.value) : "|" + std::string(line.value);
    lines.push_back(shown + (line.cut ? "+" : ""));
    return 0;
  });
  return lines;
}

TEST_F(Mail, MessageSplitsIntoHeaderKeysAndBodyLines) {
  // Each line shows one rule: the digit before "To" is dropped, keys are put in capitals and lose
  // the blanks before the colon, an indented line repeats the key above it, and a line without a
  // colon is a key with an empty value. The first empty line ends the header and is not reported,
  // while the later one is a body line. CR LF and a bare LF both end a line.
  WriteFile("msg",
            "From:   joe@sales.abc\r\n"
            "2To: requests@dms\r\n"
            "subject  : Quarterly\r\n"
            "   report, part 2\n"
            "X-Odd\r\n"
            "\r\n"
            "SEARCH budget\r\n"
            "\r\n"
            "From: not a header\n");
  auto message = Stream::Open("Q:\\MSG", "r");
  const std::vector<std::string> expected{
      "FROM=joe@sales.abc", "TO=requests@dms", "SUBJECT=Quarterly", "SUBJECT=report, part 2", "X-ODD=",
      "|SEARCH budget",     "|",               "|From: not a header"};
  EXPECT_EQ(LinesOf(*message), expected);
  EXPECT_EQ(LinesOf(*message), expected) << "a second reading starts from the top again";
  int seen = 0;
  // The first non-zero value from the callback becomes the reader's result, here the 7 given for
  // the second line.
  EXPECT_EQ(ReadMailMessage(*message, [&](const MailLine&) { return ++seen == 2 ? 7 : 0; }), 7);

  // An empty first line means an empty header, so even a line that looks like a key is body text.
  WriteFile("nohead", "\r\nFrom: body\r\n");
  auto bodyOnly = Stream::Open("Q:\\NOHEAD", "r");
  EXPECT_EQ(LinesOf(*bodyOnly), (std::vector<std::string>{"|From: body"}));
}

TEST_F(Mail, LongLinesArriveIn511CharacterPiecesAndAHeaderPieceKeepsItsKey) {
  // "Subject: " has 9 characters and 502 follow, so the first read of 511 is full exactly where
  // "From:" starts. The 600 body characters further down arrive as 511 and 89.
  const std::string subject = "Subject: " + std::string(502, 's');  // 511 characters
  WriteFile("long", subject + "From: boss@dms\r\n" + std::string(511, 'b') + "\r\n\r\n" +
                        std::string(600, 'x') + "\r\n");
  auto message = Stream::Open("Q:\\LONG", "r");
  const std::vector<std::string> lines = LinesOf(*message);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "SUBJECT=" + std::string(502, 's') + "+");
  EXPECT_EQ(lines[1], "SUBJECT=From: boss@dms") << "the rest of a header line never poses as a header";
  // 511 characters take their line end with them (no empty line ends the header); a key
  // without a colon is the whole line, cut to 80.
  EXPECT_EQ(lines[2], std::string(80, 'B') + "=");
  EXPECT_EQ(lines[3], "|" + std::string(511, 'x') + "+");
  EXPECT_EQ(lines[4], "|" + std::string(89, 'x'));
}

TEST_F(Mail, AttachmentsComeFromTheFirstGroupOfAttachmentLinesInsideIparcel) {
  // Empty entries between commas are passed over, and blanks go from the front of a name but not
  // from its end, as "c.doc " shows. The Subject line closes the group, so late.doc is not
  // visited. Names that would lead out of the folder are still handed to the callback, with an
  // empty path, which lets the caller report them.
  WriteFile("xpb/mail/users/joe/app/m1",
            "From: joe\r\n"
            "Attachment: a.doc, b.doc,,\r\n"
            "ATTACHMENT:c.doc ,..\\..\\secret, C:\\AUTOEXEC.BAT, my d5.txt\r\n"
            "Subject: s\r\n"
            "Attachment: late.doc\r\n"
            "\r\nbody\r\n");
  WriteFile("xpb/mail/users/joe/app/m2", "From: joe\r\n\r\nAttachment: in the body\r\n");
  // The folder comes from the message's own path: M1 and APP are taken off and iparcel is put in
  // their place.
  const std::string folder = "Q:\\XPB\\MAIL\\USERS\\JOE\\";
  auto message = Stream::Open(folder + "APP\\M1", "r");
  std::vector<std::pair<std::string, std::string>> files;
  const auto collect = [&](const AttachmentFile& file) {
    files.emplace_back(file.name, file.path);
    return 0;
  };
  EXPECT_EQ(ForEachAttachment(*message, folder + "APP\\M1", collect), kResultOk);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"a.doc", folder + "iparcel\\a.doc"},
      {"b.doc", folder + "iparcel\\b.doc"},
      {"c.doc ", folder + "iparcel\\c.doc "},
      {"..\\..\\secret", ""},
      {"C:\\AUTOEXEC.BAT", ""},
      // A copy command would take "d5.txt" as a path of its own.
      {"my d5.txt", ""}};
  EXPECT_EQ(files, expected);
  EXPECT_EQ(ForEachAttachment(*message, folder + "APP\\M1", [](const AttachmentFile&) { return 200; }), 200);
  auto plain = Stream::Open(folder + "APP\\M2", "r");
  EXPECT_EQ(ForEachAttachment(*plain, folder + "APP\\M2", collect), kResultNothingFound);
}

TEST_F(Mail, MailboxWalkVisitsMessageFilesSortedAndFindsNothingInAMissingFolder) {
  // Of these four only a1 and b2 count as messages: c3.txt has an extension and x lies in a
  // subfolder. They are made out of order so that the sorting shows.
  for (const char* name : {"b2", "a1", "c3.txt", "sub/x"}) WriteFile(std::string("xpb/mail/users/joe/app/") + name, "");
  const XpbFolders folders = XpbFoldersOf("Q:\\XPB", "JOE", "APP");
  EXPECT_EQ(folders.mail, "Q:\\XPB\\mail");
  std::vector<std::string> visited;
  const auto visit = [&](const std::string& path) {
    visited.push_back(path);
    // The visitor returns how many paths it has seen. The 1 for the first path does not stop the
    // walk, unlike a non-zero value in the message reader, and the 2 for the last path is the
    // result.
    return static_cast<int>(visited.size());
  };
  EXPECT_EQ(ScanMailbox(folders, false, visit), 2);
  EXPECT_EQ(visited, (std::vector<std::string>{"Q:\\XPB\\mail\\users\\JOE\\APP\\a1", "Q:\\XPB\\mail\\users\\JOE\\APP\\b2"}));
  visited.clear();
  // With directories only, the same folder yields just "sub". The pattern "*.*" matches it
  // although the name has no dot, as DOS patterns do.
  EXPECT_EQ(ScanDirectory("Q:\\XPB\\MAIL\\USERS\\JOE\\APP\\", "*.*", kScanDirectoriesOnly, visit), 1);
  EXPECT_EQ(visited, (std::vector<std::string>{"Q:\\XPB\\MAIL\\USERS\\JOE\\APP\\sub"}));
  EXPECT_EQ(ScanMailbox(XpbFoldersOf("Q:\\XPB", "MARY", "APP"), false, visit), kResultNothingFound);
}

}  // namespace
}  // namespace ql::mailutil::testing
