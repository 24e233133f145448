// Mode "D" in process: a second directory made with qldataset is taken over and the
// dataset's own profiles merged back into it; a second directory that cannot be taken over
// changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/error_state.h"
#include "core/recording_hooks.h"
#include "core/record_fields.h"
#include "core/string_files.h"
#include "platform/winsys/dialog.h"
#include "rebuild/profile_merge.h"
#include "rebuild/tests/fulltext_fixture.h"
#include "tools/testsupport/scratch_files.h"

namespace {

namespace fs = std::filesystem;
using namespace ql;
using namespace ql::rebuild::testing;
using core::testing::FreshFolder;
using core::testing::RunProgram;
using Documents = std::vector<std::uint32_t>;

// A host directory as the DOS path the choice dialog hands on, with its backslash.
std::string DosDirectory(const fs::path& p) {
  // The path must be absolute, since its leading slash becomes the root after the drive: /tmp/copy
  // turns into C:\tmp\copy\.
  std::string s = p.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return "C:" + s + "\\";
}

// Pairs the base fixture's dataset, which the merge works on, with a second one built by the
// qldataset tool. The second gets the id DOCS1, because a directory with another id is refused, as
// the last test shows. Tests fill both sides first and then call MergeProfiles with Second().
class ProfileMerge : public FullTextFixture {
 protected:
  void SetUp() override {
    FullTextFixture::SetUp();
    second_ = fs::path(FreshFolder("second")) / "copy";
    ASSERT_EQ(RunProgram("qldataset", {"create", second_.string(), "--id", "DOCS1"}, "").exitCode, 0);
  }

  // A profile as AddProfile makes it, in the second directory.
  void AddToSecond(std::uint32_t document, const std::string& name) {
    // Each word after the table name is a field number and its value. The tests tell profiles
    // apart by field 1, the document number, and field 9, the name.
    const std::vector<std::string> fields = {
        "add", second_.string(), "PROFILES", "1=" + std::to_string(document), "9=" + name, "3=JSMITH",
        "4=PUBLIC", "5=MEMO", "6=EDIT", "7=Q:\\DOCS\\", "8=D" + std::to_string(document) + ".TXT", "30=N",
        "31=I"};
    ASSERT_EQ(RunProgram("qldataset", fields, "").exitCode, 0);
  }
  // Patches bytes 500 to 503 of control.dat in place, low byte first, so 258 is stored as 2, 1, 0,
  // 0. The file must already hold at least 504 bytes.
  void SetSecondNextDocument(std::uint32_t next) {
    std::string control = ReadHostFile(second_ / "control.dat");
    for (int i = 0; i < 4; ++i) control[500 + i] = static_cast<char>((next >> (8 * i)) & 0xFF);
    testsupport::WriteWholeFile(second_ / "control.dat", control);
  }
  std::string Second() const { return DosDirectory(second_); }
  // Walks the records in file order, not number order, so the tests can see where a record was
  // placed. The cursor is shared request state and is set back to 0 first; without that the walk
  // would go on from wherever an earlier call left it. Any nonzero result ends the loop, an error
  // as well as the end of the file.
  static Documents Profiles() {
    Documents documents;
    std::vector<std::uint8_t> p(core::RecordLength(core::kProfiles), 0);
    core::CurrentRequestState().cursor.currentRecord[core::kProfiles] = 0;
    while (core::SendRecordOp(core::OpNextPhysical, core::kProfiles, p) == 0)
      documents.push_back(core::GetFieldNumber(p, 1));
    return documents;
  }
  // A snapshot of names and contents: comparing two of them reveals a changed, added or removed
  // file. Subfolders such as docs are not covered.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dataset_.Data()))
      if (e.is_regular_file()) files[e.path().filename().string()] = ReadHostFile(e.path());
    return files;
  }
  static std::string Shown(int id) { return winsys::GetDlgItemText(rebuild::State().progressDialog, id); }

  fs::path second_;
};

