// The batch indexer on fresh qldataset directories: in this process over open_connection, the
// documents fetched through document event 21 (QLOAM) from drive Q:, and as two qlindex
// processes working through one queue at once.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/client_requests.h"
#include "core/connection.h"
#include "core/data_dictionary.h"
#include "core/error_state.h"
#include "core/fulltext_seam.h"
#include "core/key_builder.h"
#include "core/program_id.h"
#include "core/program_state.h"
#include "core/recording_hooks.h"
#include "core/record_fields.h"
#include "core/request_opcode.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "core/table_operations.h"
#include "core/table_ops_seams.h"
#include "fulltext/batch_indexer.h"
#include "fulltext/document_set.h"
#include "fulltext/fulltext_services.h"
#include "fulltext/indexer_display.h"
#include "fulltext/word_lists.h"
#include "fulltext/word_postings.h"
#include "fulltext/word_record.h"
#include "platform/dosfs/dosfs.h"
#include "storage/document_events.h"
#include "tools/testsupport/child_process.h"
#include "fulltext/tests/dataset_words.h"
#include "probe_process.h"

namespace ql::fulltext {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Words = testing::WordSet;
using testing::FindProfile;

std::vector<std::uint32_t> Search(const std::string& term) { return testing::SearchDocuments(term); }
Words WordList(std::uint32_t document) { return testing::StoredWordList(document); }
bool Entry(std::uint32_t document, QueueEntry& entry) { return testing::FindQueueEntry(document, entry); }
std::size_t QueueLength() { return testing::QueuedDocuments().size(); }
using tools::testing::RunTool;

const std::string kBin = QL_BIN_DIR;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A little-endian byte image, built field by field.
struct Image {
  Bytes b;
  Image& u8(unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); return *this; }
  // Each step passes on the wider value and u8 keeps its low 8 bits, so 0x1234 becomes 34 12.
  Image& u16(unsigned v) { return u8(v).u8(v >> 8); }
  Image& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Image& str(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); return *this; }
};

// The word-processor kinds: the header (document area at 26 or 30) and an empty index.
Bytes KwDocument(int major, const std::string& text, unsigned key = 0) {
  Image f;
  // These fields take 16 bytes. The index that follows takes 14 for major 2 and 10 otherwise, so
  // the text starts exactly at the stored 30 or 26. A key other than 0 makes an encrypted
  // document.
  f.u8(0xFF).str("KWC").u32(major == 2 ? 30 : 26).u8(1).u8(0).u8(major).u8(0).u16(key).u16(16);
  if (major == 2) {
    f.u8(0).u8(0).u16(1).u32(0).u32(0).u16(0);  // packet index entry 0: one entry
  } else {
    f.u16(0xFFFB).u16(1).u16(0).u32(0);  // prefix index block: its header only
  }
  return f.str(text).b;
}

// A TIFF whose one page carries the text in tag 33581.
Bytes TiffDocument(const std::string& text) {
  Image f;
  f.str("II").u16(42).u32(8);
  // The file header takes 8 bytes and a directory with one entry 2 + 12 + 4 = 18, so the tag's
  // data starts at 26.
  const auto data = static_cast<std::uint32_t>(8 + 18);
  const auto length = static_cast<std::uint32_t>(12 + 8 + 6 + 2 + text.size());
  f.u16(1).u16(33581).u16(7).u32(length).u32(data).u32(0);
  f.u32(0x31746853).u32(4).u32(0);  // "Sht1"
  // The length counts the three 16-bit words and the text: "scanned page" has 12 characters, which
  // gives 18.
  f.u32(0x31747854).u32(static_cast<std::uint32_t>(6 + text.size())).u16(6).u16(static_cast<unsigned>(text.size()));
  return f.u16(0).str(text).b;
}

// What the indexer showed: the documents started and the errors of the run.
class RecordingDisplay final : public IndexerDisplay {
 public:
  void DocumentStarted(std::uint32_t document) override { started.push_back(document); }
  void ErrorsLogged(int count, int) override { errors += count; }
  std::vector<std::uint32_t> started;
  // Adds up over all the runs of one test, since nothing sets it back between them.
  int errors = 0;
};

