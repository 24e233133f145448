// Profile indexing, the indexing queue and bulk posting in the test's own process over the
// local transport, on fresh qldataset directories: the table operations reach the full-text
// library through the seams RegisterFullTextServices fills.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/client_requests.h"
#include "core/custom_field_types.h"
#include "core/data_dictionary.h"
#include "core/dates.h"
#include "core/engine_codes.h"
#include "core/error_state.h"
#include "core/engine_io.h"
#include "core/executor_engine.h"
#include "core/fil_transport.h"
#include "core/flavour.h"
#include "core/fulltext_seam.h"
#include "core/key_builder.h"
#include "core/program_id.h"
#include "core/recording_hooks.h"
#include "core/region_lock.h"
#include "core/record_fields.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "core/table_operations.h"
#include "core/tests/forwarding_engine.h"
#include "fulltext/bulk_posting.h"
#include "fulltext/document_set.h"
#include "fulltext/fulltext_messages.h"
#include "fulltext/fulltext_services.h"
#include "fulltext/profile_indexing.h"
#include "fulltext/request_word_poster.h"
#include "fulltext/text_readers.h"
#include "fulltext/word_lists.h"
#include "fulltext/word_postings.h"
#include "fulltext/word_record.h"
#include "fulltext/word_tree.h"
#include "platform/dosfs/dosfs.h"
#include "probe_process.h"

namespace ql::fulltext {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;
using tools::testing::RunTool;

const std::string kBin = QL_BIN_DIR;

// Every opcode 19 the executing side ran, as "+WORD" or "-WORD".
Words g_posts;

int RecordingUpdate(std::span<std::uint8_t> headerAndSet) {
  const char* word = reinterpret_cast<const char*>(headerAndSet.data() + 5);
  g_posts.push_back((headerAndSet[4] ? "-" : "+") + std::string(word, strnlen(word, 21)));
  return UpdateWordPosting(headerAndSet);
}

std::string IcharList() {
  std::string list;
  for (char c = 'a'; c <= 'z'; ++c) list += std::string{c, ' ', static_cast<char>(c - 32)} + "\r\n";
  for (char c = 'A'; c <= 'Z'; ++c) list += std::string{c, ' ', c} + "\r\n";
  for (char c = '0'; c <= '9'; ++c) list += std::string{c, ' ', c} + "\r\n";
  return list;
}

class LocalFullText : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qll-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    root_ = pattern;
    std::vector<std::uint8_t> image(core::ContextSize(), 0);
    core::CreateContext(image);
    // The local transport reads no CONTROL record: none kept by an earlier test's connection,
    // and no custom-field types taken from it.
    core::CurrentRequestState().controlRecord.fill(0);
    core::ResetCustomFieldTypes();
    RegisterFullTextServices();
    core::CurrentFullTextServices().updateWordPosting = RecordingUpdate;
    g_posts.clear();
  }
  void TearDown() override {
    // A test's own engine is gone by now: the record engine closes the files.
    core::SetExecutorEngine(nullptr);
    Close();
    core::SetFlavour(core::BuildKind::Windows);
    core::SetProgramId(0);
    fs::remove_all(root_);
  }

  // A new dataset with a full index-character list, opened as the local transport.
  void Open(const std::string& name) {
    Close();
    const fs::path dir = root_ / name;
    ASSERT_EQ(0, RunTool({kBin + "/qldataset", "create", dir.string(), "--id", "ABC"}));
    std::ofstream(dir / "ichar.lst", std::ios::binary) << IcharList();
    OpenExisting(name);
  }
  // A dataset as qldataset left it, opened as the local transport.
  void OpenExisting(const std::string& name) {
    Close();
    const fs::path dir = root_ / name;
    ASSERT_EQ(0, core::OpenFilTransport(dir.string(), ""));
    core::RequestState& state = core::CurrentRequestState();
    state.transportType = core::kTransportFil;
    state.cursor = {};
    state.cursor.EnsureSavedKeyBlock();
    ASSERT_EQ(0, LoadIndexingTables());
    open_ = true;
  }
  void Close() {
    if (!open_) return;
    core::CloseFilTransport();
    core::CurrentRequestState().transportType = core::kTransportNone;
    open_ = false;
  }

  static std::vector<std::uint8_t> Profile(std::uint32_t document, const std::string& name) {
    std::vector<std::uint8_t> p(core::RecordLength(0), 0);
    core::PutFieldNumber(p, 1, document);
    core::PutFieldText(p, 9, name);
    core::PutFieldText(p, 3, "JSMITH");
    core::PutFieldText(p, 4, "PUBLIC");
    core::PutFieldNumber(p, 26, core::PackDate(1995, 3, 14));
    core::PutFieldText(p, 27, "JSMITH");
    return p;
  }
  static std::vector<std::uint32_t> Search(const std::string& term) {
    std::array<std::uint8_t, 21> t{};
    std::memcpy(t.data(), term.data(), term.size());
    const auto set = core::SearchWord(t.data());
    std::vector<std::uint32_t> list(100000);
    const long n = set.empty() ? 0 : ExpandSetToList(set, list);
    list.resize(static_cast<std::size_t>(std::max(0L, n)));
    std::reverse(list.begin(), list.end());
    return list;
  }
  static Words Sorted(Words w) {
    std::sort(w.begin(), w.end());
    return w;
  }
  // The queue entry of a document: found, and its flags.
  static bool QueueEntry(std::uint32_t document, std::uint16_t& flags) {
    std::array<std::uint8_t, kRequestRecordLength> entry{};
    core::PutLe32(entry.data(), document);
    std::array<std::uint8_t, 64> key{};
    core::BuildKey(kRequestsTable, 1, key, entry);
    if (core::FindRecord(kRequestsTable, 1, key.data(), entry) != 0) return false;
    flags = core::GetLe16(entry.data() + 74);
    return true;
  }

  fs::path root_;
  bool open_ = false;
};

