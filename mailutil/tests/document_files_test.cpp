// Document files through QLOAM: the dataset's file-access events copy, inspect, delete and
// make directories with the directories and names the utility gives, or the document's own
// file for the side it leaves out.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "mailutil/document_files.h"
#include "mailutil/result_codes.h"
#include "mailutil/stream.h"
#include "mailutil/tests/mailutil_fixture.h"

namespace ql::mailutil::testing {
namespace {

// Runs the directory, copy, query and delete calls against a dataset whose file-access events
// start QLOAM.INT. SetUp has the tool build the dataset with document 5, version 1 and its own
// file, then opens it and a log stream. The tests compare return codes with the files found on the
// host side. Logged() closes the log, so nothing may be logged after it.
class DocumentFiles : public MailutilTest {
 protected:
  void SetUp() override {
    MailutilTest::SetUp();
    testsupport::ChildOptions create;
    // Values 191 to 196 name the event programs, and the APPLICAT records below carry the same
    // names in field 87, so the two sets must be changed together.
    create.args = {std::string(QL_BIN_DIR) + "/qldataset", "create", "Q:\\DATA", "--id", "DATA1",
                   "191=COPY", "193=DEL", "194=INFO", "195=DIRT", "196=MKDIR"};
    // The child gets the test's host folder as Q:, so it writes where HostPath and ReadFile look.
    create.environment = {"QL_DRIVES=C=/;Q=" + HostPath("")};
    ASSERT_EQ(testsupport::RunChild(create, 20000).exitCode, 0);
    AddWithTool("DATA", "APPLICAT", {"87=COPY", "89=QLOAM.INT %J %P%F %PD%FD"});
    AddWithTool("DATA", "APPLICAT", {"87=DEL", "89=QLOAM.INT 6 %P%F"});
    AddWithTool("DATA", "APPLICAT", {"87=INFO", "89=QLOAM.INT 7 %P%F"});
    AddWithTool("DATA", "APPLICAT", {"87=DIRT", "89=QLOAM.INT 8 %P"});
    AddWithTool("DATA", "APPLICAT", {"87=MKDIR", "89=QLOAM.INT 9 %P"});
    AddWithTool("DATA", "PROFILES", {"1=5", "7=Q:\\DOCS\\", "8=OWN.TXT", "31=I", "38=1"});
    WriteFile("docs/own.txt", "the document's own file\r\n");
    ASSERT_EQ(Open("Q:\\DATA:DATA1"), 0) << ErrorText();
    log_ = Stream::Open("Q:\\LOG.TXT", "wb");
  }
  std::string Logged() {
    log_->Close();
    return ReadFile("log.txt");
  }
  std::unique_ptr<Stream> log_;
};

TEST_F(DocumentFiles, CopiesGoPathToPathOrToAndFromTheDocumentsOwnFile) {
  WriteFile("src.txt", "source\r\n");
  EXPECT_EQ(OamCreateDirectory(0, 0, "Q:\\OUT\\SUB\\", nullptr), kResultOk);
  EXPECT_EQ(OamCopyFile(0, 0, "Q:\\", "SRC.TXT", "Q:\\OUT\\SUB\\", "B.TXT", kOamCopy, nullptr), kResultOk);
  EXPECT_EQ(ReadFile("out/sub/b.txt"), "source\r\n");
  // With the source side empty, document 5 version 1 supplies its own file, here Q:\DOCS\OWN.TXT.
  EXPECT_EQ(OamCopyFile(5, 1, "", "", "Q:\\OUT\\", "FETCHED.TXT", kOamCopy, nullptr), kResultOk);
  EXPECT_EQ(ReadFile("out/fetched.txt"), "the document's own file\r\n");
  // With the destination side empty, the copy goes over the document's own file.
  EXPECT_EQ(OamCopyFile(5, 1, "Q:\\", "SRC.TXT", "", "", kOamCopy, nullptr), kResultOk);
  EXPECT_EQ(ReadFile("docs/own.txt"), "source\r\n");

  EXPECT_EQ(OamCopyFile(0, 0, "Q:\\", "GONE.TXT", "Q:\\OUT\\", "C.TXT", kOamCopy, log_.get()), kResultFail);
  const std::string logged = Logged();
  // Searching backwards from position 0 can only match at the start. The text after "(-1, " is
  // left open.
  EXPECT_EQ(logged.rfind("Error calling the Copy OAM.\n     Source file: Q:\\GONE.TXT\n"
                         "     Dest.  file: Q:\\OUT\\C.TXT\n  Error: (-1, ",
                         0),
            0u)
      << logged;
}

TEST_F(DocumentFiles, InformationTellsFilesFromDirectoriesAndAMissingFileQuietly) {
  FileInfo info;
  EXPECT_EQ(OamQueryFile(5, 1, "Q:\\DOCS\\", "OWN.TXT", &info, log_.get()), kResultOk);
  EXPECT_EQ(info.kind, 1);
  // 23 characters of text plus CR and LF make 25 bytes.
  EXPECT_EQ(info.size, 25u);
  EXPECT_NE(info.date, 0u);
  // An empty file name asks about the directory itself, which gives kind 2 instead of 1.
  EXPECT_EQ(OamQueryFile(5, 1, "Q:\\DOCS\\", "", &info, log_.get()), kResultOk);
  EXPECT_EQ(info.kind, 2);
  EXPECT_EQ(OamQueryFile(5, 1, "Q:\\DOCS\\", "NONE.TXT", &info, log_.get()), kResultFail);
  EXPECT_EQ(OamQueryFile(5, 1, "Q:\\NODIR\\", "", nullptr, log_.get()), kResultFail);

  EXPECT_EQ(OamDeleteFile(5, 1, "Q:\\DOCS\\", "OWN.TXT", log_.get()), kResultOk);
  EXPECT_FALSE(std::filesystem::exists(HostPath("docs/own.txt")));
  // The log was passed to the failed queries too, so an empty log proves that a missing file or
  // directory is not reported.
  EXPECT_EQ(Logged(), "");
}

}  // namespace
}  // namespace ql::mailutil::testing
