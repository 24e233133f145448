// Whole runs of qlmailrq on a mailbox: the replies of SEARCH, VIEW, CHECK-OUT and CHECK-IN
// with their attachments, scopes over several datasets, refused messages, what is deleted
// afterwards, and the exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mailutil/tests/request_fixture.h"
#include "tools/testsupport/scratch_files.h"

namespace ql::mailutil::testing {
namespace {

namespace fs = std::filesystem;

// The header of a message from BOB, with an ATTACHMENT line when attachments are named.
std::vector<std::string> FromBob(const std::string& subject, const std::string& attachments = "") {
  // The order of these lines matters to tests that push a further Attachment line at the end: it
  // then directly follows the first one and belongs to the same group.
  std::vector<std::string> header{"From: bob@dms.example", "To: requests@dms", "Subject: " + subject};
  if (!attachments.empty()) header.push_back("Attachment: " + attachments);
  return header;
}

// A reply file's name and its first four lines, answering BOB.
std::string ReplyHead(const std::string& name, const std::string& subject) {
  // Replies() puts the file's name on a line before its contents, so one comparison covers both.
  // Sender and receiver are those of FromBob, exchanged.
  return name + "\nSMF-71\nFrom: requests@dms\nTo: bob@dms.example\nSubject: " + subject + " - Reply\n";
}

const std::string kListHeader = "Doc #     Created       Author    Type      App       Custom 1    Custom 2    \n";

// The two lines of a document in the list, as the sample documents fill them.
std::string ListEntry(unsigned number, const std::string& author, const std::string& name) {
  // The number takes 8 columns and 16 blanks follow, which puts the author at column 24, below
  // "Author" in kListHeader. The created, type, application and custom columns stay empty for the
  // sample documents. A very long name would be cut by the buffer and no longer match the reply.
  char line[128];
  std::snprintf(line, sizeof line, "%8u                %-8s  %-8s  %-8s  %-10s  %s\n    %s\n", number, author.c_str(),
                "", "", "", "", name.c_str());
  return line;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class QlmailrqRun : public RequestTest {
 protected:
  // The base fixture must be set up first, because the documents go into the dataset it makes. Two
  // titles contain "Budget", so a search for that word has to find 5 and 6 and leave out 7. The
  // 31=A makes document 7 an archived one: VIEW still sends it, CHECK-OUT refuses it.
  void SetUp() override {
    RequestTest::SetUp();
    AddDocument("DATA", 5, {"3=ANN", "9=Budget memo"}, "memo text\r\n");
    AddDocument("DATA", 6, {"3=ANN", "9=Budget plan"}, "plan text\r\n");
    AddDocument("DATA", 7, {"3=ANN", "9=Travel notes", "31=A"}, "notes\r\n");
  }
};

TEST_F(QlmailrqRun, SearchAndViewAreAnsweredWithTheListAndTheFilesAndTheMessagesGo) {
  PutMessage("m1", FromBob("Budget"), {"SEARCH (budget)"});
  PutMessage("m2", FromBob("Files"), {"VIEW 5", "6 7"});
  // A file of the next name already there is stepped over.
  WriteFile("mail/parcel/3b9aca03", "someone else's");
  const auto run = RunRequests();
  ASSERT_EQ(run.exitCode, 0) << run.output << run.error;

  const std::vector<std::string> replies = Replies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], ReplyHead("3b9aca01", "Budget") +
                            "\nBased on your search for \"(budget)\",\nI have located the following document(s):\n"
                            "\nDataset: DATA1\n\n" +
                            kListHeader + ListEntry(5, "ANN", "Budget memo") + ListEntry(6, "ANN", "Budget plan"));
  // The two body lines "VIEW 5" and "6 7" are quoted as one argument, "5 6 7". Attachment holds
  // the parcel names and Attachment-name the documents' own file names, in the same order, so that
  // the first of one belongs to the first of the other.
  EXPECT_EQ(replies[1], ReplyHead("3b9aca02", "Files") +
                            "Attachment: 3b9aca04,\n        3b9aca05,\n        3b9aca06\n"
                            "Attachment-name: D5.TXT,\n        D6.TXT,\n        D7.TXT"
                            "\n\nBased on your request to VIEW \"5 6 7\",\nI have located the following document(s):\n"
                            "\nDataset: DATA1\n\n" +
                            kListHeader + ListEntry(5, "ANN", "Budget memo") + ListEntry(6, "ANN", "Budget plan") +
                            ListEntry(7, "ANN", "Travel notes"));
  EXPECT_EQ(testsupport::ReadWholeFile(MailPath("parcel/3b9aca04")), "memo text\r\n");
  EXPECT_EQ(testsupport::ReadWholeFile(MailPath("parcel/3b9aca05")), "plan text\r\n");
  // Stepping over a name must leave the file that holds it unchanged.
  EXPECT_EQ(testsupport::ReadWholeFile(MailPath("parcel/3b9aca03")), "someone else's");
  EXPECT_FALSE(fs::exists(MailPath("users/req/app/m1")));
  EXPECT_FALSE(fs::exists(MailPath("users/req/app/m2")));
  // Views are recorded for the sender, one a document.
  const std::string activity = Dump("ACTIVITY");
  // The 279 value is the run's clock again, the number from which the reply names are counted.
  EXPECT_TRUE(Contains(activity, "278=5\t279=1000000000\t280=BOB\t281=Location connected (view)\t282=1")) << activity;
  EXPECT_TRUE(Contains(activity, "278=7\t279=1000000000\t280=BOB\t281=Location connected (view)")) << activity;
}

TEST_F(QlmailrqRun, ScopeSentenceListFilesAndDocumentsThatCannotBeSent) {
  // The scope word DATA1 is looked up in DATASETS, so the home dataset needs an entry for itself
  // here.
  AddWithTool("DATA", "DATASETS", {"264=FIL", "265=DATA1", "266=Home", "267=Q:\\DATA"});
  // The attachment named in the SEARCH is read as a list with one document a line, and "doc 6"
  // shows that words before the number do no harm. The reply keeps the order of the list: 6, then
  // the error for the blank line as document 0, then 5.
  PutAttachment("LIST.TXT", "doc 6\r\n\r\n5\r\n");
  PutMessage("m1", FromBob("S", "LIST.TXT"), {"SCOPE DATA1", "SEARCH LIST.TXT"});
  // With empty contents the document has a profile but no file that can be opened. It is therefore
  // listed in the reply, followed by the errors.
  AddDocument("DATA", 8, {"3=ANN", "9=Lost file"}, "");
  PutMessage("m2", FromBob("Budget"), {"VIEW 8"});
  const auto run = RunRequests();
  ASSERT_EQ(run.exitCode, 0) << run.output << run.error;
  const std::vector<std::string> replies = Replies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_TRUE(Contains(replies[0], "Based on your search for \"LIST.TXT\" using search scope \"DATA1\",\n"))
      << replies[0];
  // The blank line of the list names no document.
  EXPECT_TRUE(Contains(replies[0], ListEntry(6, "ANN", "Budget plan") + "Error reading profile for document 0.\n"
                                                                        "  Error: (-1, -101) ") &&
              Contains(replies[0], ListEntry(5, "ANN", "Budget memo")))
      << replies[0];
  EXPECT_FALSE(fs::exists(HostPath("mail/users/req/iparcel/list.txt")));

  // When no document could be attached, the reply has no attachment lines at all, rather than
  // empty ones.
  EXPECT_FALSE(Contains(replies[1], "Attachment")) << replies[1];
  EXPECT_TRUE(Contains(replies[1], ListEntry(8, "ANN", "Lost file") +
                                       "Error opening document.\n"
                                       "  Error getting document.  Document 8 not attached.\n"))
      << replies[1];
}

TEST_F(QlmailrqRun, MessagesWithoutACommandOrFromAStrangerAreAnsweredAndKeepTheirAttachments) {
  PutAttachment("a.doc", "draft");
  // Without its hyphen CHECKIN is not a command, so the whole line is quoted back as text that
  // could not be interpreted.
  PutMessage("m1", FromBob("Oops", "a.doc"), {"CHECKIN 5"});
  PutMessage("m2", {"From: eve@outside.example", "To: requests@dms", "Subject: Hi"}, {"CHECK-OUT 5"});
  const auto run = RunRequests();
  // A refused request is an answered one: the run still ends with 0.
  ASSERT_EQ(run.exitCode, 0) << run.output << run.error;
  const std::vector<std::string> replies = Replies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_TRUE(replies[0].ends_with("Subject: Oops - Reply\n\n\nERROR:  Unable to interpret command. \"CHECKIN 5\"\n"))
      << replies[0];
  EXPECT_TRUE(replies[1].ends_with("\n\nERROR:  The sender eve@outside.example is not a user of this dataset.\n"))
      << replies[1];
  // The run's log is on the console's status display.
  EXPECT_TRUE(Contains(run.error, "The sender eve@outside.example is not a user of this dataset (user code EVE).\n"))
      << run.error;
  // The message is deleted once it has been answered, but the attachment was not used for anything
  // and so stays in the folder.
  EXPECT_TRUE(fs::exists(MailPath("users/req/iparcel/a.doc")));
  EXPECT_FALSE(fs::exists(MailPath("users/req/app/m1")));
  // Document 5 is still marked 30=N and has no 29 field, so neither Bob's misspelt command nor
  // Eve's CHECK-OUT has touched it.
  EXPECT_TRUE(Contains(Dump("PROFILES"), "1=5\t3=ANN\t4=PUBLIC\t7=Q:\\DOCS\\\t8=D5.TXT\t9=Budget memo\t30=N"));
}

TEST_F(QlmailrqRun, NodelKeepsMessagesAndAttachmentsSoTheNextRunAnswersAgain) {
  PutAttachment("LIST.TXT", "5\r\n");
  PutMessage("m1", FromBob("S", "LIST.TXT"), {"SEARCH LIST.TXT"});
  // The switch works in either case. The second run can only give the same answer if both the
  // message and the list file it refers to are still there.
  ASSERT_EQ(RunRequests({"/nodel"}).exitCode, 0);
  ASSERT_EQ(RunRequests({"/NODEL"}).exitCode, 0);
  EXPECT_TRUE(fs::exists(MailPath("users/req/app/m1")));
  EXPECT_TRUE(fs::exists(MailPath("users/req/iparcel/LIST.TXT")));
  const std::vector<std::string> replies = Replies();
  ASSERT_EQ(replies.size(), 2u);
  // Each run starts its names from the clock again and steps over the first run's reply.
  EXPECT_EQ(replies[0].substr(0, 9), "3b9aca01\n");
  EXPECT_EQ(replies[1].substr(0, 9), "3b9aca02\n");
}

TEST_F(QlmailrqRun, CheckOutMarksTheSendersDocumentsSendsThemAndRefusesArchivedOnes) {
  // The range takes in all three documents. The reply is named first and gets 3b9aca01, so the
  // files of 5 and 6 become 02 and 03. Document 7 is refused without stopping the other two.
  PutMessage("m1", FromBob("Budget"), {"CHECK-OUT 5-7"});
  const auto run = RunRequests();
  ASSERT_EQ(run.exitCode, 0) << run.output << run.error;
  const std::vector<std::string> replies = Replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(
      Contains(replies[0], "Attachment: 3b9aca02,\n        3b9aca03\nAttachment-name: D5.TXT,\n        D6.TXT\n"))
      << replies[0];
  EXPECT_TRUE(Contains(replies[0], " Document 7 is Archived.  It can't be processed by this utility.\n")) << replies[0];
  const std::string profiles = Dump("PROFILES");
  // The tab after the number keeps "1=5" from matching a longer number such as 50.
  for (const char* number : {"1=5\t", "1=6\t"}) {
    const std::size_t at = profiles.find(number);
    ASSERT_NE(at, std::string::npos);
    // Only this document's record is cut out, up to its line end, so that BOB in another record
    // cannot satisfy the check.
    const std::string line = profiles.substr(at, profiles.find('\n', at) - at);
    EXPECT_TRUE(Contains(line, "\t29=BOB\t30=C\t")) << line;
  }
  // In the refused record 30=N follows the title directly: no 29 field was written for document 7.
  EXPECT_TRUE(Contains(profiles, "1=7\t3=ANN\t4=PUBLIC\t7=Q:\\DOCS\\\t8=D7.TXT\t9=Travel notes\t30=N")) << profiles;
  EXPECT_TRUE(Contains(Dump("ACTIVITY"), "280=BOB\t281=File copied (24)")) << Dump("ACTIVITY");
}

TEST_F(QlmailrqRun, ACheckOutWhoseFileCannotBeSentIsGivenBack) {
  AddDocument("DATA", 8, {"3=ANN", "9=Lost file"}, "");
  PutMessage("m1", FromBob("Budget"), {"CHECK-OUT 8"});
  ASSERT_EQ(RunRequests().exitCode, 0);
  const std::vector<std::string> replies = Replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(Contains(replies[0],
                       "  Error getting document.  Document 8 not attached.\n"
                       "     Document 8 not checked out.\n"))
      << replies[0];
  // The title is followed at once by 30=N, which shows that both marks of the check-out, the
  // 29=BOB and the 30=C, have been taken back after the file could not be sent.
  EXPECT_TRUE(Contains(Dump("PROFILES"), "1=8\t3=ANN\t4=PUBLIC\t7=Q:\\DOCS\\\t8=D8.TXT\t9=Lost file\t30=N\t"))
      << Dump("PROFILES");
}

// The run must end when no parcel file can be made, but not with the document checked out
// to a sender who never got it.
TEST_F(QlmailrqRun, ACheckOutEndedByAParcelFolderThatCannotBeUsedIsGivenBack) {
  PutMessage("m1", FromBob("Budget"), {"CHECK-OUT 5"});
  // Only the parcel folder is missing. The reply can still be created, so the run gets as far as
  // document 5 before it fails.
  fs::remove_all(MailPath("parcel"));
  const auto run = RunRequests();
  EXPECT_EQ(run.exitCode, 12) << run.output;
  EXPECT_TRUE(Contains(run.output, "Error creating file Q:\\mail\\parcel\\")) << run.output;
  const std::string profiles = Dump("PROFILES");
  const std::size_t at = profiles.find("1=5\t");
  ASSERT_NE(at, std::string::npos) << profiles;
  const std::string line = profiles.substr(at, profiles.find('\n', at) - at);
  EXPECT_FALSE(Contains(line, "29=BOB")) << line;
  EXPECT_FALSE(Contains(line, "30=C")) << line;
  // The message must survive the early end, or Bob's request would be lost without an answer.
  EXPECT_TRUE(fs::exists(MailPath("users/req/app/m1")));
}

class QlmailrqCheckIn : public RequestTest {
 protected:
  // Document 5 is checked out to BOB with its files still in Q:\OLD, while document 6 is checked
  // out to ANN. A CHECK-IN from Bob can therefore succeed for the first and must be refused for
  // the second.
  void SetUp() override {
    RequestTest::SetUp();
    AddMemoCheckedOutInItsOldPlace();
    AddDocument("DATA", 6, {"3=ANN", "9=Budget plan", "29=ANN", "30=C"}, "plan\r\n");
  }
};

TEST_F(QlmailrqCheckIn, TheEditedFileGoesBackToItsNewPlaceAndTheDocumentIsReleased) {
  PutAttachment("memo.txt", "edited memo\r\n");
  PutMessage("m1", FromBob("Back", "memo.txt"), {"CHECK-IN 5"});
  const auto run = RunRequests();
  ASSERT_EQ(run.exitCode, 0) << run.output << run.error;
  const std::vector<std::string> replies = Replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0],
            ReplyHead("3b9aca01", "Back") +
                "\n\nBased on your request to CHECK-IN \"5\",\nI have checked in the following document(s):\n"
                "\nDataset: DATA1\n\n" +
                kListHeader + ListEntry(5, "ANN", "Budget memo"));
  // The attachment replaces the contents of d5.txt under the document's own name, not as memo.txt.
  // The older version d5v1.txt moves along unchanged, and both files leave Q:\OLD. No work file
  // with the extension qci may remain beside them.
  EXPECT_EQ(ReadFile("docs/d5.txt"), "edited memo\r\n");
  EXPECT_EQ(ReadFile("docs/d5v1.txt"), "first memo\r\n");
  EXPECT_FALSE(fs::exists(HostPath("old/d5.txt")));
  EXPECT_FALSE(fs::exists(HostPath("old/d5v1.txt")));
  EXPECT_FALSE(fs::exists(HostPath("docs/00000005.qci")));
  EXPECT_FALSE(fs::exists(MailPath("users/req/iparcel/memo.txt")));
  const std::string profiles = Dump("PROFILES");
  // The release changes 30 from C to N and the folder from Q:\OLD to Q:\DOCS, but 29 goes on
  // naming BOB.
  EXPECT_TRUE(Contains(profiles, "1=5\t3=ANN\t4=PUBLIC\t7=Q:\\DOCS\\\t8=D5.TXT\t9=Budget memo\t29=BOB\t30=N\t"))
      << profiles;
  EXPECT_TRUE(Contains(Dump("ACTIVITY"), "280=BOB\t281=File moved (33)\t282=2")) << Dump("ACTIVITY");
}