TEST_F(LocalFullText, ProfileChangesPostTheirWordsAndOnlyTheDifferences) {
  Open("ds");
  std::vector<std::uint8_t> profile = Profile(42, "Annual Report of the fund");
  ASSERT_EQ(0, core::AddTableRecord(0, profile));
  EXPECT_EQ(Sorted({"+19950314%7", "+ANNUAL%2", "+FUND%2", "+JSMITH%3", "+JSMITH%8", "+N%80",
                    "+PUBLIC%12", "+REPORT%2"}),
            Sorted(g_posts));
  EXPECT_EQ((std::vector<std::uint32_t>{42}), Search("19950314%7"));
  EXPECT_EQ((std::vector<std::uint32_t>{42}), Search("PUBLIC%12"));

  g_posts.clear();
  std::vector<std::uint8_t> before = profile;
  std::vector<std::uint8_t> after = profile;
  core::PutFieldText(after, 9, "Annual Summary of the fund");
  ASSERT_EQ(0, core::ChangeTableRecord(0, before, after));
  EXPECT_EQ(Sorted({"+SUMMARY%2", "-REPORT%2"}), Sorted(g_posts));
  EXPECT_TRUE(Search("REPORT%2").empty());
  EXPECT_EQ((std::vector<std::uint32_t>{42}), Search("SUMMARY%2"));

  g_posts.clear();
  ASSERT_EQ(0, core::DeleteTableRecord(0));
  EXPECT_EQ(Sorted({"-19950314%7", "-ANNUAL%2", "-FUND%2", "-JSMITH%3", "-JSMITH%8", "-N%80",
                    "-PUBLIC%12", "-SUMMARY%2"}),
            Sorted(g_posts));
  EXPECT_TRUE(Search("*%*").empty());
  std::uint16_t flags = 0;
  ASSERT_TRUE(QueueEntry(42, flags));
  EXPECT_EQ(kQueueRemoveOnly, flags);
}

TEST_F(LocalFullText, AChangedDateIsIndexedAfterItsOldWordWentAway) {
  // The old date's word holds only this document, so its removal deletes the WORDS record
  // and answers no record number; the new date is posted all the same.
  Open("ds");
  std::vector<std::uint8_t> profile = Profile(42, "x");
  ASSERT_EQ(0, core::AddTableRecord(0, profile));
  g_posts.clear();
  std::vector<std::uint8_t> after = profile;
  core::PutFieldNumber(after, 26, core::PackDate(1996, 1, 2));
  ASSERT_EQ(0, core::ChangeTableRecord(0, profile, after));
  EXPECT_EQ(Sorted({"+19960102%7", "-19950314%7"}), Sorted(g_posts));
  EXPECT_TRUE(Search("19950314%7").empty());
  EXPECT_EQ((std::vector<std::uint32_t>{42}), Search("19960102%7"));
}

