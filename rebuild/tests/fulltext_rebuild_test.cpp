// The full-text rebuild in process on an indexed dataset: what it keeps, what it queues,
// and that the index the batch indexer then completes is the one a fresh indexing made.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "core/byte_order.h"
#include "core/client_requests.h"
#include "core/engine_codes.h"
#include "core/error_state.h"
#include "core/executor_engine.h"
#include "core/record_fields.h"
#include "core/recording_hooks.h"
#include "core/tests/forwarding_engine.h"
#include "fulltext/document_set.h"
#include "fulltext/posting_files.h"
#include "fulltext/word_record.h"
#include "rebuild/archive_files.h"
#include "rebuild/fulltext_rebuild.h"
#include "rebuild/profile_records.h"
#include "platform/winsys/dialog.h"
#include "rebuild/tests/fulltext_fixture.h"

namespace {

using namespace ql;
using namespace ql::rebuild::testing;
using Documents = std::vector<std::uint32_t>;
using Snapshot = std::map<std::string, Documents>;

// Words of the profiles' own fields and of the document texts below.
const std::vector<std::string> kProfileTerms = {"ALPHA%2", "BETA%2", "GAMMA%2", "DELTA%2", "REPORT%2",
                                                "JSMITH%3", "MEMO%4", "NOTE%4", "PUBLIC%12"};
// ELDER occurs only in document 4, whose type NOTE keeps its text out of the index, so its
// expected result is an empty list. Comparing snapshots over these terms therefore also catches a
// rebuild that indexes a text it should leave alone.
const std::vector<std::string> kTextTerms = {"APPLE%1", "BANANA%1", "CHERRY%1", "DAMSON%1", "COMMON%1",
                                             "ELDER%1"};

// A term without hits still gets an entry with an empty list, so two snapshots of the same terms
// are equal only when each term finds the same documents in the same order.
Snapshot Take(const std::vector<std::string>& terms) {
  Snapshot s;
  for (const std::string& t : terms) s[t] = SearchDocuments(t);
  return s;
}

// Posts or removes a word for a document as another program would (one opcode 19).
void Post(const std::string& word, std::uint32_t document, bool removal = false) {
  // Byte 4 of the node is the removal flag and the word starts at byte 5, which leaves 21 bytes
  // for it. Callers keep the word to 20 characters or fewer so that a zero byte still follows it;
  // "STALE%1" fills bytes 5 to 11.
  std::array<std::uint8_t, 26> node{};
  node[4] = removal ? 1 : 0;
  std::memcpy(node.data() + 5, word.data(), word.size());
  // The set names one document: its number goes into bytes 4 to 7, low byte first, and bytes 0 to
  // 3 stay zero.
  std::array<std::uint8_t, 8> set{};
  core::PutLe32(set.data() + 4, document);
  const core::ScopedProgramId program(0);
  core::PostWordSet(node, set);
}

// SetUp indexes a small dataset and records what searches and stored word lists give. A test then
// damages or rebuilds the index and compares with that reference, usually after the batch indexer
// has worked off what the rebuild queued.
class FullTextRebuild : public FullTextFixture {
 protected:
  void SetUp() override {
    FullTextFixture::SetUp();
    AddProfile(1, "Alpha report", 'I', "apple banana common");
    AddProfile(2, "Beta report", 'I', "cherry common");
    AddProfile(3, "Gamma report", 'A', "damson common");  // archived: only the index has its text
    AddProfile(4, "Delta report", 'I', "elder", "NOTE");   // its text is never indexed
    // Document 4 is left out of the queue because its type does not have texts indexed. After
    // IndexQueue the queue is empty, which later checks rely on when they list the documents a
    // rebuild has queued.
    for (std::uint32_t d : {1u, 2u, 3u}) Queue(d);
    IndexQueue();
    fresh_ = Take(kProfileTerms);
    const Snapshot text = Take(kTextTerms);
    // The two term lists share no word, so the insert adds the text terms without meeting an
    // existing key, which it would leave unchanged.
    fresh_.insert(text.begin(), text.end());
    for (std::uint32_t d : {1u, 2u, 3u}) freshLists_[d] = StoredWordList(d);
    // The reference itself is checked before a test uses it. If the first indexing had failed, a
    // rebuild that also lost the words would compare equal to it and pass.
    ASSERT_FALSE(Exists("status/inderr.0")) << ReadHostFile(dataset_.Data() / "status/inderr.0");
    ASSERT_EQ(fresh_["DAMSON%1"], (Documents{3}));
    ASSERT_EQ(fresh_["COMMON%1"], (Documents{1, 2, 3}));
    ASSERT_EQ(freshLists_[3], (WordSet{"DAMSON%1", "COMMON%1"}));
  }

