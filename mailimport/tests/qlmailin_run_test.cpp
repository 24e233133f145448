// Whole runs of qlmailin on a mailbox: messages with header lines, directives and
// attachments become documents; refused messages import nothing and stay; a failure half-way
// takes back what was made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mailimport/tests/import_fixture.h"

namespace ql::mailimport::testing {
namespace {

// Two attachments on one Attachment line, a directive filling a line, one inside a line and one
// with an unknown name. The tests expect 07-Mar-95 to be stored as 19950307, 14-Feb-96 as 19960214
// and abc as ABC.
const std::string kReport =
    "From: joe@example.com\r\n"
    "Subject: Quarterly report\r\n"
    "Date: 07-Mar-95 09:12\r\n"
    "Attachment: figures.txt,  notes.txt\r\n"
    "\r\n"
    "Hello,\r\n"
    "%%custom03=14-Feb-96%%\r\n"
    "Total %%custom02=abc%% due\r\n"
    "%%colour=red%%\r\n";

// Joins both captured streams, so an expected message is found whichever of them it was written
// to.
std::string Log(const testsupport::ChildResult& run) { return run.output + run.error; }

class QlmailinRun : public ImportTest {
 protected:
  // Puts the message and both files named by its Attachment line in the mailbox; call it before
  // RunImport, since a missing attachment makes the whole message refused.
  void WriteReport() {
    WriteMessage("msg1", kReport);
    WriteAttachment("figures.txt", "figures 1 2 3\r\n");
    WriteAttachment("notes.txt", "notes\r\n");
  }
};

TEST_F(QlmailinRun, AMessageAndItsAttachmentsBecomeOneCompoundGroupOfIndexedDocuments) {
  WriteReport();
  const auto run = RunImport({"/type=memo", "/app=mail"});
  ASSERT_EQ(run.exitCode, 0) << Log(run);
  // An unknown directive name is only reported: the exit code stays 0 and the message is still
  // imported.
  EXPECT_NE(Log(run).find("colour is not a valid field name."), std::string::npos) << "passed over";

  const std::vector<DumpedRecord> profiles = Dump("PROFILES");
  ASSERT_EQ(profiles.size(), 3u) << Log(run);
  // The message document comes first, then the parts in the order of the Attachment line, so Part
  // 1 is figures.txt and Part 2 is notes.txt.
  const char* const names[] = {"Quarterly report", "Quarterly report - Part 1", "Quarterly report - Part 2"};
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    SCOPED_TRACE(i);
    DumpedRecord p = profiles[i];
    EXPECT_EQ(p[1], std::to_string(i + 1));
    EXPECT_EQ(p[9], names[i]);
    EXPECT_EQ(p[5], "MEMO");
    EXPECT_EQ(p[6], "MAIL");
    EXPECT_EQ(p[3], "JOE") << "the sender is the author";
    EXPECT_EQ(p[27], "JOE") << "and the creator";
    EXPECT_EQ(p[26], "19950307") << "the DATE line";
    EXPECT_EQ(p[10], "DEFLT") << "the creator's screen defaults";
    // The directives stand in the message body only, yet their values must reach the profiles of
    // both attachments as well, because this loop checks all three records.
    EXPECT_EQ(p[11], "ABC");
    EXPECT_EQ(p[12], "19960214");
    EXPECT_EQ(p[4], "PUBLIC");
    EXPECT_EQ(p[31], "I");
    EXPECT_EQ(p[40], "1") << "the message document's number is the group";
    EXPECT_EQ(p[7], "Q:\\DOCS\\");
    EXPECT_EQ(p[8], "0000000" + std::to_string(i + 1) + ".TXT");
    EXPECT_FALSE(p[34].empty()) << "queued for content indexing";
  }
  // Without /nh the stored file is the whole message, byte for byte, with its header lines and
  // directives still in it.
  EXPECT_EQ(ReadFile("docs/00000001.txt"), kReport);
  EXPECT_EQ(ReadFile("docs/00000002.txt"), "figures 1 2 3\r\n");
  EXPECT_EQ(ReadFile("docs/00000003.txt"), "notes\r\n");
  EXPECT_EQ(Dump("REQUESTS").size(), 3u);
  // The parts repeat the subject in their names, so the word leads to all three documents and not
  // only to the message.
  EXPECT_EQ(DocumentsWithWord("QUARTERLY%2"), (std::vector<std::uint32_t>{1, 2, 3}));
  // A complete import empties the mailbox of the message and of both files it named.
  EXPECT_FALSE(MessageExists("msg1"));
  EXPECT_FALSE(AttachmentExists("figures.txt"));
  EXPECT_FALSE(AttachmentExists("notes.txt"));
}

TEST_F(QlmailinRun, BodyOnlyCopiesTheBodyWithoutItsDirectivesAndKeepsLongLinesWhole) {
  // A line far longer than ordinary mail text shows whether the copy adds a line break or drops
  // characters when it handles long lines.
  const std::string longLine(700, 'x');
  WriteMessage("msg1",
               "From: joe@example.com\r\nSubject: First subject\r\n\r\n"
               "Hello,\r\n%%status=A%%\r\nTotal %%name=Quarterly report%% due\r\n" +
                   longLine + "\r\nBye\r\n");
  const auto run = RunImport({"/type=memo", "/app=mail", "/nh"});
  ASSERT_EQ(run.exitCode, 0) << Log(run);
  const std::vector<DumpedRecord> profiles = Dump("PROFILES");
  ASSERT_EQ(profiles.size(), 1u) << Log(run);
  DumpedRecord p = profiles[0];
  // The name directive in the body wins over the Subject line, which says First subject.
  EXPECT_EQ(p[9], "Quarterly report");
  EXPECT_EQ(p[31], "A");
  // Header lines and the blank line after them are gone. The line that held only the status
  // directive stays as an empty line, and cutting the name directive out of its line leaves the
  // two blanks around it: "Total  due".
  EXPECT_EQ(ReadFile("docs/00000001.txt"), "Hello,\r\n\r\nTotal  due\r\n" + longLine + "\r\nBye\r\n");
  EXPECT_FALSE(std::filesystem::exists(HostPath("mailin.tmp"))) << "the copy goes after the import";
  EXPECT_TRUE(Dump("REQUESTS").empty()) << "an archived document's text is not indexed";
}

TEST_F(QlmailinRun, ARefusedMessageImportsNothingStaysAndTheLogSaysWhy) {
  WriteAttachment("present.txt", "here\r\n");
  // The header has no closing blank line, so a case can add another Attachment line before it ends
  // the header itself.
  const std::string header = "From: joe@example.com\r\nSubject: S\r\nAttachment: present.txt\r\n";
  // Each case spoils one thing, so its reason can only come from that fault. The attachment
  // ..\QLIN\m1 points out of the attachment folder at message m1, which does exist, so that
  // refusal cannot be put down to a missing file.
  struct Case {
    std::string message;
    std::string reason;
  } cases[] = {
      {header + "\r\n%%InUse=Y%%\r\n", "InUse is not a valid field for this utility."},
      {header + "\r\n%%DocNum=7%%\r\n", "DocNum is not a valid field for this utility."},
      {header + "\r\n%%type=NOSUCH%%\r\n", "Document Type (NOSUCH) is not valid."},
      {header + "\r\n%%author=nobody%%\r\n", "User code (NOBODY) is not valid."},
      {header + "\r\n%%status=E%%\r\n", "Status (E) is not valid."},
      {header + "\r\n%%datecreated=31/13/95%%\r\n", "Invalid Date Format.  [31/13/95]"},
      {header + "Attachment: gone.txt\r\n\r\nbody\r\n", "Attachment file Q:\\XPB\\mail\\users\\INBOX\\iparcel\\gone.txt not found."},
      {header + "Attachment: ..\\QLIN\\m1\r\n\r\nbody\r\n", "Attachment ..\\QLIN\\m1 refused"},
      {"From: stranger@example.com\r\n\r\nbody\r\n", "The sender stranger@example.com is not a user of this dataset"},
      {"Subject: no sender\r\n\r\nbody\r\n", "names no sender (FROM) and no /user was given."},
  };
  // The index makes the file name, m0 to m9, and the loop after the run uses the same names to
  // find each message again.
  for (std::size_t i = 0; i < std::size(cases); ++i) WriteMessage("m" + std::to_string(i), cases[i].message);

  // One run takes all ten messages, which also shows that a refusal does not stop the ones after
  // it.
  const auto run = RunImport({"/type=memo", "/app=mail"});
  // Refused messages do not count as a failed run: the exit code is still 0.
  EXPECT_EQ(run.exitCode, 0) << Log(run);
  EXPECT_TRUE(Dump("PROFILES").empty()) << Log(run);
  EXPECT_TRUE(Dump("REQUESTS").empty());
  EXPECT_TRUE(DocumentFiles().empty());
  // Eight of the messages name this good file. None of their refusals may delete it, even where
  // the fault lies in a second attachment.
  EXPECT_TRUE(AttachmentExists("present.txt"));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].reason);
    const std::string name = "m" + std::to_string(i);
    EXPECT_TRUE(MessageExists(name));
    EXPECT_NE(Log(run).find(cases[i].reason), std::string::npos) << Log(run);
    // Besides its own reason, each refused message gets a general line with its full path.
    EXPECT_NE(Log(run).find("Unable to import file Q:\\XPB\\mail\\users\\INBOX\\QLIN\\" + name + "."), std::string::npos);
  }
}