TEST_F(QlmailrqCheckIn, AttachmentsThatCannotBeCheckedInAreReturnedAndLeftOverWordsListed) {
  PutAttachment("plan.txt", "my plan\r\n");
  PutAttachment("x.txt", "stray\r\n");
  // Attachments and words are paired by position, across both Attachment lines: plan.txt with 6,
  // ..\evil.txt with 5, x.txt with abc. The numbers 9 and 12 have no attachment left and are
  // listed at the end. The refused name uses up its word too, otherwise x.txt would be checked in
  // as document 5.
  std::vector<std::string> header = FromBob("Back", "plan.txt, ..\\evil.txt,");
  header.push_back("Attachment: x.txt");
  PutMessage("m1", header, {"CHECK-IN 6 5 abc 9 12"});
  // This is where ..\evil.txt leads from the iparcel folder. The file does exist, so it is refused
  // for its name and not because it is missing.
  WriteFile("mail/users/req/evil.txt", "outside");
  const auto run = RunRequests();
  ASSERT_EQ(run.exitCode, 0) << run.output << run.error;
  const std::vector<std::string> replies = Replies();
  ASSERT_EQ(replies.size(), 1u);
  const std::string& reply = replies[0];
  // Only plan.txt and x.txt are returned, under the two names after the reply's own. The refused
  // file must not be sent out, and returned files get no Attachment-name line.
  EXPECT_TRUE(Contains(reply, "Subject: Back - Reply\nAttachment: 3b9aca02,\n        3b9aca03\n\nBased on")) << reply;
  EXPECT_FALSE(Contains(reply, "Attachment-name")) << reply;
  EXPECT_TRUE(Contains(reply, ListEntry(6, "ANN", "Budget plan") +
                                  "Document 6 was ckecked out by ANN.\n"
                                  "Document could not be checked in, returned in attachment.\n"
                                  "Attachment ..\\evil.txt refused: it is not a file name of the attachment folder.\n"
                                  "Document number abc is invalid.\nPlease identify the document number.\n"
                                  "Document could not be checked in, returned in attachment.\n"
                                  "Your email referenced a document(s) without a corresponding attachment.\n9 12 \n"
                                  "Please identify both the document and the attachment.\n"))
      << reply;
  EXPECT_EQ(testsupport::ReadWholeFile(MailPath("parcel/3b9aca02")), "my plan\r\n");
  EXPECT_EQ(testsupport::ReadWholeFile(MailPath("parcel/3b9aca03")), "stray\r\n");
  EXPECT_EQ(ReadFile("docs/d6.txt"), "plan\r\n");
  // Document 5 was paired with the refused name, so its file keeps the old contents in the old
  // place.
  EXPECT_EQ(ReadFile("old/d5.txt"), "old memo\r\n");
  EXPECT_TRUE(fs::exists(HostPath("mail/users/req/evil.txt")));
  // A returned attachment can go from the folder, because its contents are now in the parcel.
  EXPECT_FALSE(fs::exists(MailPath("users/req/iparcel/plan.txt")));
}