TEST_F(LocalFullText, AnUnreadablePostingIsReportedWithTheWordAndTheRunTimeError) {
  Open("ds");
  auto post = [](std::uint32_t document) {
    std::vector<std::uint8_t> request(26 + 8, 0);
    std::memcpy(request.data() + 5, "SHORT%1", 7);
    core::PutLe32(request.data() + 26 + 4, document);
    return UpdateWordPosting(request);
  };
  ASSERT_EQ(0, post(1));
  ASSERT_EQ(0, post(2));  // {1, 2} now has a slot in ps.kdt
  fs::resize_file(root_ / "ds" / "ps.kdt", 0);
  EXPECT_EQ(8, post(3));
  const std::string text = core::LastErrorText();
  const std::string head = MessageText(634) + " - SHORT%1\n";
  EXPECT_EQ(head, text.substr(0, head.size())) << text;
  EXPECT_GT(text.size(), head.size()) << text;

  // The search shows the message and the run-time error, then the word and the term.
  core::recording::Reset();
  EXPECT_TRUE(Search("SHORT%1").empty());
  const auto boxes = core::recording::CallsOf("ShowErrorBox");
  ASSERT_EQ(2u, boxes.size());
  const std::string read = MessageText(634) + "\n";
  EXPECT_EQ(read, boxes[0].args[0].substr(0, read.size())) << boxes[0].args[0];
  EXPECT_EQ(std::string::npos, boxes[0].args[0].find("SHORT")) << boxes[0].args[0];
  EXPECT_EQ("## SHORT%1 __ SHORT%1\n", boxes[1].args[0]);
}

TEST_F(LocalFullText, AWordListBlockThatCannotBeWrittenIsReported) {
  Open("ds");
  const std::vector<std::uint8_t> data(30, 'x');
  std::uint32_t position = 0;
  ASSERT_EQ(0, core::AppendWordListBlock(data, position, 40));
  core::recording::Reset();
  core::WriteWordListBlock(data, position);
  EXPECT_TRUE(core::recording::CallsOf("ShowErrorBox").empty()) << "a written block says nothing";
  dosfs::InjectError(dosfs::kErrInvalidArgument, 1, dosfs::kInjectWrite);
  core::WriteWordListBlock(data, position);
  const auto boxes = core::recording::CallsOf("ShowErrorBox");
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(0u, boxes[0].args[0].find(MessageText(580))) << boxes[0].args[0];
}

TEST_F(LocalFullText, WildcardSearchesFoldTheSmallAccumulatorAndNameTheMergeThatFailed) {
  Open("ds");
  // Every odd number of `bytes` bitmap bytes from byte `from` on: literal runs of 0x55.
  auto post = [](const char* word, std::uint32_t from, std::uint32_t bytes) {
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t n = from * 8 + 1; n <= (from + bytes) * 8; n += 2) numbers.push_back(n);
    std::vector<std::uint8_t> request(26 + SetLimit(), 0);
    std::memcpy(request.data() + 5, word, std::strlen(word));
    if (BuildSetFromList(numbers, std::span(request).subspan(26)) != 0) return -100;
    request.resize(26 + GetSetSize(std::span(request).subspan(26)));
    return UpdateWordPosting(request);
  };
  // The first stays in the small accumulator (below 4,096 coded bytes); the second does not
  // fit beside it in one block.
  ASSERT_EQ(0, post("BIGA%1", 0, 3000));
  ASSERT_EQ(0, post("BIGB%1", 3001, 61000));
  core::recording::Reset();
  EXPECT_TRUE(Search("BIG*%1").empty());
  std::vector<std::string> boxes;
  for (const auto& call : core::recording::CallsOf("ShowErrorBox")) boxes.push_back(call.args[0]);
  EXPECT_NE(boxes.end(), std::find(boxes.begin(), boxes.end(), "## BIGB%1 __ BIG*%1\n"))
      << (boxes.empty() ? "no box" : boxes.back());
  // The failed union is shown first, with how far its output had come.
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(0u, boxes[0].rfind("\nOrbit error.  Internal count: ", 0)) << boxes[0];
  EXPECT_NE(std::string::npos, boxes[0].find("  element count: ")) << boxes[0];

  // After a fold the small accumulator starts again empty and takes the next posting.
  ASSERT_EQ(0, post("WIDEA%1", 0, 5000));
  ASSERT_EQ(0, post("WIDEB%1", 6000, 1));
  core::recording::Reset();
  EXPECT_EQ(20004u, Search("WIDE*%1").size());
  EXPECT_TRUE(core::recording::CallsOf("ShowErrorBox").empty());

  // A posting larger than the running flavour's set limit ends the search without a box.
  ASSERT_EQ(0, post("HUGE%1", 0, 40000));
  core::SetFlavour(core::BuildKind::Dos);
  core::recording::Reset();
  EXPECT_TRUE(Search("HUGE%1").empty());
  EXPECT_TRUE(core::recording::CallsOf("ShowErrorBox").empty());
  core::SetFlavour(core::BuildKind::Windows);

  // A small accumulator that passes 4,096 bytes and does not fit beside the large one.
  ASSERT_EQ(0, post("FOLDA%1", 0, 61000));
  ASSERT_EQ(0, post("FOLDB%1", 61001, 5000));
  core::recording::Reset();
  EXPECT_TRUE(Search("FOLD*%1").empty());
  boxes.clear();
  for (const auto& call : core::recording::CallsOf("ShowErrorBox")) boxes.push_back(call.args[0]);
  EXPECT_NE(boxes.end(), std::find(boxes.begin(), boxes.end(), "Accumulator - ## FOLDB%1 __ FOLD*%1\n"))
      << (boxes.empty() ? "no box" : boxes.back());
}