TEST_F(QlmailinRun, AFailureAfterDocumentsWereMadeTakesThemBackAndALaterRunImportsTheMessage) {
  WriteReport();
  // The second part's file would overwrite what lies there: its insert fails after the
  // message document and the first part were made.
  WriteFile("docs/00000003.txt", "another document's file\r\n");
  const auto failed = RunImport({"/type=memo", "/app=mail"});
  EXPECT_EQ(failed.exitCode, 0) << Log(failed);
  // The message would be document 1, figures.txt 2 and notes.txt 3, so the clash comes at
  // 00000003.TXT, when two documents are already complete.
  EXPECT_NE(Log(failed).find("Error: File (Q:\\DOCS\\00000003.TXT) already exists in new location."),
            std::string::npos)
      << Log(failed);
  EXPECT_NE(Log(failed).find("Error inserting attachment file Q:\\XPB\\mail\\users\\INBOX\\iparcel\\notes.txt"),
            std::string::npos);
  EXPECT_TRUE(Dump("PROFILES").empty());
  EXPECT_TRUE(Dump("REQUESTS").empty());
  // Taking back has to reach the word index too, or a search would lead to documents that have no
  // profile.
  EXPECT_TRUE(DocumentsWithWord("QUARTERLY%2").empty());
  // The files of documents 1 and 2 are gone, while the file that was there before the run keeps
  // its place and, as checked next, its content.
  EXPECT_EQ(DocumentFiles(), std::vector<std::string>{"00000003.txt"});
  EXPECT_EQ(ReadFile("docs/00000003.txt"), "another document's file\r\n");
  // Message and attachments must all survive the failure, because the second run below imports
  // from the same mailbox.
  EXPECT_TRUE(MessageExists("msg1"));
  EXPECT_TRUE(AttachmentExists("figures.txt"));
  EXPECT_TRUE(AttachmentExists("notes.txt"));

  std::filesystem::remove(HostPath("docs/00000003.txt"));
  const auto again = RunImport({"/type=memo", "/app=mail"});
  EXPECT_EQ(again.exitCode, 0) << Log(again);
  const std::vector<DumpedRecord> profiles = Dump("PROFILES");
  ASSERT_EQ(profiles.size(), 3u) << Log(again);
  // The group is compared with the first profile's own number instead of a fixed 1, so the test
  // holds whether or not the numbers of the documents taken back are given out again.
  for (DumpedRecord p : profiles) EXPECT_EQ(p[40], profiles[0].at(1));
  EXPECT_FALSE(MessageExists("msg1"));
}