TEST_F(QlmailrqCheckIn, AnAttachmentThatCanNeitherBeCheckedInNorReturnedStays) {
  // A folder of that name: it can be neither copied in nor read to be sent back.
  fs::create_directories(MailPath("users/req/iparcel/memo.txt"));
  PutMessage("m1", FromBob("Back", "memo.txt"), {"CHECK-IN 5"});
  const auto run = RunRequests();
  ASSERT_EQ(run.exitCode, 0) << run.output << run.error;
  const std::vector<std::string> replies = Replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(Contains(replies[0],
                       "Unable to Check-In document 5.\n"
                       "Document could not be checked in, returned in attachment.\n"
                       "Error opening document.\n"))
      << replies[0];
  // Nothing was returned to Bob, so what he sent must stay here, and the log names it.
  EXPECT_TRUE(fs::exists(MailPath("users/req/iparcel/memo.txt")));
  EXPECT_TRUE(Contains(run.error, "iparcel\\memo.txt of ")) << run.error;
  EXPECT_EQ(ReadFile("old/d5.txt"), "old memo\r\n");
  // The failed check-in leaves the document checked out to BOB in Q:\OLD, so that he can try
  // again. Nothing is recorded for him in ACTIVITY either.
  EXPECT_TRUE(Contains(Dump("PROFILES"), "7=Q:\\OLD\\\t8=D5.TXT\t9=Budget memo\t29=BOB\t30=C\t"));
  EXPECT_FALSE(Contains(Dump("ACTIVITY"), "280=BOB"));
}

