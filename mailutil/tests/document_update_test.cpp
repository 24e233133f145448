// Profile updates that move a document's file when its location changes, and check-ins that
// fail half-way: the old files and the old profile stay in force, the copies go.
#include "mailutil/document_update.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "dos/api.h"
#include "mailutil/check_out_in.h"
#include "mailutil/dataset_records.h"
#include "mailutil/record_layout.h"
#include "mailutil/result_codes.h"
#include "mailutil/stream.h"
#include "mailutil/tests/request_fixture.h"

namespace ql::mailutil::testing {
namespace {

namespace fs = std::filesystem;
using Record = std::vector<std::uint8_t>;

// Checks that a document's files and profile change together or not at all. Document 5 starts with
// its file and one version in Q:\OLD, while updates and check-ins aim for Q:\DOCS. Tests read a
// profile, pass it as the old state to UpdateDocument or CheckInDocument, and then compare files,
// stored fields, activity and log. ChangeBehindTheBack makes an earlier copy stale, which forces
// the profile write to fail. Logged() closes the log, so it comes after the last call that may
// write to it.
class DocumentUpdate : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    AddMemoCheckedOutInItsOldPlace();
    ASSERT_EQ(Open("Q:\\DATA:DATA1"), 0) << ErrorText();
    log_ = Stream::Open("Q:\\LOG.TXT", "w");
  }

  // EXPECT is used because the function returns a value, and ASSERT works only in functions
  // returning void. After a failed read the test therefore carries on with the buffer.
  static Record Profile(std::uint32_t number) {
    Record profile(core::RecordLength(core::kProfiles), 0);
    EXPECT_EQ(ReadProfile(number, profile, nullptr), kResultOk);
    return profile;
  }
  // Reads the profile again on each call, so it shows what is stored and not what a caller's
  // record holds.
  static std::string Field(std::uint32_t number, int field) { return core::GetFieldText(Profile(number), field); }

  // Someone else changes the document after `stale` was read.
  static void ChangeBehindTheBack(std::uint32_t number) {
    // Both records come from one fresh read, so this update succeeds. Any copy read earlier no
    // longer matches the stored profile.
    Record before = Profile(number), after = before;
    core::PutFieldText(after, profile_field::kName, "Changed meanwhile");
    ASSERT_EQ(dos::ApiUpdateRecord(core::kProfiles, before, after), 0) << ErrorText();
  }

  // Carriage returns are removed, so expected texts can be written with plain \n.
  std::string Logged() {
    log_->Close();
    return WithoutCr(ReadFile("log.txt"));
  }

  std::unique_ptr<Stream> log_;
};

TEST_F(DocumentUpdate, ANewPlaceGetsTheFileAndItsVersionsBeforeTheOldOnesGo) {
  const Record before = Profile(5);
  Record after = before;
  core::PutFieldText(after, profile_field::kName, "Budget memo, final");
  // The test changes only the name. The move to Q:\DOCS and the new directory in the stored
  // profile are the work of UpdateDocument.
  ASSERT_EQ(UpdateDocument(before, after, 0, log_.get()), kResultOk) << Logged();
  EXPECT_EQ(ReadFile("docs/d5.txt"), "old memo\r\n");
  EXPECT_EQ(ReadFile("docs/d5v1.txt"), "first memo\r\n");
  EXPECT_FALSE(fs::exists(HostPath("old/d5.txt")));
  EXPECT_FALSE(fs::exists(HostPath("old/d5v1.txt")));
  EXPECT_EQ(Field(5, profile_field::kDirectory), "Q:\\DOCS\\");
  EXPECT_EQ(Field(5, profile_field::kName), "Budget memo, final");
  EXPECT_EQ(Logged(), "");
}

TEST_F(DocumentUpdate, AProfileWriteThatFailsTakesTheCopiesBack) {
  const Record stale = Profile(5);
  ChangeBehindTheBack(5);
  Record after = stale;
  // The records passed in are equal, yet the move is still attempted because of the document's
  // location. The write then fails with -110, since the stored profile no longer matches `stale`.
  EXPECT_EQ(UpdateDocument(stale, after, 0, log_.get()), kResultFail);
  EXPECT_TRUE(Logged().starts_with("Error trying to update document 5\n  Error: (-1, -110) "));
  EXPECT_EQ(ReadFile("old/d5.txt"), "old memo\r\n");
  EXPECT_EQ(ReadFile("old/d5v1.txt"), "first memo\r\n");
  // The copies were made before the profile was written, so the failed write has to remove both
  // the file and its version from the new place.
  EXPECT_FALSE(fs::exists(HostPath("docs/d5.txt")));
  EXPECT_FALSE(fs::exists(HostPath("docs/d5v1.txt")));
  EXPECT_EQ(Field(5, profile_field::kDirectory), "Q:\\OLD\\");
}