TEST_F(LocalFullText, AFreshDatasetIndexesTheProfilesQldatasetAdds) {
  // The default index characters of a new dataset: letters, digits and Latin-1 letters.
  const fs::path dir = root_ / "fresh";
  ASSERT_EQ(0, RunTool({kBin + "/qldataset", "create", dir.string(), "--id", "ABC"}));
  ASSERT_EQ(0, RunTool({kBin + "/qldataset", "add", dir.string(), "PROFILES", "1=5",
                        "9=Budget M\xC3\xBCller", "3=JSMITH", "4=PUBLIC", "27=JSMITH"}));
  OpenExisting("fresh");
  EXPECT_EQ((std::vector<std::uint32_t>{5}), Search("BUDGET%2"));
  EXPECT_EQ((std::vector<std::uint32_t>{5}), Search("MUELLER%2"));
}

TEST_F(LocalFullText, CommentWordsSplitByTheRecordBoundaryAreIndexedWhole) {
  Open("ds");
  std::vector<std::uint8_t> profile = Profile(7, "x");
  // 160 characters whose last word runs on into the next comment record.
  const std::string first = std::string(75, 'q') + " " + std::string(74, 'r') + " SPLITTING";
  ASSERT_EQ(160u, first.size());
  const long head = core::WriteComment(0, 0, profile, first.c_str());
  ASSERT_GT(head, 0);
  ASSERT_GT(core::WriteComment(head, 0, profile, "WORD tail"), 0);
  core::PutFieldNumber(profile, 43, static_cast<std::uint32_t>(head));
  g_posts.clear();
  IndexProfile(4, nullptr, profile.data());
  const Words posts = g_posts;
  EXPECT_NE(posts.end(), std::find(posts.begin(), posts.end(), "+SPLITTINGWORD%29")) << ::testing::PrintToString(posts);
  EXPECT_NE(posts.end(), std::find(posts.begin(), posts.end(), "+TAIL%29"));
  EXPECT_EQ(posts.end(), std::find(posts.begin(), posts.end(), "+SPLITTING%29"));
}

// An engine that delegates to the record engine and lets a test interfere with REQUESTS.
class InterferingEngine : public core::testing::ForwardingEngine {
 public:
  explicit InterferingEngine(core::ExecutorEngine& inner) : ForwardingEngine(inner) {}
  int FindKeyExact(core::ClientCursorState& c, int t, int i, const std::uint8_t* k,
                   std::span<std::uint8_t> r) override {
    if (t == hideTable && hideOnce) {
      // The entry exists, but this find ran just before another session added it.
      hideOnce = false;
      core::SetErrorNumber(core::kErrNotFound);
      return -1;
    }
    return inner_.FindKeyExact(c, t, i, k, r);
  }
  int CheckUpdate(core::ClientCursorState& c, int t, std::span<const std::uint8_t> b,
                  std::span<const std::uint8_t> a) override {
    if (t == kRequestsTable && (changedAlways || deleteOnce)) {
      ++refusedUpdates;
      if (deleteOnce) inner_.DeleteCurrentRecord(c, t);
      deleteOnce = false;
      core::SetErrorNumber(-110);
      return -1;
    }
    return inner_.CheckUpdate(c, t, b, a);
  }