// The same clash at document 3 as in the test before, but with status A. Removing the profiles is
// then not enough to remove the files of documents 1 and 2, so a leftover would show up in the
// store.
TEST_F(QlmailinRun, ATakenBackArchivedMessageLeavesNoFileInTheStore) {
  // The delete of a profile takes only an internal document's file with it.
  WriteMessage("msg1", "From: joe@example.com\r\nSubject: S\r\nAttachment: figures.txt, notes.txt\r\n\r\n"
                       "%%status=A%%\r\n");
  WriteAttachment("figures.txt", "figures\r\n");
  WriteAttachment("notes.txt", "notes\r\n");
  WriteFile("docs/00000003.txt", "another document's file\r\n");
  const auto failed = RunImport({"/type=memo", "/app=mail"});
  EXPECT_EQ(failed.exitCode, 0) << Log(failed);
  EXPECT_TRUE(Dump("PROFILES").empty()) << Log(failed);
  EXPECT_EQ(DocumentFiles(), std::vector<std::string>{"00000003.txt"}) << Log(failed);
  EXPECT_EQ(ReadFile("docs/00000003.txt"), "another document's file\r\n");
  EXPECT_TRUE(MessageExists("msg1"));
}

TEST_F(QlmailinRun, NoDelKeepsTheFilesForAnotherRunAndNaDeletesAttachmentsWithoutImportingThem) {
  WriteReport();
  // Nothing marks a kept message as already imported: each round adds three more documents, giving
  // 3 and then 6.
  for (int round = 1; round <= 2; ++round) {
    const auto kept = RunImport({"/type=memo", "/app=mail", "/nodel"});
    EXPECT_EQ(kept.exitCode, 0) << Log(kept);
    EXPECT_EQ(Dump("PROFILES").size(), 3u * static_cast<std::size_t>(round));
    EXPECT_TRUE(MessageExists("msg1"));
    EXPECT_TRUE(AttachmentExists("figures.txt"));
  }
  const auto skipped = RunImport({"/type=memo", "/app=mail", "/na"});
  EXPECT_EQ(skipped.exitCode, 0) << Log(skipped);
  // The six documents of the two rounds plus the message alone; /na makes no documents of the
  // attachments but still deletes their files.
  EXPECT_EQ(Dump("PROFILES").size(), 7u);
  EXPECT_FALSE(MessageExists("msg1"));
  EXPECT_FALSE(AttachmentExists("figures.txt"));
  EXPECT_FALSE(AttachmentExists("notes.txt"));
}