TEST_F(ProfileMerge, TakesOverTheCopyAndBringsItsProfilesInLineWithTheDataset) {
  // One document for each outcome: 1 is the same on both sides, 2 differs in name, 5 is only in
  // the dataset and 3 only in the copy.
  AddProfile(1, "Same profile", 'I', "one");
  AddProfile(2, "Renamed here", 'I', "two");
  AddProfile(5, "Only here", 'I', "five");
  AddToSecond(1, "Same profile");
  AddToSecond(2, "Old name");
  AddToSecond(3, "Only there");
  SetSecondNextDocument(4);
  // Must be read before the merge, which replaces profiles.dat; the backup is then compared with
  // these bytes.
  const std::string ownProfiles = ReadHostFile(dataset_.Data() / "profiles.dat");

  ASSERT_EQ(rebuild::MergeProfiles(Second()), 0) << core::LastErrorText();

  EXPECT_EQ(ReadHostFile(dataset_.Data() / "profiles.bak"), ownProfiles);
  EXPECT_EQ(Profiles(), (Documents{1, 2, 5}));
  EXPECT_EQ(core::GetFieldText(FindProfile(2), 9), "Renamed here");
  EXPECT_EQ(core::GetFieldNumber(FindProfile(5), 37), 0u) << "an added profile has no word list";
  // Both "Only here" and "Only there" contain this word, so a posting left over for document 3
  // would show up as a second hit.
  EXPECT_EQ(SearchDocuments("ONLY%2"), (Documents{5})) << "the copy's document 3 is gone from the index";
  EXPECT_EQ(SearchDocuments("RENAMED%2"), (Documents{2}));
  EXPECT_TRUE(SearchDocuments("OLD%2").empty());
  EXPECT_EQ(QueuedDocuments(), (Documents{5, 3})) << "the added text queued, the deleted one's removal";
  // Added 1 (document 5), changed 1 (2), deleted 1 (3), unchanged 1 (1), and 4 handled in total.
  // The dialog shows each number right-aligned in six characters.
  const std::map<int, std::string> counts = {{404, "1"}, {406, "1"}, {408, "1"}, {410, "1"}, {412, "4"}};
  for (const auto& [id, value] : counts) EXPECT_EQ(Shown(id), std::string(6 - value.size(), ' ') + value) << id;
  EXPECT_EQ(Shown(413), core::StringText(4033));
  EXPECT_EQ(dataset_.OpenCount(), 1) << "given back";
  for (const auto& [name, bytes] : Files()) EXPECT_FALSE(name.starts_with("qlmerge")) << name;
}

TEST_F(ProfileMerge, ADocumentTheCopyLacksIsAddedWithoutTouchingTheRecordsAfterIt) {
  AddProfile(1, "First", 'I', "a");
  AddProfile(2, "Second", 'I', "b");
  AddProfile(3, "Third", 'I', "c");
  AddToSecond(1, "First");
  AddToSecond(3, "Third");
  SetSecondNextDocument(10);
  ASSERT_EQ(rebuild::MergeProfiles(Second()), 0) << core::LastErrorText();
  // Documents 1 and 3 keep their places and 2 goes to the end, hence 1, 3, 2 in file order.
  EXPECT_EQ(Profiles(), (Documents{1, 3, 2}));
  EXPECT_EQ(Shown(404), "     1");
  EXPECT_EQ(Shown(408), "     0") << "nothing deleted";
}

// A slot freed and used again puts a later document before an earlier one in file order.
TEST_F(ProfileMerge, SidesWhoseFileOrderIsNotTheNumbersOrderStillPairTheirDocuments) {
  // The dataset's file order is 1, 3 and the copy's is 1, 6, 3. Pairing the records by position
  // would set 3 against 6 and could take document 3 for one that the other side lacks.
  AddProfile(1, "First", 'I', "a");
  AddProfile(3, "Third", 'I', "c");
  AddToSecond(1, "First");
  AddToSecond(6, "Sixth");
  AddToSecond(3, "Third");
  SetSecondNextDocument(10);
  // Clears calls recorded so far, so the check for error boxes covers this merge alone.
  core::recording::Reset();
  ASSERT_EQ(rebuild::MergeProfiles(Second()), 0) << core::LastErrorText();
  EXPECT_EQ(core::recording::CallsOf("ShowErrorBox").size(), 0u);
  Documents kept = Profiles();
  // Sorted because this test is about which documents remain, not where their records lie.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (Documents{1, 3})) << "only the document this directory lacks goes";
  EXPECT_TRUE(fs::exists(dataset_.Data() / "docs" / "d3.txt")) << "a document both hold keeps its file";
  // Document 6 is deleted and 1 and 3 are unchanged: 0 + 0 + 1 + 2 = 3.
  const std::map<int, std::string> counts = {{404, "0"}, {406, "0"}, {408, "1"}, {410, "2"}, {412, "3"}};
  for (const auto& [id, value] : counts) EXPECT_EQ(Shown(id), std::string(6 - value.size(), ' ') + value) << id;
}