  bool hideOnce = false;
  int hideTable = kRequestsTable;
  bool changedAlways = false;
  bool deleteOnce = false;
  int refusedUpdates = 0;
};

TEST_F(LocalFullText, QueueEntriesSurviveRacesChangesAndDeletions) {
  Open("ds");
  InterferingEngine engine(core::CurrentExecutorEngine());
  core::SetExecutorEngine(&engine);
  const std::vector<std::uint8_t> profile = Profile(5, "doc");
  std::uint16_t flags = 0;

  // The caller's PROFILES cursor is left alone by the look-up of the word list.
  core::CurrentRequestState().cursor.currentRecord[0] = 77;
  ASSERT_EQ(0, QueueIndexRequest(1, profile.data()));
  EXPECT_EQ(77u, core::CurrentRequestState().cursor.currentRecord[0]);
  ASSERT_TRUE(QueueEntry(5, flags));
  EXPECT_EQ(0, flags);
  // A deletion whose first find missed the entry (its add then meets -105) still marks it.
  engine.hideOnce = true;
  ASSERT_EQ(0, QueueIndexRequest(3, profile.data()));
  ASSERT_TRUE(QueueEntry(5, flags));
  EXPECT_EQ(kQueueRemoveOnly, flags);

  // An entry deleted under the update is written anew.
  engine.deleteOnce = true;
  ASSERT_EQ(0, QueueIndexRequest(1, profile.data()));
  ASSERT_TRUE(QueueEntry(5, flags));
  EXPECT_EQ(0, flags);

  // An entry that keeps changing is given up after a bounded number of rounds.
  engine.changedAlways = true;
  engine.refusedUpdates = 0;
  EXPECT_NE(0, QueueIndexRequest(1, profile.data()));
  EXPECT_GT(engine.refusedUpdates, 1);
  EXPECT_LT(engine.refusedUpdates, 20);
}

TEST_F(LocalFullText, AWordCreatedByAnotherSessionMeanwhileIsUpdatedNotDuplicated) {
  Open("ds");
  InterferingEngine engine(core::CurrentExecutorEngine());
  core::SetExecutorEngine(&engine);
  SessionIndexingServices services;
  RequestWordPoster poster(services, 7);
  const std::uint32_t first = poster.PostWord("RACE%1", 0, false);
  ASSERT_NE(0u, first);
  // The lookup misses the word another session has just added: the add meets -105 and the
  // update runs again on the existing record.
  engine.hideTable = kWordsTable;
  engine.hideOnce = true;
  poster.SetDocument(9);
  EXPECT_EQ(first, poster.PostWord("RACE%1", 0, false));
  EXPECT_FALSE(engine.hideOnce);
  EXPECT_EQ((std::vector<std::uint32_t>{7, 9}), Search("RACE%1"));
  // One live record (the slot of the refused add went back to the free list).
  std::ifstream in(root_ / "ds" / "words.dat", std::ios::binary);
  const std::vector<char> words{std::istreambuf_iterator<char>(in), {}};
  int live = 0;
  for (std::size_t at = 10; at + 28 <= words.size(); at += 28)
    live += static_cast<std::uint8_t>(words[at]) != 0xFF ? 1 : 0;
  EXPECT_EQ(1, live);
}

TEST_F(LocalFullText, ALinkedCustomFieldIsIndexedInTheSectionOfItsLink) {
  Open("ds");
  std::vector<std::uint8_t> profile = Profile(8, "x");
  core::PutFieldText(profile, 12, "LINKED");  // custom field 3
  core::CurrentRequestState().controlRecord[168 + 3] = 1;
  IndexProfile(4, nullptr, profile.data());
  core::CurrentRequestState().controlRecord[168 + 3] = 0;
  EXPECT_NE(g_posts.end(), std::find(g_posts.begin(), g_posts.end(), "+LINKED%5"));
  EXPECT_EQ(g_posts.end(), std::find(g_posts.begin(), g_posts.end(), "+LINKED%15"));
}