// A second dataset SALES (its documents below Q:\SALESDOC) that DATA1 names in DATASETS.
class QlmailrqDatasets : public RequestTest {
 protected:
  // DATASETS gives each name its path, and DSGLOBAL puts SALES and HR together under the scope
  // word FIELD. BOB is added to the USERS of both, since a sender who is not a user of a dataset
  // is refused. Each dataset gets a document with a number of its own, which shows in a reply
  // where the command has run.
  void SetUp() override {
    RequestTest::SetUp();
    // SALES gets a document folder of its own, so a file checked in there cannot be mistaken for
    // one that went to Q:\DOCS.
    MakeRequestDataset("SALES", "SALES", {"173=Q:\\SALESDOC\\"});
    MakeRequestDataset("HR", "HR");
    for (const char* name : {"SALES", "HR"}) {
      AddWithTool(name, "USERS", {"55=BOB", "61=N"});
      AddWithTool("DATA", "DATASETS",
                  {"264=FIL", std::string("265=") + name, std::string("266=") + name, std::string("267=Q:\\") + name});
    }
    AddWithTool("DATA", "DATASETS", {"264=FIL", "265=DATA1", "266=Home", "267=Q:\\DATA"});
    AddWithTool("DATA", "DSGLOBAL", {"270=SALES", "271=FIELD"});
    AddWithTool("DATA", "DSGLOBAL", {"270=HR", "271=FIELD"});
    AddDocument("DATA", 101, {"3=ANN", "9=Home report", "29=BOB", "30=C"}, "home\r\n");
    AddDocument("SALES", 202, {"7=Q:\\SALESDOC\\", "3=ANN", "9=Sales report", "29=BOB", "30=C"}, "sales\r\n");
    AddDocument("HR", 303, {"3=ANN", "9=Staff report"}, "staff\r\n");
  }
};