// Gives each test its own dataset, documents and temporary directory under a fresh root mapped as
// Q:, with an open connection and document events routed to QLOAM. Tests add or rewrite files,
// queue them, call RunBatchIndexer and then look at the postings, the queue, the profile and the
// error log.
class BatchIndexer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qlbi-XXXXXX").string();
    // mkdtemp writes the generated name over the X's in pattern, so root_ is taken from it
    // afterwards.
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    root_ = pattern;
    fs::create_directories(root_ / "docs");
    fs::create_directories(root_ / "tmp");
    fs::permissions(root_ / "tmp", fs::perms::owner_all, fs::perm_options::replace);
    // The mapping has to be in force before the first Q: path is used, which happens in Open.
    setenv("QL_DRIVES", ("C=/;Q=" + root_.string()).c_str(), 1);
    dosfs::ReloadEnvironment();
    ASSERT_EQ(0, RunTool({kBin + "/qldataset", "create", (root_ / "data").string(), "--id", "IDX"}));
    // LogExists iterates over this directory and would throw if it were not there.
    fs::create_directories(root_ / "data" / "status");
    core::recording::Reset();
    SetIndexerDisplay(&display);
    std::vector<std::uint8_t> image(core::ContextSize(), 0);
    // The context comes first, because Open stores the connect string and the workstation item in
    // it.
    core::CreateContext(image);
    RegisterFullTextServices();
    storage::RegisterDocumentEvents();
    Open();
    // Events 21 (slot 3), 6 (slot 5), 7 (slot 6) and 8 (slot 7) through the file-access module.
    AddApplication("FETCH", "QLOAM.INT 21 %P%F %PD%FD");
    AddApplication("INFO", "QLOAM.INT 7 %P%F");
    AddApplication("DIRT", "QLOAM.INT 8 %P");
    AddApplication("DEL", "QLOAM.INT 6 %P%F");
    std::vector<std::uint8_t> before(core::RecordLength(core::kControl), 0);
    ASSERT_EQ(0, core::ReadControlRecord(before));
    std::vector<std::uint8_t> after = before;
    // The field is 188 plus the slot: slot 3 is field 191, and slots 5, 6 and 7 are 193 to 195.
    // Each holds the code of an application added above.
    core::PutFieldText(after, 191, "FETCH");
    core::PutFieldText(after, 193, "DEL");
    core::PutFieldText(after, 194, "INFO");
    core::PutFieldText(after, 195, "DIRT");
    // ChangeTableRecord is given no record number, so the control table's current record is set to
    // 1 first.
    core::CurrentRequestState().cursor.currentRecord[core::kControl] = 1;
    ASSERT_EQ(0, core::ChangeTableRecord(core::kControl, before, after));
  }
  // The order matters: the indexer lets go of the display before the fixture is destroyed, and the
  // connection closes while its context still exists. Emptying the service tables keeps a function
  // replaced by one test from reaching the next.
  void TearDown() override {
    SetIndexerDisplay(nullptr);
    Close();
    core::CurrentTableOpsServices() = {};
    core::CurrentFullTextServices() = {};
    core::FreeContext();
    unsetenv("QL_DRIVES");
    dosfs::ReloadEnvironment();
    fs::remove_all(root_);
  }

  // Called by SetUp, and again by the test that closes the connection while other processes work
  // on the dataset.
  void Open() {
    core::SetContextText(core::kCtxConnectString, "Q:\\DATA:IDX");
    std::vector<std::uint8_t> workstation(core::ContextItemSize(core::kCtxWorkstation), 0);
    // The temporary directory sits at byte 128 of the workstation item. The 7 characters are
    // copied without a terminator; the zeroed buffer supplies it.
    std::memcpy(workstation.data() + 128, "Q:\\TMP\\", 7);
    core::SetContextItem(core::kCtxWorkstation, workstation);
    SetExempt(true);
    // With -1 a run returns when the queue is empty. The test of the empty queue sets 0 to get the
    // wait for a key instead.
    core::SetContextWord(core::kCtxIndexRunMinutes, -1);
    ASSERT_EQ(0, core::open_connection());
    // Set only after the connection opened, so that Close does not close one that never was.
    open_ = true;
    ASSERT_EQ(0, LoadIndexingTables());
  }
  static void SetExempt(bool exempt) {
    const std::uint8_t letter = exempt ? 'Y' : 'N';
    core::SetContextItem(core::kCtxSecurityExempt, std::span(&letter, 1));
  }
  void Close() {
    // Lets TearDown call Close again after a test has already done so.
    if (!open_) return;
    open_ = false;
    core::close_connection();
  }

  static void AddApplication(const std::string& code, const std::string& command) {
    std::vector<std::uint8_t> app(core::RecordLength(core::kApplicat), 0);
    core::PutFieldText(app, 87, code);
    core::PutFieldText(app, 89, command);
    ASSERT_EQ(0, core::AddTableRecord(core::kApplicat, app));
  }

  // A profile whose file Q:\DOCS\<name> holds `bytes`, queued for content indexing.
  std::vector<std::uint8_t> AddDocument(std::uint32_t document, const std::string& name, const Bytes& bytes,
                                        bool queue = true) {
    // The file is written before the entry is queued, so the indexer finds it when it gets to the
    // document.
    WriteDocument(name, bytes);
    std::vector<std::uint8_t> p(core::RecordLength(core::kProfiles), 0);
    core::PutFieldNumber(p, 1, document);
    core::PutFieldText(p, 9, "profile");
    core::PutFieldText(p, 4, "PUBLIC");
    core::PutFieldText(p, 7, "Q:\\DOCS\\");
    core::PutFieldText(p, 8, name);
    // Field 30 marks a document in use. Tests that need one checked out change it to "Y" later.
    core::PutFieldText(p, 30, "N");
    core::PutFieldText(p, 31, "I");
    // EXPECT and not ASSERT: a fatal assertion needs a function returning void, and this one
    // returns the record.
    EXPECT_EQ(0, core::AddTableRecord(core::kProfiles, p));
    if (queue) {
      EXPECT_EQ(0, QueueIndexRequest(1, p.data()));
    }
    // The image as added can serve as the old record in a later ChangeTableRecord.
    return p;
  }
  // Replaces what the file held but queues nothing, so a test that rewrites a document must call
  // QueueIndexRequest itself.
  void WriteDocument(const std::string& name, const Bytes& bytes) {
    std::ofstream(root_ / "docs" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  bool LogExists() const {
    for (const auto& e : fs::directory_iterator(root_ / "data" / "status")) {
      // Matches the start of the name, so the rest of the log's name does not matter.
      if (e.path().filename().string().starts_with("inderr")) return true;
    }
    return false;
  }

  fs::path root_;
  bool open_ = false;
  RecordingDisplay display;
};

TEST_F(BatchIndexer, IndexesEveryFormatRemovesTheEntriesAndRecordsTheLists) {
  AddDocument(1, "PLAIN.TXT", Text("plain alpha text"));
  AddDocument(2, "OLD.KW", KwDocument(1, "older kind words"));
  AddDocument(3, "NEW.KW", KwDocument(2, "newer.kind.words."));
  AddDocument(4, "SCAN.TIF", TiffDocument("scanned page"));
  ASSERT_EQ(QueueLength(), 4);

  EXPECT_EQ(RunBatchIndexer(), 144) << "the queue ran empty";
  EXPECT_EQ(QueueLength(), 0);
  // Words are kept in upper case with "%1" behind them, whatever the case in the document.
  EXPECT_EQ(Search("ALPHA%1"), (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(Search("OLDER%1"), (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(Search("NEWER%1"), (std::vector<std::uint32_t>{3}));
  // The word stands in both word-processor documents, so this also checks that a posting can hold
  // more than one document.
  EXPECT_EQ(Search("KIND%1"), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(Search("SCANNED%1"), (std::vector<std::uint32_t>{4}));
  EXPECT_EQ(WordList(1), (Words{"PLAIN%1", "ALPHA%1", "TEXT%1"}));
  EXPECT_EQ(WordList(4), (Words{"SCANNED%1", "PAGE%1"}));
  EXPECT_FALSE(LogExists()) << "a run without errors leaves no log";
  EXPECT_EQ(display.started, (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_TRUE(fs::is_empty(root_ / "tmp")) << "the copy is deleted";
  EXPECT_EQ(core::ProgramId(), 0) << "the program id is given back";
}

TEST_F(BatchIndexer, ReindexingPostsTheDifferencesAndAWordListThatGrewMoves) {
  // Document 6 makes words a<i> and b<i> by turns, so every other WORDS record is an a<i>.
  std::string turns, many = "two three";
  for (int i = 0; i < 150; ++i) {
    // Gives " a0 b0 a1 b1" and so on up to b149, 300 words in all, while document 7 will get just
    // the a's.
    turns += " a" + std::to_string(i) + " b" + std::to_string(i);
    many += " a" + std::to_string(i);
  }
  AddDocument(6, "OTHER.TXT", Text(turns));
  AddDocument(7, "DOC.TXT", Text("one two three"));
  RunBatchIndexer();
  const auto first = FindProfile(7);
  // Field 36 of the profile is the position of the stored word list and field 37 its length.
  const std::uint32_t firstPosition = core::GetFieldNumber(first, 36);

  // A hundred and fifty words more, scattered over WORDS: the list outgrows its block.
  WriteDocument("DOC.TXT", Text(many));
  // Queued from the profile as the first run left it, which is how the entry comes to carry the
  // old list.
  QueueIndexRequest(1, first.data());
  QueueEntry entry;
  ASSERT_TRUE(Entry(7, entry));
  EXPECT_EQ(entry.ListPosition(), firstPosition) << "the entry carries the stored list";
  RunBatchIndexer();
  EXPECT_TRUE(Search("ONE%1").empty()) << "a word that went is removed";
  // Document 6 had the word before, so document 7 has to be added to an existing posting.
  EXPECT_EQ(Search("A149%1"), (std::vector<std::uint32_t>{6, 7}));
  // The 150 a's plus TWO and THREE; ONE is no longer in the text.
  EXPECT_EQ(WordList(7).size(), 152u);
  EXPECT_NE(core::GetFieldNumber(FindProfile(7), 36), firstPosition) << "the longer list moved";

  // A shorter list is written over the block it had.
  const std::uint32_t grown = core::GetFieldNumber(FindProfile(7), 36);
  WriteDocument("DOC.TXT", Text("two"));
  QueueIndexRequest(1, FindProfile(7).data());
  RunBatchIndexer();
  EXPECT_EQ(core::GetFieldNumber(FindProfile(7), 36), grown);
  EXPECT_EQ(WordList(7), (Words{"TWO%1"}));
  EXPECT_TRUE(Search("THREE%1").empty());
}

TEST_F(BatchIndexer, ADeletedDocumentLosesItsTextWordsAndItsEntry) {
  AddDocument(5, "GONE.TXT", Text("vanishing words"));
  AddDocument(6, "STAYS.TXT", Text("staying words"));
  RunBatchIndexer();
  // Both documents share WORDS, so the check after the removal shows that document 6 keeps its
  // posting when document 5 loses its own.
  ASSERT_EQ(Search("WORDS%1"), (std::vector<std::uint32_t>{5, 6}));
  std::vector<std::uint8_t> search(core::RecordLength(core::kProfiles), 0);
  // Finding the profile also makes it the current record, and that is the one DeleteTableRecord
  // removes, as it is given the table alone.
  ASSERT_FALSE(FindProfile(5).empty());
  ASSERT_EQ(0, core::DeleteTableRecord(core::kProfiles));  // queues a removal (0x08)
  QueueEntry entry;
  ASSERT_TRUE(Entry(5, entry));
  ASSERT_TRUE(entry.Flags() & kQueueRemoveOnly);

  RunBatchIndexer();
  EXPECT_TRUE(Search("VANISHING%1").empty());
  EXPECT_EQ(Search("WORDS%1"), (std::vector<std::uint32_t>{6}));
  EXPECT_EQ(QueueLength(), 0);
}

TEST_F(BatchIndexer, AFileThatIsGoneDropsTheEntryUnlessTheDocumentIsInUse) {
  AddDocument(8, "MISSING.TXT", Text("x"));
  auto inUse = AddDocument(9, "OUT.TXT", Text("y"));
  std::vector<std::uint8_t> after = inUse;
  core::PutFieldText(after, 30, "Y");
  // Makes document 9 the current record for the change that follows.
  ASSERT_FALSE(FindProfile(9).empty());
  ASSERT_EQ(0, core::ChangeTableRecord(core::kProfiles, inUse, after));
  // Both files go, so the two documents differ just in the in-use mark, and that alone decides
  // which entry stays.
  fs::remove(root_ / "docs" / "MISSING.TXT");
  fs::remove(root_ / "docs" / "OUT.TXT");

  // Forgets the calls made during the set-up, so the check below sees those of the run.
  core::recording::Reset();
  RunBatchIndexer();
  EXPECT_TRUE(core::recording::CallsOf("ShowErrorBox").empty()) << "an unattended run shows no box";
  QueueEntry entry;
  EXPECT_FALSE(Entry(8, entry)) << "the document is gone";
  ASSERT_TRUE(Entry(9, entry)) << "a document in use comes back";
  EXPECT_EQ(entry.Flags(), kQueueRetry) << "retried after 3 hours";
  EXPECT_TRUE(LogExists()) << "the failed fetch is logged";
}

TEST_F(BatchIndexer, AFailedDocumentKeepsItsListAndItsEntry) {
  AddDocument(3, "A.TXT", Text("first words"));
  RunBatchIndexer();
  // Taken before the failing run, to show afterwards that neither the profile nor its list fields
  // changed.
  const auto stored = FindProfile(3);
  WriteDocument("A.TXT", Text("first other words"));
  QueueIndexRequest(1, stored.data());

  // The posting of a word fails: the document is not done.
  core::CurrentFullTextServices().updateWordPosting = [](std::span<std::uint8_t>) { return 9; };
  core::recording::Reset();
  RunBatchIndexer();
  // Puts the real function back in place of the failing one.
  RegisterFullTextServices();
  QueueEntry entry;
  ASSERT_TRUE(Entry(3, entry));
  EXPECT_EQ(entry.Flags(), kQueueRetry);
  // The entry still describes the stored list, which a later retry needs to tell which words came
  // and went.
  EXPECT_EQ(entry.ListPosition(), core::GetFieldNumber(stored, 36));
  EXPECT_EQ(entry.ListLength(), core::GetFieldNumber(stored, 37));
  EXPECT_EQ(FindProfile(3), stored) << "the profile keeps its list";
  EXPECT_TRUE(LogExists()) << "the failure is logged";
  EXPECT_GT(display.errors, 0);
  EXPECT_TRUE(core::recording::CallsOf("ShowErrorBox").empty()) << "program 17 logs instead of showing";
}

TEST_F(BatchIndexer, AListThatCannotBeWrittenOverItsBlockLeavesTheDocumentQueued) {
  AddDocument(3, "A.TXT", Text("first other words"));
  RunBatchIndexer();
  WriteDocument("A.TXT", Text("first"));
  QueueIndexRequest(1, FindProfile(3).data());

  // The shorter list goes over its old block, and that write fails.
  core::CurrentFullTextServices().writePwlBlock = [](std::uint32_t, std::span<const std::uint8_t>) {
    core::SetLastErrorText("refused");
  };
  RunBatchIndexer();
  RegisterFullTextServices();
  QueueEntry entry;
  ASSERT_TRUE(Entry(3, entry)) << "not done: the stored list is not the postings'";
  EXPECT_EQ(entry.Flags(), kQueueRetry);
  EXPECT_TRUE(LogExists());
}

// The fetch of document 2 queues it again (as a change while it is indexed would); the fetch
// of document 4 finds its entry deleted by another session meanwhile.
int g_fetches = 0;
// Stands in for the fetch of a document's copy. It finds the profile by number, interferes for
// documents 2 and 4, and otherwise copies the file named in field 8 as a normal fetch would.
int FetchMeddling(std::uint32_t document, std::string_view copy) {
  ++g_fetches;
  std::vector<std::uint8_t> p(core::RecordLength(core::kProfiles), 0);
  core::PutFieldNumber(p, 1, document);
  std::array<std::uint8_t, core::kKeyBufferSize> key{};
  core::BuildKey(core::kProfiles, 1, key, p);
  core::FindRecord(core::kProfiles, 1, key.data(), p);
  // Queues again on the first fetch alone; doing so every time would keep the queue from running
  // empty. This relies on document 2 being fetched before document 4.
  if (document == 2 && g_fetches == 1) QueueIndexRequest(1, p.data());
  if (document == 4) {
    QueueEntry e;
    // An entry starts with its document number, low byte first, and the key is built from that.
    core::PutLe32(e.bytes.data(), 4);
    core::BuildKey(kRequestsTable, 1, key, e.bytes);
    if (core::FindRecord(kRequestsTable, 1, key.data(), e.bytes) == 0) core::DeleteRecord(kRequestsTable);
    // Reports a failed fetch. With the entry gone there is nothing left to mark for a retry.
    return -1;
  }
  const std::string name = core::GetFieldText(p, 8);
  return core::CopyFileBlocks("Q:\\DOCS\\" + name, copy, false);
}

TEST_F(BatchIndexer, ADocumentQueuedAgainIsIndexedOnceMoreAndADeletedEntryEndsItsRetries) {
  AddDocument(2, "TWICE.TXT", Text("again"));
  AddDocument(4, "LOST.TXT", Text("lost"));
  // The counter is global and must start at 0, or document 2 would not be queued again when the
  // test is repeated in one process.
  g_fetches = 0;
  core::CurrentTableOpsServices().fetchDocumentCopy = FetchMeddling;
  RunBatchIndexer();
  EXPECT_EQ(g_fetches, 3) << "document 2 twice, document 4 once";
  EXPECT_EQ(Search("AGAIN%1"), (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(QueueLength(), 0);
}

TEST_F(BatchIndexer, AnEncryptedDocumentIsDroppedAndOneTheUserMayNotSeeWaits) {
  // The key 0x1234 in the header marks the document as encrypted.
  AddDocument(1, "SECRET.KW", KwDocument(1, "hidden", 0x1234));
  RunBatchIndexer();
  QueueEntry entry;
  EXPECT_FALSE(Entry(1, entry));
  EXPECT_TRUE(Search("HIDDEN%1").empty());
  EXPECT_EQ(display.errors, 1);

  // Without the exemption (and without strings naming the public word) no listed document
  // may be seen: its entry waits.
  AddDocument(2, "PRIV.TXT", Text("private words"));
  SetExempt(false);
  RunBatchIndexer();
  ASSERT_TRUE(Entry(2, entry));
  EXPECT_EQ(entry.Flags(), kQueueRetry);
  EXPECT_TRUE(Search("PRIVATE%1").empty());
}

TEST_F(BatchIndexer, AnEmptyQueueWaitsForAKeyAndEscapeEndsTheRun) {
  core::SetContextWord(core::kCtxIndexRunMinutes, 0);
  // 27 is the code of Escape, returned by the recorded hook without a real wait.
  core::recording::SetResult("WaitForKeyOrTimeout", 27);
  // Kept to check that the run puts the program state back when it is ended by a key.
  const int state = core::CurrentProgramState();
  RunBatchIndexer();
  const auto waits = core::recording::CallsOf("WaitForKeyOrTimeout");
  // Fatal, because the next line reads the first call.
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0].args[0], "120");
  EXPECT_EQ(core::CurrentProgramState(), state);
}

TEST_F(BatchIndexer, TwoIndexersAtOnceTakeEachDocumentOnce) {
  constexpr std::uint32_t kDocuments = 40;
  for (std::uint32_t d = 1; d <= kDocuments; ++d)
    AddDocument(d, "D" + std::to_string(d) + ".TXT", Text("common word" + std::to_string(d)));
  // Gives up this process's connection, so the two indexers have the dataset to themselves.
  Close();
  auto start = [&] {
    testsupport::ChildOptions o;
    o.args = {kBin + "/qlindex", "Q:\\DATA", "IDX", "Q:\\TMP\\"};
    o.pipeInput = false;
    return o;
  };
  // Both are started before either is waited for; otherwise the first could empty the queue alone.
  testsupport::ChildProcess a(start()), b(start());
  ASSERT_TRUE(a.Started() && b.Started());
  ASSERT_EQ(a.Wait(60000), 0) << a.Output();
  ASSERT_EQ(b.Wait(60000), 0) << b.Output();
  auto indexed = [](const std::string& output) {
    // A multiset keeps repeats, so a document taken twice shows up as an extra number where a set
    // would hide it.
    std::multiset<std::uint32_t> documents;
    const std::regex line("Indexing ([0-9]+)");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
      documents.insert(static_cast<std::uint32_t>(std::stoul((*it)[1])));
    return documents;
  };
  std::multiset<std::uint32_t> all = indexed(a.Output());
  const auto other = indexed(b.Output());
  // Merges both outputs, because how the documents are shared out depends on timing; only the
  // total is fixed.
  all.insert(other.begin(), other.end());
  std::multiset<std::uint32_t> expected;
  for (std::uint32_t d = 1; d <= kDocuments; ++d) expected.insert(d);
  EXPECT_EQ(all, expected) << "each document once:\n" << a.Output() << "\n--\n" << b.Output();
  // Connects again to read the queue and the postings the children left. TearDown closes this
  // connection.
  Open();
  EXPECT_EQ(QueueLength(), 0);
  // Every document contains the word, so 40 hits show that no posting was lost when both processes
  // updated the same word.
  EXPECT_EQ(Search("COMMON%1").size(), kDocuments);
}

}  // namespace
}  // namespace ql::fulltext