TEST_F(LocalFullText, BulkPostingGivesTheSamePostingsAsPostingOneByOne) {
  // 130 documents, each with 5 of 12 words: more than 55 documents per word and enough words
  // to flush on both limits.
  auto wordsOf = [](std::uint32_t d) {
    Words w;
    for (std::uint32_t k = 0; k < 5; ++k) w.push_back("W" + std::to_string((d * 7 + k * 3) % 12) + "%1");
    return w;
  };
  std::map<std::string, std::vector<std::uint32_t>> results[2];
  for (int run = 0; run < 2; ++run) {
    Open(run == 0 ? "bulk" : "single");
    core::SetProgramId(run == 0 ? kBulkProgramId : 0);
    SessionIndexingServices services;
    RequestWordPoster poster(services, 0);
    for (std::uint32_t d = 1; d <= 130; ++d) {
      poster.SetDocument(d);
      for (const std::string& w : wordsOf(d)) poster.PostWord(w, 0, false);
    }
    if (run == 0) {
      EXPECT_LT(g_posts.size(), 130u * 5);
      ASSERT_EQ(0, CollectBulkPosting("", false, 0, true));
    }
    core::SetProgramId(0);
    for (int k = 0; k < 12; ++k) {
      const std::string word = "W" + std::to_string(k) + "%1";
      results[run][word] = Search(word);
    }
    g_posts.clear();
  }
  EXPECT_EQ(results[1], results[0]);
  std::set<std::uint32_t> expected;
  for (std::uint32_t d = 1; d <= 130; ++d)
    for (const std::string& w : wordsOf(d))
      if (w == "W0%1") expected.insert(d);
  EXPECT_EQ(std::vector<std::uint32_t>(expected.begin(), expected.end()), results[0]["W0%1"]);
}

// The WORDS record number each opcode 19 of a word carried to the executing side.
std::map<std::string, std::vector<std::uint32_t>> g_sent;

int NumberRecordingUpdate(std::span<std::uint8_t> headerAndSet) {
  const char* word = reinterpret_cast<const char*>(headerAndSet.data() + 5);
  g_sent[std::string(word, strnlen(word, 21))].push_back(core::GetLe32(headerAndSet.data()));
  return UpdateWordPosting(headerAndSet);
}

// One indexing pass over `text` (section 1) for document `d`, as profile indexing runs one.
void IndexText(std::uint32_t d, const std::string& text) {
  SessionIndexingServices services;
  RequestWordPoster poster(services, d);
  WordTree tree(services, poster);
  MemoryTokenReader reader(text);
  TokenBuffer token;
  token.section = 1;
  tree.CollectWords(reader, token);
  tree.PostRemovals();
  tree.Free();
}

// An opcode 19 run on the executing side as another session sends it: the documents, the
// record number 0. The status; `number` gets the answer's record number.
int PostDirectly(const std::string& word, const std::vector<std::uint32_t>& documents, bool removal,
                 std::uint32_t* number = nullptr) {
  std::vector<std::uint8_t> set(SetLimit(), 0);
  if (BuildSetFromList(documents, set) != 0) return -1;
  set.resize(GetSetSize(set));
  std::vector<std::uint8_t> request(26, 0);
  request[4] = removal ? 1 : 0;
  std::memcpy(request.data() + 5, word.data(), word.size());
  request.insert(request.end(), set.begin(), set.end());
  const int status = UpdateWordPosting(request);
  if (number != nullptr) *number = core::GetLe32(request.data());
  return status;
}