TEST_F(QlmailrqDatasets, ScopeWordsRunTheCommandOnceInEachDatasetTheyName) {
  // FIELD stands for HR and SALES, while "nowhere" matches nothing and is tried as a dataset name,
  // in capitals. Its failure becomes part of the reply and does not hide the results before it.
  // The one range 1-999 finds 303 in HR and 202 in SALES.
  PutMessage("m1", FromBob("Budget"), {"SCOPE field nowhere", "SEARCH 1-999"});
  PutMessage("m2", FromBob("Budget"), {"SCOPE all", "SEARCH 1-999"});
  const auto run = RunRequests();
  ASSERT_EQ(run.exitCode, 0) << run.output << run.error;
  const std::vector<std::string> replies = Replies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_TRUE(Contains(replies[0], "\nDataset: HR\n\n" + kListHeader + ListEntry(303, "ANN", "Staff report") +
                                       "\nDataset: SALES\n\n" + kListHeader + ListEntry(202, "ANN", "Sales report") +
                                       "\nDataset: NOWHERE\n\n     Unable to Change to Dataset NOWHERE.\n"))
      << replies[0];
  // ALL takes in DATA1 as well, through the entry it has for itself in DATASETS. The sections come
  // in order of name, although SALES was added before HR.
  EXPECT_TRUE(Contains(replies[1], "\nDataset: DATA1\n\n" + kListHeader + ListEntry(101, "ANN", "Home report") +
                                       "\nDataset: HR\n\n" + kListHeader + ListEntry(303, "ANN", "Staff report") +
                                       "\nDataset: SALES\n\n" + kListHeader + ListEntry(202, "ANN", "Sales report")))
      << replies[1];
}

