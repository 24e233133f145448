/*
 * Checks how BuildDocumentPath expands a name or directory template into a finished path, or
 * answers -1 and leaves an error text. A test first fills the fake services and a profile record,
 * then calls the fixture's Build, whose flag picks the directory or the file name form. The path
 * map is kept between calls, so the fixture frees it around each test, and a test that changes the
 * map file midway must free it as well.
 */
#include "storage/document_path.h"

#include <gtest/gtest.h>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "storage/context_items.h"
#include "storage/path_map.h"
#include "storage/tests/fake_services.h"

namespace ql::storage {
namespace {

using testing::FakeServices;
using testing::NewRecord;
using testing::Record;

class DocumentPathTest : public ::testing::Test {
 protected:
  DocumentPathTest() : profile(NewRecord(core::kProfiles)) {
    FreePathMap();
    // Field 1 is the number that %N expands to, which is why 36 turns up in the expected paths.
    core::PutFieldNumber(profile, 1, 36);
    services.strings[3654] = "DOS";
    services.strings[3655] = "UNIX";
  }
  ~DocumentPathTest() override { FreePathMap(); }
  void AddApplication(std::string_view code, std::string_view extension) {
    Record app = NewRecord(core::kApplicat);
    core::PutFieldText(app, 87, code);
    core::PutFieldText(app, 91, extension);
    services.tables[core::kApplicat].push_back(app);
    core::PutFieldText(profile, 6, code);
  }
  int Build(std::string_view text, bool directory, std::string& out, std::size_t size = 80) {
    return BuildDocumentPath(text, out, size, profile, directory);
  }

  FakeServices services;
  Record profile;
};

TEST_F(DocumentPathTest, FileNamesTakeTheApplicationsExtension) {
  AddApplication("WP", "doc");
  std::string out;
  EXPECT_EQ(Build("report.txt", false, out), 0);
  EXPECT_EQ(out, "report.doc");
  EXPECT_EQ(Build("report", false, out), 0);
  EXPECT_EQ(out, "report.doc");
  EXPECT_EQ(Build("v1.0\\report", false, out), 0);  // a dot before the last backslash stays
  EXPECT_EQ(out, "v1.0\\report.doc");
  EXPECT_EQ(Build("D%N", false, out), 0);
  EXPECT_EQ(out, "D36.doc");

  EXPECT_EQ(Build("longfilename", false, out), -1);  // not 8.3 under DOS
  EXPECT_EQ(out, "");
  EXPECT_EQ(services.LastErrorText(), "#667");
}

TEST_F(DocumentPathTest, FileNameTooLongShowsAsBadFileName) {
  Record user = NewRecord(core::kUsers);
  core::PutFieldText(user, 55, "BOB");
  core::PutFieldText(user, 65, std::string(65, 'x'));
  services.tables[core::kUsers].push_back(user);
  services.SetContextText(ctx::kUserId, ctx::kUserIdSize, "BOB");
  std::string out;
  // The caller's limit of 2000 leaves room for 990 letters and a 65-letter user field, 1055
  // together, so the refusal comes from a smaller limit inside the call.
  EXPECT_EQ(Build("%U" + std::string(990, 'r'), false, out, 2000), -1);
  EXPECT_EQ(services.LastErrorText(), "#550");
  EXPECT_EQ(Build("%U" + std::string(990, 'r'), true, out, 2000), -1);
  EXPECT_EQ(services.LastErrorText(), "#554");
}

TEST_F(DocumentPathTest, DirectoriesAreCheckedMappedButStoredAsExpanded) {
  services.SetContextText(ctx::kWorkstation, ctx::kWorkstationSize, "WS1");
  // The map leads f:\docs to \\srv\docs, yet the expected answer keeps f:, since the mapped form
  // serves for the check and is not what is stored.
  services.dataFiles["ws1.map"] = "f:\\docs,\\\\srv\\docs,U\n";
  std::string out;
  EXPECT_EQ(Build("f:\\docs\\%N", true, out), 0);
  EXPECT_EQ(out, "f:\\docs\\36\\");
  EXPECT_EQ(Build("", true, out), 0);
  EXPECT_EQ(out, "\\");

  core::PutFieldText(profile, 39, "UNIX");
  EXPECT_EQ(Build("/srv/Docs", true, out), 0);
  EXPECT_EQ(out, "/srv/Docs/");

  // The 66-letter target makes the mapped path too long, although f:\docs itself is short.
  services.dataFiles["ws1.map"] = "f:\\," + std::string(66, 'l') + "\n";
  FreePathMap();
  EXPECT_EQ(Build("f:\\docs", true, out), -1);
  EXPECT_EQ(services.LastErrorText(), "#627");
}

TEST_F(DocumentPathTest, AddedPartsThatDoNotFitAreRefused) {
  AddApplication("WP", "doc");
  std::string out;
  EXPECT_EQ(Build("abcdefgh", false, out, 12), -1);  // "abcdefgh.doc" needs 13 bytes
  EXPECT_EQ(services.LastErrorText(), "#560");
  EXPECT_EQ(Build("abcdefgh", false, out, 13), 0);
  EXPECT_EQ(out, "abcdefgh.doc");
}

}  // namespace
}  // namespace ql::storage