  // After a whole rebuild: the texts of the queued documents indexed again give back the
  // index of the fresh indexing, word for word and list for list.
  void ExpectFreshIndexAfterIndexing(const std::vector<std::uint32_t>& listed) {
    // The rebuild leaves the texts of the unarchived documents to the indexer, so text terms can
    // match the reference only after this run.
    IndexQueue();
    Snapshot now = Take(kProfileTerms);
    const Snapshot text = Take(kTextTerms);
    now.insert(text.begin(), text.end());
    EXPECT_EQ(now, fresh_);
    for (std::uint32_t d : listed) EXPECT_EQ(StoredWordList(d), freshLists_[d]) << "document " << d;
    EXPECT_TRUE(QueuedDocuments().empty());
  }

  Snapshot fresh_;
  // Holds documents 1 to 3. Asking for another number through the brackets would add an empty
  // list, which would then pass as the expected one.
  std::map<std::uint32_t, WordSet> freshLists_;
};

TEST_F(FullTextRebuild, KeepsTheArchivedTextsQueuesTheOthersAndDropsWhatNoProfileHas) {
  Post("STALE%1", 99);  // a posting of a document that has no profile
  ASSERT_EQ(SearchDocuments("STALE%1"), (Documents{99}));

  ASSERT_EQ(rebuild::RebuildFullText(), 0);

  EXPECT_TRUE(SearchDocuments("STALE%1").empty());
  EXPECT_EQ(SearchDocuments("DAMSON%1"), (Documents{3})) << "the archived document keeps its text words";
  EXPECT_EQ(SearchDocuments("COMMON%1"), (Documents{3}));
  EXPECT_TRUE(SearchDocuments("APPLE%1").empty()) << "the others wait for the indexer";
  // At this point only the profile terms can be compared with the reference. The lambda picks them
  // out of fresh_, whose text terms still name documents 1 and 2, which are waiting in the queue.
  EXPECT_EQ(Take(kProfileTerms), [&] {
    Snapshot s;
    for (const std::string& t : kProfileTerms) s[t] = fresh_[t];
    return s;
  }()) << "every profile is indexed again";
  // Document 3 is archived and keeps its list, and document 4 has a type without text indexing, so
  // two of the four profiles are queued.
  EXPECT_EQ(QueuedDocuments(), (Documents{1, 2}));
  EXPECT_EQ(StoredWordList(3), freshLists_[3]);
  // Field 37 is the length of the stored word list and field 36 its position. A length of 0 means
  // that the list of document 1 was dropped; field 34 carries the day it was queued.
  const auto one = FindProfile(1);
  EXPECT_EQ(core::GetFieldNumber(one, 37), 0u);
  EXPECT_EQ(core::GetFieldNumber(one, 34), rebuild::Today()) << "queued today";
  EXPECT_EQ(core::GetFieldNumber(FindProfile(3), 34), 0u);
  EXPECT_FALSE(Exists("arcps.kdt") || Exists("arcpwl.kdt")) << "the archive copies go";
  EXPECT_EQ(dataset_.OpenCount(), 1) << "the dataset is given back";
  EXPECT_TRUE(winsys::GetDlgItemText(rebuild::State().progressDialog, 306).find('4') != std::string::npos)
      << "the profiles counted";

  ExpectFreshIndexAfterIndexing({1, 2, 3});
}

TEST_F(FullTextRebuild, TheAlternativeRebuildPostsTheArchivedWordListsAgain) {
  // The two calls belong together in this order: the first archives the old lists and rebuilds the
  // index, the second reads the archives to post the words of archived documents. With false as
  // argument the archives are kept for that second step.
  ASSERT_EQ(rebuild::RebuildIndexFromArchive(false), 0);
  ASSERT_EQ(rebuild::RestoreWordLists(), 0);
  EXPECT_TRUE(Exists("arcwords.dat") && Exists("arcpwl.kdt")) << "the archives stay";
  EXPECT_EQ(SearchDocuments("DAMSON%1"), (Documents{3}));
  EXPECT_EQ(StoredWordList(3), freshLists_[3]);
  EXPECT_EQ(QueuedDocuments(), (Documents{1, 2}));
  ExpectFreshIndexAfterIndexing({1, 2, 3});
}

TEST_F(FullTextRebuild, WithoutArchivesEveryListGoesAndNoArchiveIsLeft) {
  // With true the old lists are not archived, so the text words of document 3 cannot come back,
  // although it is an archived document. GAMMA is found again because it comes from the profile's
  // name, not from the text.
  ASSERT_EQ(rebuild::RebuildIndexFromArchive(true), 0);
  EXPECT_EQ(rebuild::RestoreWordLists(), 0) << "nothing was archived: nothing to restore";
  EXPECT_FALSE(Exists("arcwords.dat") || Exists("arcpwl.kdt") || Exists("arcps.kdt"));
  for (std::uint32_t d : {1u, 2u, 3u, 4u}) EXPECT_EQ(core::GetFieldNumber(FindProfile(d), 37), 0u);
  EXPECT_TRUE(SearchDocuments("DAMSON%1").empty());
  EXPECT_EQ(SearchDocuments("GAMMA%2"), (Documents{3}));
}

TEST_F(FullTextRebuild, ARangeReindexesOnlyItsProfilesAndTouchesNoArchive) {
  // One posting is taken away inside the range and one outside it. The range counts profile
  // records; SetUp adds the profiles in order, so record 2 holds document 2 and BETA must return
  // while ALPHA stays missing.
  Post("ALPHA%2", 1, true);
  Post("BETA%2", 2, true);
  std::ofstream(dataset_.Data() / "arcpwl.kdt") << "left by an earlier run";
  std::ofstream(dataset_.Data() / "arcwords.dat") << "left by an earlier run";
  const std::string stale = ReadHostFile(dataset_.Data() / "arcpwl.kdt");
  rebuild::State().options.range = "2-3";

  ASSERT_EQ(rebuild::RebuildFullText(), 0);
  EXPECT_EQ(SearchDocuments("BETA%2"), (Documents{2}));
  EXPECT_TRUE(SearchDocuments("ALPHA%2").empty()) << "record 1 is outside the range";
  EXPECT_EQ(SearchDocuments("APPLE%1"), (Documents{1})) << "postings are not rebuilt";

  // The alternative rebuild with a range never restores lists from old archives.
  rebuild::State().options.range = "-3";
  ASSERT_EQ(rebuild::RebuildIndexFromArchive(false), 0);
  EXPECT_EQ(rebuild::RestoreWordLists(), 0);
  EXPECT_EQ(SearchDocuments("ALPHA%2"), (Documents{1})) << "a range of only a last number starts at 1";
  EXPECT_EQ(ReadHostFile(dataset_.Data() / "arcpwl.kdt"), stale);
  EXPECT_EQ(StoredWordList(3), freshLists_[3]);
}

TEST_F(FullTextRebuild, AnOlderArchiveIsReplacedOnlyWhenTheUserAgrees) {
  std::ofstream(dataset_.Data() / "arcps.kdt") << "an older archive";
  // The posting and list files are read before the run, so a refusal can be shown to have left
  // them byte for byte as they were.
  const std::string postings = ReadHostFile(dataset_.Data() / "ps.kdt");
  const std::string lists = ReadHostFile(dataset_.Data() / "pwl.kdt");
  winsys::LoadUiScriptText("box no \"archive copy\"\n");
  EXPECT_EQ(rebuild::RebuildFullText(), -1);
  EXPECT_EQ(ReadHostFile(dataset_.Data() / "arcps.kdt"), "an older archive");
  EXPECT_EQ(ReadHostFile(dataset_.Data() / "ps.kdt"), postings);
  EXPECT_EQ(ReadHostFile(dataset_.Data() / "pwl.kdt"), lists);
  // SetUp has already emptied the queue by indexing it. A rebuild that went on despite the refusal
  // would show documents 1 and 2 here.
  EXPECT_EQ(QueuedDocuments(), (Documents{})) << "the queue is not emptied either";
  EXPECT_EQ(dataset_.OpenCount(), 1);

  winsys::LoadUiScriptText("box yes \"archive copy\"\n");
  ASSERT_EQ(rebuild::RebuildFullText(), 0);
  EXPECT_FALSE(Exists("arcps.kdt"));
  ExpectFreshIndexAfterIndexing({1, 2, 3});
}

// Refuses the checked update of one table's record, as a damaged or locked file would.
class RefusingEngine : public core::testing::ForwardingEngine {
 public:
  RefusingEngine(core::ExecutorEngine& inner, int table, std::uint32_t record)
      : ForwardingEngine(inner), table_(table), record_(record) {}
  int CheckUpdate(core::ClientCursorState& c, int t, std::span<const std::uint8_t> b,
                  std::span<const std::uint8_t> a) override {
    // A record number of 0 stands for any record of the table. Otherwise the update is refused
    // only while the cursor is on the given record, so records before it are still rewritten.
    if (t == table_ && (record_ == 0 || c.currentRecord[t] == record_)) {
      // The error number is set before the failure is returned, because the return value -1 alone
      // does not tell the caller the reason.
      core::SetErrorNumber(core::kErrShortIo);
      return -1;
    }
    return inner_.CheckUpdate(c, t, b, a);
  }