TEST_F(QlmailrqDatasets, CheckInPairsEachAttachmentWithTheDocumentOfItsDataset) {
  PutAttachment("a.txt", "home edited\r\n");
  PutAttachment("b.txt", "sales edited\r\n");
  PutAttachment("c.txt", "lost\r\n");
  // A word in parentheses changes the dataset for the numbers after it. So a.txt goes with 101 in
  // DATA1, b.txt with 202 in SALES, and c.txt with 404 in NOWHERE, which cannot be opened. Such a
  // word is not counted as a document, or the pairs would shift by one.
  PutMessage("m1", FromBob("Back", "a.txt, b.txt, c.txt"), {"CHECK-IN 101 (SALES) 202 (NOWHERE) 404"});
  const auto run = RunRequests();
  ASSERT_EQ(run.exitCode, 0) << run.output << run.error;
  EXPECT_EQ(ReadFile("docs/d101.txt"), "home edited\r\n");
  EXPECT_EQ(ReadFile("salesdoc/d202.txt"), "sales edited\r\n");
  EXPECT_TRUE(Contains(Dump("PROFILES", "SALES"),
                       "1=202\t3=ANN\t4=PUBLIC\t7=Q:\\SALESDOC\\\t8=D202.TXT\t9=Sales "
                       "report\t29=BOB\t30=N"));
  const std::vector<std::string> replies = Replies();
  ASSERT_EQ(replies.size(), 1u);
  // The time in the reply is the run's clock of 1000000000 seconds written out, so the text can be
  // compared exactly.
  EXPECT_TRUE(Contains(replies[0], "\nDataset: SALES\n\n" + kListHeader + ListEntry(202, "ANN", "Sales report") +
                                       "\nDataset: NOWHERE\n\n     Unable to Change to Dataset NOWHERE.\n"
                                       "Dataset NOWHERE was not available on Sun Sep  9 01:46:40 2001\n"
                                       "     Document 404 not checked in.\n"
                                       "Document could not be checked in, returned in attachment.\n"))
      << replies[0];
  // Only c.txt comes back, as the first name after the reply's own.
  EXPECT_TRUE(Contains(replies[0], "Attachment: 3b9aca02\n")) << replies[0];
}