std::vector<std::uint8_t> FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(LocalFullText, AWordPostedAgainGoesToItsRecordAndAStaleNumberFallsBackToTheKey) {
  Open("ds");
  g_sent.clear();
  core::CurrentFullTextServices().updateWordPosting = NumberRecordingUpdate;
  IndexText(1, "alpha beta");
  IndexText(2, "alpha beta");
  ASSERT_EQ(2u, g_sent["ALPHA%1"].size());
  EXPECT_EQ(0u, g_sent["ALPHA%1"][0]) << "a word's first post of the session is looked up";
  const std::uint32_t alpha = g_sent["ALPHA%1"][1];
  EXPECT_NE(0u, alpha);
  EXPECT_NE(0u, g_sent["BETA%1"][1]);

  // Another session empties ALPHA, and GAMMA takes its freed record.
  ASSERT_EQ(0, PostDirectly("ALPHA%1", {1, 2}, true));
  std::uint32_t gamma = 0;
  ASSERT_EQ(0, PostDirectly("GAMMA%1", {5}, false, &gamma));
  ASSERT_EQ(alpha, gamma);
  IndexText(3, "alpha");
  EXPECT_EQ(alpha, g_sent["ALPHA%1"].back()) << "the remembered number went out";
  EXPECT_EQ((std::vector<std::uint32_t>{3}), Search("ALPHA%1"));
  EXPECT_EQ((std::vector<std::uint32_t>{5}), Search("GAMMA%1"));
  IndexText(4, "alpha");
  EXPECT_NE(0u, g_sent["ALPHA%1"].back());
  EXPECT_NE(alpha, g_sent["ALPHA%1"].back()) << "the answer replaced the stale number";
  EXPECT_EQ((std::vector<std::uint32_t>{3, 4}), Search("ALPHA%1"));
  EXPECT_EQ((std::vector<std::uint32_t>{1, 2}), Search("BETA%1"));

  // The numbers belong to the dataset they came from.
  Open("other");
  core::CurrentFullTextServices().updateWordPosting = NumberRecordingUpdate;
  IndexText(1, "beta");
  EXPECT_EQ(0u, g_sent["BETA%1"].back());
}

TEST_F(LocalFullText, APostingRewrittenInPlaceChangesOnlyItsSetInItsSlot) {
  Open("ds");
  for (std::uint32_t d : {1u, 2u, 3u, 20u}) ASSERT_EQ(0, PostDirectly("SMALL%1", {d}, false));
  // A large set goes through the update's blocks just before.
  std::vector<std::uint32_t> wide;
  for (std::uint32_t d = 1; d < 40000; d += 3) wide.push_back(d);
  ASSERT_EQ(0, PostDirectly("WIDE%1", wide, false));
  WordRecord small;
  small.SetWord("SMALL%1");
  std::array<std::uint8_t, 64> key{};
  core::BuildKey(kWordsTable, 1, key, small.bytes);
  ASSERT_EQ(0, core::FindRecord(kWordsTable, 1, key.data(), small.bytes));
  const std::uint32_t offset = small.PostingOffset();
  const std::vector<std::uint8_t> before = FileBytes(root_ / "ds" / "ps.kdt");

  ASSERT_EQ(0, PostDirectly("SMALL%1", {20}, true));
  std::vector<std::uint8_t> expected = before;
  std::vector<std::uint8_t> set(SetLimit(), 0);
  ASSERT_EQ(0, BuildSetFromList(std::vector<std::uint32_t>{1, 2, 3}, set));
  ASSERT_LT(GetSetSize(set), small.PostingLength());
  std::copy_n(set.begin(), GetSetSize(set), expected.begin() + offset);
  EXPECT_EQ(expected, FileBytes(root_ / "ds" / "ps.kdt"));
  EXPECT_EQ((std::vector<std::uint32_t>{1, 2, 3}), Search("SMALL%1"));
}

TEST_F(LocalFullText, APostingWhoseSlotAnotherHandleHoldsWaitsForIt) {
  Open("ds");
  ASSERT_EQ(0, PostDirectly("FIRST%1", {1}, false));
  ASSERT_EQ(0, PostDirectly("FIRST%1", {2}, false));  // the first slot of ps.kdt, at 0
  const int other = dosfs::Open((root_ / "ds" / "ps.kdt").string(), dosfs::kReadWrite);
  ASSERT_GE(other, 0);
  int waits = 0;
  core::SetLockWait([&](std::uint32_t) {
    if (waits++ == 0) dosfs::UnlockRegion(other, 0, 4);
  });
  // An opener's lock probe, or any program's lock, on the slot's bytes holds the update back
  // until it goes; then the update and the search go through.
  ASSERT_TRUE(dosfs::LockRegion(other, 0, 4));
  EXPECT_EQ(0, PostDirectly("FIRST%1", {3}, false));
  EXPECT_EQ(1, waits);
  ASSERT_TRUE(dosfs::LockRegion(other, 0, 4));
  waits = 0;
  EXPECT_EQ((std::vector<std::uint32_t>{1, 2, 3}), Search("FIRST%1"));
  EXPECT_EQ(1, waits);
  core::SetLockWait({});
  dosfs::Close(other);
}

}  // namespace
}  // namespace ql::fulltext