TEST_F(QlmailinRun, TheUserSwitchGivesTheScreenDefaultsAndTheSenderStaysCreatorAndAuthor) {
  WriteMessage("m1", "Subject: Without a sender\r\n\r\nbody\r\n");
  // The folded Subject line and the second Date line are there to be left out of the name and the
  // date checked below.
  WriteMessage("m2", "From: joe@example.com\r\nSubject: From Joe\r\n  (folded)\r\nDate: 1-Apr-96\r\nDate: 2-Apr-96\r\n\r\nbody\r\n");
  const auto run = RunImport({"/type=note", "/user=ann", "/sec=STAFF JOE-V"});
  ASSERT_EQ(run.exitCode, 0) << Log(run);
  // A missing screen definition is logged but does not end the run; the profiles just get no
  // defaults from it.
  EXPECT_NE(Log(run).find("Could not find the screen definition NOSCREEN."), std::string::npos) << Log(run);
  std::vector<DumpedRecord> profiles = Dump("PROFILES");
  ASSERT_EQ(profiles.size(), 2u) << Log(run);
  // The message without a From line falls back on the /user code as creator, but its author stays
  // empty.
  EXPECT_EQ(profiles[0][27], "ANN");
  EXPECT_EQ(profiles[0][3], "");
  EXPECT_EQ(profiles[1][27], "JOE");
  EXPECT_EQ(profiles[1][3], "JOE");
  EXPECT_EQ(profiles[1][9], "From Joe") << "only the first SUBJECT line names the document";
  EXPECT_EQ(profiles[1][26], "19960401") << "and only the first DATE line dates it";
  for (DumpedRecord& p : profiles) {
    EXPECT_EQ(p[10], "") << "ANN's screen gives no defaults";
    EXPECT_EQ(p[4], "STAFF JOE-V");
    EXPECT_EQ(p[5], "NOTE");
  }
  EXPECT_TRUE(Dump("REQUESTS").empty()) << "NOTE is not an indexed type";
}

TEST_F(QlmailinRun, InvalidCodesAndAMissingTemporaryDirectoryEndTheRunWithTheirExitCodes) {
  WriteReport();
  // Invalid codes end the run with 10, a missing required switch with 1 and a temporary file that
  // cannot be opened with 2. STAFF is accepted on its own in the test above; with -V behind it,
  // only a user code will do.
  struct Case {
    std::vector<std::string> switches;
    int exitCode;
    std::string message;
  } cases[] = {
      {{"/type=nosuch"}, 10, "Document Type (NOSUCH) is not valid."},
      {{"/type=memo", "/app=nosuch"}, 10, "Application code (NOSUCH) is not valid."},
      {{"/type=memo", "/sec=NOBODY"}, 10, "Code (NOBODY) in security field is not a valid user code or security group."},
      {{"/type=memo", "/sec=STAFF-V"}, 10, "Code (STAFF) in security field is not a valid user code."},
      {{"/app=mail"}, 1, "The /TYPE switch is required but was not given."},
      {{"/type=memo", "/nh", "/tdir=Q:\\NODIR"}, 2, "Cannot open the Temporary File file: Q:\\NODIR\\mailin.tmp"},
  };
  // All six runs share the one mailbox written at the top, so the checks after the loop show that
  // none of them imported or deleted the message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto run = RunImport(c.switches);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(Log(run).find(c.message), std::string::npos) << Log(run);
  }
  EXPECT_TRUE(Dump("PROFILES").empty());
  EXPECT_TRUE(MessageExists("msg1"));
}

}  // namespace
}  // namespace ql::mailimport::testing