TEST(QlmailrqExit, UsageWorkstationAndReplyFolderFailuresEndWithTheirCodes) {
  // Covered with a dataset below; the usage needs none.
  testsupport::ChildOptions options;
  // No mailbox arguments are given: the usage is shown and the run ends with 1 before it needs any
  // of them.
  options.args = {std::string(QL_BIN_DIR) + "/qlmailrq", "/?"};
  options.pipeInput = false;
  const auto usage = testsupport::RunChild(options, 20000);
  EXPECT_EQ(usage.exitCode, 1);
  EXPECT_TRUE(Contains(usage.output,
                       "\n  Quillon Remote User utility.\n        For use with Quillon 4.1 for DOS.\n"
                       "\n     USAGE:  qlmailrq <XPB Root Directory> <XPB E-Mail user name> <XPB App "
                       "name>\n"))
      << usage.output;
  EXPECT_TRUE(Contains(usage.output, "Quillon QLMAILRQ  Version 4.1-01")) << usage.output;
}

TEST_F(QlmailrqRun, AnUnknownWorkstationOrAMissingReplyOrBodyFolderEndsTheRun) {
  // A workstation that is not known ends the run with 14, and the message is written to the
  // output.
  const auto workstation = RunRequests({"/id=NOSUCH"});
  EXPECT_EQ(workstation.exitCode, 14);
  EXPECT_TRUE(Contains(workstation.output, "Error setting workstation ID. NOSUCH\n  Error: (")) << workstation.output;

  PutMessage("m1", FromBob("Budget"), {"SEARCH 5"});
  // Without the snd folder the first reply file cannot be created. That gives 12, the same code as
  // for a parcel file that cannot be made, and the message waits for a later run.
  fs::remove_all(MailPath("snd"));
  const auto noFolder = RunRequests();
  EXPECT_EQ(noFolder.exitCode, 12);
  EXPECT_TRUE(Contains(noFolder.output, "Error creating file Q:\\mail\\snd\\3b9aca01.  (-1, 3)\n")) << noFolder.output;
  EXPECT_TRUE(fs::exists(MailPath("users/req/app/m1")));

  // The reply folder is put back so that the next run gets past that point and fails on its
  // temporary file instead. This error ends with 2 and appears in the error output, not in the
  // normal output as the two before it.
  fs::create_directories(MailPath("snd"));
  PutMessage("m2", FromBob("Files"), {"VIEW 5"});
  const auto noBody = RunRequests({"/tdir=Q:\\NOSUCH"});
  EXPECT_EQ(noBody.exitCode, 2);
  EXPECT_TRUE(Contains(noBody.error, "Cannot open the Temporary file: Q:\\NOSUCH\\mailrq.tmp\n")) << noBody.error;
  EXPECT_TRUE(fs::exists(MailPath("users/req/app/m2")));
}

}  // namespace
}  // namespace ql::mailutil::testing