TEST_F(DocumentUpdate, AFileAtTheNewPlaceIsNeverOverwritten) {
  // The file takes the exact name document 5 would get. The update must fail before it touches
  // this file, the old one or the stored directory.
  WriteFile("docs/d5.txt", "another document\r\n");
  const Record before = Profile(5);
  Record after = before;
  EXPECT_EQ(UpdateDocument(before, after, 0, log_.get()), kResultFail);
  EXPECT_EQ(Logged(), "Error: File (Q:\\DOCS\\D5.TXT) already exists in new location.\n     Document 5 not moved!\n");
  EXPECT_EQ(ReadFile("docs/d5.txt"), "another document\r\n");
  EXPECT_EQ(ReadFile("old/d5.txt"), "old memo\r\n");
  EXPECT_EQ(Field(5, profile_field::kDirectory), "Q:\\OLD\\");
}

TEST_F(DocumentUpdate, ExternalDocumentsAndUnchangedPathsMoveNothing) {
  AddDocument("DATA", 9, {"9=Outside", "7=Q:\\EXT\\", "31=E"}, "outside\r\n");
  // The directory and name are stored in lower case. Paths have to compare without regard to case,
  // or document 10 would seem to need a move to the place it is already in.
  AddDocument("DATA", 10, {"9=In place", "7=q:\\docs\\", "8=d10.txt"}, "in place\r\n");
  for (const std::uint32_t number : {9u, 10u}) {
    SCOPED_TRACE(number);
    const Record before = Profile(number);
    Record after = before;
    core::PutFieldText(after, profile_field::kRevisor, "BOB");
    EXPECT_EQ(UpdateDocument(before, after, 0, log_.get()), kResultOk);
    EXPECT_EQ(Field(number, profile_field::kRevisor), "BOB");
  }
  EXPECT_EQ(Field(9, profile_field::kDirectory), "Q:\\EXT\\");
  EXPECT_EQ(ReadFile("ext/d9.txt"), "outside\r\n");
  EXPECT_EQ(ReadFile("docs/d10.txt"), "in place\r\n");
  // No file-access event ran: none recorded its copy.
  EXPECT_EQ(Dump("ACTIVITY"), "");
  EXPECT_EQ(Logged(), "");
}

TEST_F(DocumentUpdate, ACheckInThatCannotWriteTheProfileKeepsFileProfileAndActivity) {
  WriteFile("mail/users/req/iparcel/memo.txt", "edited memo\r\n");
  Record stale = Profile(5);
  ChangeBehindTheBack(5);
  // The stale record passes as the caller's view of the document, so the check-in gets as far as
  // the profile write and fails there with result 1.
  EXPECT_EQ(CheckInDocument(stale, "BOB", "Q:\\mail\\users\\req\\iparcel\\memo.txt", log_.get()), 1);
  const std::string logged = Logged();
  EXPECT_NE(logged.find("Error trying to update document 5\n"), std::string::npos) << logged;
  EXPECT_TRUE(logged.ends_with("Unable to Check-In document 5.\n")) << logged;
  EXPECT_EQ(ReadFile("old/d5.txt"), "old memo\r\n");
  // The working file is named after the document number, padded to eight digits. None may remain
  // beside the old file.
  EXPECT_FALSE(fs::exists(HostPath("old/00000005.qci")));
  EXPECT_FALSE(fs::exists(HostPath("docs/d5.txt")));
  // The document stays checked out and the edited attachment stays where it is, so the check-in
  // can be tried again.
  EXPECT_EQ(Field(5, profile_field::kInUse), "C");
  EXPECT_EQ(Dump("ACTIVITY").find("280=BOB"), std::string::npos);
  EXPECT_EQ(ReadFile("mail/users/req/iparcel/memo.txt"), "edited memo\r\n");
}

TEST_F(DocumentUpdate, ACheckInWhoseFileCannotBePutInPlaceTakesTheWrittenProfileBack) {
  // The profile is written before the file goes in place; a folder where the file should
  // be makes that last copy fail.
  AddDocument("DATA", 11, {"3=ANN", "9=Blocked", "29=BOB", "30=C"}, "");
  // A folder with the file's name lets everything up to the last copy succeed, so the profile has
  // already been written when the failure comes.
  fs::create_directories(HostPath("docs/d11.txt"));
  WriteFile("mail/users/req/iparcel/d11.txt", "edited\r\n");
  Record profile = Profile(11);
  EXPECT_EQ(CheckInDocument(profile, "BOB", "Q:\\mail\\users\\req\\iparcel\\d11.txt", log_.get()), 1);
  const std::string logged = Logged();
  // Naming the final destination in the message proves that the last copy failed and not an
  // earlier step.
  EXPECT_NE(logged.find("     Dest.  file: Q:\\DOCS\\D11.TXT\n"), std::string::npos) << logged;
  EXPECT_TRUE(logged.ends_with("Unable to Check-In document 11.\n")) << logged;
  EXPECT_EQ(Field(11, profile_field::kInUse), "C");
  // The caller's record is put back as well as the stored one. Otherwise the caller would go on
  // with a state that the dataset does not hold.
  EXPECT_EQ(core::GetFieldText(profile, profile_field::kInUse), "C");
  EXPECT_FALSE(fs::exists(HostPath("docs/00000011.qci")));
  EXPECT_EQ(Dump("ACTIVITY").find("280=BOB"), std::string::npos);
}

}  // namespace
}  // namespace ql::mailutil::testing