TEST_F(ProfileMerge, ACopyThatCannotBeKeyedLeavesTheDatasetsIndexesAsTheyWere) {
  AddProfile(1, "First", 'I', "a");
  AddProfile(2, "Second", 'I', "b");
  AddToSecond(7, "Seventh");
  AddToSecond(8, "Eighth");
  // The copy's second record holds document 7 as well.
  std::string copy = ReadHostFile(second_ / "profiles.dat");
  // Records of 573 bytes follow a 10-byte header, so the second starts at 583. Overwriting it with
  // the first keeps the file's length and leaves document 7 there twice, with 8 gone.
  copy.replace(10 + 573, 573, copy.substr(10, 573));
  testsupport::WriteWholeFile(second_ / "profiles.dat", copy);
  const auto before = Files();

  EXPECT_EQ(rebuild::MergeProfiles(Second()), -1);
  EXPECT_TRUE(before == Files());
  // Besides the unchanged bytes, lookups in the dataset must still find its own documents and not
  // the copy's 7.
  EXPECT_EQ(core::GetFieldNumber(FindProfile(1), 1), 1u);
  EXPECT_EQ(core::GetFieldNumber(FindProfile(2), 1), 2u);
  EXPECT_TRUE(FindProfile(7).empty());
}

// Takes the place of the posting service: it sets an error text and returns a nonzero code, which
// the merge has to pass on as its own failure.
int RefusePosting(std::span<std::uint8_t>) {
  core::SetLastErrorText("refused");
  return 8;
}

TEST_F(ProfileMerge, AMergeWhoseWordsCannotBePostedFails) {
  AddProfile(1, "Renamed here", 'I', "a");
  // The names differ, so the merge has words to post and reaches the replaced service.
  AddToSecond(1, "Old name");
  SetSecondNextDocument(10);
  core::FullTextServices& services = core::CurrentFullTextServices();
  const auto post = services.updateWordPosting;
  services.updateWordPosting = RefusePosting;
  const int result = rebuild::MergeProfiles(Second());
  // The service table is shared, so the real function is put back before any check and later tests
  // do not inherit the refusal.
  services.updateWordPosting = post;
  EXPECT_EQ(result, -1);
  EXPECT_EQ(dataset_.OpenCount(), 1);
}

TEST_F(ProfileMerge, ASecondDirectoryThatCannotBeTakenOverChangesNothing) {
  AddProfile(1, "Mine", 'I', "a");
  AddToSecond(1, "Theirs");
  // A refused merge must not overwrite an existing backup either; this file is part of the
  // snapshots compared below. The temporary stream closes at the end of the statement, so its text
  // is on disk by then.
  std::ofstream(dataset_.Data() / "profiles.bak") << "an older backup";
  const fs::path foreign = fs::path(FreshFolder("foreign")) / "other";
  ASSERT_EQ(RunProgram("qldataset", {"create", foreign.string(), "--id", "OTHER"}, "").exitCode, 0);
  const fs::path empty = fs::path(FreshFolder("empty"));
  // A copy whose profiles.dat holds document 1 twice cannot be keyed again.
  std::string twice = ReadHostFile(second_ / "profiles.dat");
  // Appends the first record again after the header and the one record, then stores 3 in header
  // bytes 4 to 7, low byte first.
  twice += twice.substr(10, 573);
  for (int i = 0; i < 4; ++i) twice[4 + i] = static_cast<char>(i == 0 ? 3 : 0);
  const fs::path broken = fs::path(FreshFolder("broken")) / "copy";
  // Copied only after second_ has its profile and id, so each copy differs from an acceptable
  // directory in just the one damaged or missing file.
  fs::copy(second_, broken, fs::copy_options::recursive);
  testsupport::WriteWholeFile(broken / "profiles.dat", twice);
  const fs::path partial = fs::path(FreshFolder("partial")) / "copy";
  fs::copy(second_, partial, fs::copy_options::recursive);
  fs::remove(partial / "words.x01");

  // Each directory is paired with the string number of the message expected in the first error
  // box: an empty folder, the dataset itself, another id, a missing words.x01 and a repeated
  // document.
  const std::vector<std::pair<fs::path, int>> refused = {{empty, 4065},  {dataset_.Data(), 4066},
                                                         {foreign, 4067}, {partial, 525},
                                                         {broken, 4028}};
  for (const auto& [directory, message] : refused) {
    // The snapshot and the reset are made anew for each directory, so a changed file or an error
    // box belongs to the case at hand.
    const auto before = Files();
    core::recording::Reset();
    EXPECT_EQ(rebuild::MergeProfiles(DosDirectory(directory)), -1) << directory;
    const auto boxes = core::recording::CallsOf("ShowErrorBox");
    // Has to stop the test here, since the next check reads the first box.
    ASSERT_FALSE(boxes.empty()) << directory;
    EXPECT_NE(boxes[0].args[0].find(core::StringText(message)), std::string::npos) << boxes[0].args[0] << " " << directory;
    EXPECT_TRUE(before == Files()) << "a file changed for " << directory;
    EXPECT_EQ(Profiles(), (Documents{1}));
    EXPECT_EQ(dataset_.OpenCount(), 1);
  }
}

}  // namespace