 private:
  int table_;
  std::uint32_t record_;
};

TEST_F(FullTextRebuild, AFailedArchivePhaseGivesTheDatasetBack) {
  // The first checked update of any WORDS record fails, which stops the run while postings are
  // being taken over. The engine lives on this test's stack, so it is taken out again before the
  // test ends.
  RefusingEngine engine(core::CurrentExecutorEngine(), core::kWords, 0);
  core::SetExecutorEngine(&engine);
  EXPECT_EQ(rebuild::RebuildFullText(), -1);
  core::SetExecutorEngine(nullptr);
  EXPECT_EQ(dataset_.OpenCount(), 1) << "not held";
  const auto boxes = core::recording::CallsOf("ShowErrorBox");
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().args[0], core::StringText(637));
  EXPECT_TRUE(Exists("arcps.kdt")) << "the postings not yet taken over stay archived";
}

TEST_F(FullTextRebuild, AFailedProfilePassPostsWhatItCollected) {
  // The rewrite of profile 2 (its word list cleared, its text queued) fails after profile 1
  // was indexed again.
  Post("ALPHA%2", 1, true);
  rebuild::State().options.range = "1-4";
  RefusingEngine engine(core::CurrentExecutorEngine(), core::kProfiles, 2);
  core::SetExecutorEngine(&engine);
  // Earlier calls are forgotten so that the box count below covers this run alone.
  core::recording::Reset();
  EXPECT_EQ(rebuild::RebuildFullText(), -1);
  core::SetExecutorEngine(nullptr);
  EXPECT_EQ(SearchDocuments("ALPHA%2"), (Documents{1})) << "the collected words were posted";
  const auto boxes = core::recording::CallsOf("ShowErrorBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].args[0], core::StringText(549));
}

// Opcode 19 refused, as a full disk or a damaged ps.kdt would.
int RefusePosting(std::span<std::uint8_t>) {
  core::SetLastErrorText("refused");
  return 8;
}

TEST_F(FullTextRebuild, APassWhoseCollectedWordsCannotBePostedFails) {
  rebuild::State().options.range = "1-4";
  core::FullTextServices& services = core::CurrentFullTextServices();
  const auto post = services.updateWordPosting;
  // The handler is replaced for one run. The result is kept in a variable so that the real handler
  // is back in place before anything is checked.
  services.updateWordPosting = RefusePosting;
  core::recording::Reset();
  const int result = rebuild::RebuildFullText();
  services.updateWordPosting = post;
  EXPECT_EQ(result, -1);
  EXPECT_FALSE(core::recording::CallsOf("ShowErrorBox").empty());
}

TEST_F(FullTextRebuild, AnArchivedListTooLongToRepostKeepsItsProfileAsItWas) {
  // Document 3's list names 16,001 words.
  std::vector<std::uint32_t> numbers(16001);
  for (std::uint32_t i = 0; i < numbers.size(); ++i) numbers[i] = i + 1;
  std::vector<std::uint8_t> set(fulltext::SetLimit(), 0);
  ASSERT_EQ(fulltext::BuildSetFromList(numbers, set), 0);
  // The set is built in a buffer of the largest size and then cut to the size it reports, so the
  // block appended to the file and the length stored in field 37 agree.
  set.resize(fulltext::GetSetSize(set));
  std::uint32_t position = 0;
  // The append gives back the position of the new block, which goes into field 36 so that profile
  // 3 points at the long list.
  ASSERT_EQ(core::AppendWordListBlockWhole(set, position), 0);
  rebuild::Record profile = FindProfile(3);
  rebuild::Record after = profile;
  core::PutFieldNumber(after, 36, position);
  core::PutFieldNumber(after, 37, static_cast<std::uint32_t>(set.size()));
  ASSERT_EQ(core::ChangeTableRecord(core::kProfiles, profile, after), 0);

  ASSERT_EQ(rebuild::RebuildIndexFromArchive(false), 0);
  // A list that cannot be posted again does not fail the step: the result is still 0, the profile
  // keeps its position and length, and the case is told in the log.
  ASSERT_EQ(rebuild::RestoreWordLists(), 0);
  const auto three = FindProfile(3);
  EXPECT_EQ(core::GetFieldNumber(three, 36), position);
  EXPECT_EQ(core::GetFieldNumber(three, 37), set.size());
  std::string log = rebuild::State().fullTextLog;
  std::replace(log.begin(), log.end(), '\\', '/');
  EXPECT_NE(ReadHostFile(dataset_.Data() / log).find(core::StringText(4068)), std::string::npos);
}

TEST_F(FullTextRebuild, APostingWithRoomGrowsByOneStepAndOneDocumentNeedsNoSlot) {
  ASSERT_GE(fulltext::OpenPostingFile(), 0);
  const auto size = [&] { return std::filesystem::file_size(dataset_.Data() / "ps.kdt"); };
  std::vector<std::uint8_t> set(fulltext::SetLimit(), 0);
  const std::vector<std::uint32_t> one = {7};
  ASSERT_EQ(fulltext::BuildSetFromList(one, set), 0);
  fulltext::WordRecord word;
  word.SetStep(3);
  const auto before = size();
  // A single document needs no room in ps.kdt: length 0 marks the case and the offset holds the
  // document number itself, here 7. The step falls from 3 to 1 and the file does not grow.
  ASSERT_EQ(rebuild::AppendPostingWithRoom(word, fulltext::SetBytes(set).first(fulltext::GetSetSize(set))), 0);
  EXPECT_EQ(word.PostingLength(), 0);
  EXPECT_EQ(word.PostingOffset(), 7u);
  EXPECT_EQ(word.Step(), 1);
  EXPECT_EQ(size(), before);

  const std::vector<std::uint32_t> two = {7, 9};
  ASSERT_EQ(fulltext::BuildSetFromList(two, set), 0);
  // Each append raises the step by one up to 14 and reserves two to that power on top of the 11
  // bytes of the set. Step 3 becomes 4 and gives 11 + 16 = 27 bytes; steps 13 and 14 both give 11
  // + 16384 = 16395, still below the cap of 32008.
  for (const auto& [step, expected] : std::vector<std::pair<int, int>>{{3, 4}, {13, 14}, {14, 14}}) {
    word.SetStep(static_cast<std::uint8_t>(step));
    const auto end = size();
    ASSERT_EQ(rebuild::AppendPostingWithRoom(word, fulltext::SetBytes(set).first(11)), 0);
    EXPECT_EQ(word.Step(), expected);
    EXPECT_EQ(word.PostingOffset(), end);
    EXPECT_EQ(word.PostingLength(), std::min<std::uint32_t>(11 + (1u << expected), 32008));
    EXPECT_EQ(size(), end + word.PostingLength());
  }

  // A write that fails gives the header lock of words.dat back all the same.
  core::recording::Reset();
  dosfs::InjectError(dosfs::kErrInvalidArgument, 1, dosfs::kInjectWrite);
  EXPECT_EQ(rebuild::AppendPostingWithRoom(word, fulltext::SetBytes(set).first(11)), 8);
  EXPECT_EQ(core::recording::CallsOf("ShowErrorBox").size(), 1u);
  // The lock is tried through a second handle, so it succeeds only if the one taken during the
  // failed append has been released.
  const int other = dosfs::Open(rebuild::DatasetFile("words.dat"), dosfs::kReadWrite);
  ASSERT_GE(other, 0);
  EXPECT_TRUE(dosfs::LockRegion(other, 0, 10)) << "the header is not left locked";
  dosfs::UnlockRegion(other, 0, 10);
  dosfs::Close(other);
}

TEST(RecordRange, ReadsFirstAndLastRecord) {
  // A first record of 0 gives the same pair as empty text, whatever follows the dash. A number
  // alone sets the first record and leaves the last at 0, and a missing first number becomes 1.
  const std::vector<std::tuple<std::string, long, long>> cases = {
      {"", 0, 0}, {"0-200", 0, 0}, {"100-200", 100, 200}, {"-200", 1, 200}, {"15", 15, 0}, {"x", 0, 0}};
  for (const auto& [text, first, last] : cases) {
    const rebuild::RecordRange r = rebuild::ReadRecordRange(text);
    EXPECT_EQ(r.first, first) << text;
    EXPECT_EQ(r.last, last) << text;
  }
}

}  // namespace
