// The full-text opcodes through qlprobe on fresh qldataset directories: postings of WORDS and
// ps.kdt byte for byte as documents are added and removed, term searches with wildcards and
// date terms, and two probe processes racing to create the same word.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/dates.h"
#include "fulltext/document_set.h"
#include "probe_process.h"

namespace ql::fulltext {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using tools::testing::ChildProcess;
using tools::testing::CreateProbeDataset;
using tools::testing::FromHex;
using tools::testing::Hex;
using tools::testing::RunTool;

// Drives the full-text opcodes through child qlprobe processes and checks both what they answer
// and what they leave on disk. Request builds a block, Ask sends it as one line of hex and waits,
// and Read splits the reply into a status and its data. Post and Search sit on top of Ask, while
// File and WordsRecord read the dataset directory directly, so stored bytes are compared without
// the probe's help. Each test has its own dataset, and its probes start on first use. Replies
// carry no tag, so every request sent to a probe must be read back before the next Ask on it.
const std::string kBin = QL_BIN_DIR;

// Numbers are little endian: the total length at 0, the opcode at 6, the index at 12 and the
// parameter at 59. The length counts the 84-byte head too, so a request without data says 84.
Bytes Request(unsigned op, const Bytes& data, unsigned index = 0, std::uint32_t param = 0) {
  Bytes b(84 + data.size(), 0);
  core::PutLe32(&b[0], static_cast<std::uint32_t>(b.size()));
  core::PutLe16(&b[6], static_cast<std::uint16_t>(op));
  core::PutLe16(&b[12], static_cast<std::uint16_t>(index));
  core::PutLe32(&b[59], param);
  // The data of an empty vector may be a null pointer, which memcpy must not be given even for
  // zero bytes.
  if (!data.empty()) std::memcpy(b.data() + 84, data.data(), data.size());
  return b;
}

// The opcode 19 data: record number, remove flag, word, and the single-document form.
Bytes PostData(const std::string& word, std::uint32_t document, bool removal,
               std::uint32_t record = 0) {
  // The word has bytes 5 to 25, so 21 at most, before it would run into the set at 26. The set's
  // first four bytes stay zero and the document number fills its last four, at 30.
  Bytes d(26 + 8, 0);
  core::PutLe32(&d[0], record);
  d[4] = removal ? 1 : 0;
  std::memcpy(&d[5], word.data(), word.size());
  core::PutLe32(&d[26 + 4], document);
  return d;
}

// The term goes out in a fixed 21 bytes padded with zeros, so a longer one would write past the
// buffer.
Bytes Term(const std::string& term) {
  Bytes d(21, 0);
  std::memcpy(d.data(), term.data(), term.size());
  return d;
}

// The expansion is turned round before it is returned, so that tests can compare with ascending
// lists. A set that cannot be expanded comes back empty, just like one without documents; 100000
// is the room offered, far above what these tests post.
std::vector<std::uint32_t> Members(const Bytes& set) {
  std::vector<std::uint32_t> list(100000);
  const long n = ExpandSetToList(set, list);
  if (n < 0) return {};
  list.resize(static_cast<std::size_t>(n));
  return {list.rbegin(), list.rend()};
}

// A WORDS record as words.dat holds it.
Bytes WordRecord(const std::string& word, std::uint16_t length, std::uint32_t offset, std::uint8_t step) {
  // The word takes bytes 0 to 20, the length 21 and 22, the offset 23 to 26 and the step byte 27.
  // For a single document the length is 0 and the offset field holds the document number itself:
  // QUICK%1 with document 7 is (0, 7, 1).
  Bytes r(28, 0);
  std::memcpy(r.data(), word.data(), word.size());
  core::PutLe16(&r[21], length);
  core::PutLe32(&r[23], offset);
  r[27] = step;
  return r;
}

// The status stays -99 when a reply is shorter than a block head, so a broken answer is not
// mistaken for success or for the 1 of a word not found.
struct Answer {
  int status = -99;
  Bytes data;
};

class FullTextProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = CreateProbeDataset(kBin);
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    // The probes go first, so that no child is still working in the directory when it is deleted.
    // The parent is removed because the dataset is a subfolder of the temporary folder made for
    // it.
    probes_.clear();
    fs::remove_all(dir_.parent_path());
  }

  // Starts probes up to number i when they are first asked for. They are held by pointer, so a
  // reference returned earlier stays good when the vector grows; the race test keeps two of them
  // at once.
  ChildProcess& Probe(std::size_t i = 0) {
    while (probes_.size() <= i) {
      probes_.push_back(std::make_unique<ChildProcess>(
          std::vector<std::string>{kBin + "/qlprobe", dir_.string()}));
      EXPECT_TRUE(probes_.back()->Started());
    }
    return *probes_[i];
  }
  // Separate from Ask so that a test may send many requests first and collect the answers
  // afterwards.
  static Answer Read(ChildProcess& probe) {
    std::string line;
    EXPECT_TRUE(probe.ReadLine(line));
    const Bytes b = FromHex(line);
    Answer a;
    if (b.size() < 84) return a;
    // The status is signed: the bytes FF FF have to read as -1, not 65535.
    a.status = static_cast<std::int16_t>(core::GetLe16(&b[8]));
    // The length field decides where the data ends, capped at the bytes that really arrived.
    a.data.assign(b.begin() + 84, b.begin() + std::min<std::size_t>(core::GetLe32(&b[0]), b.size()));
    return a;
  }
  Answer Ask(unsigned op, const Bytes& data, std::size_t probe = 0, unsigned index = 0,
             std::uint32_t param = 0) {
    Probe(probe).Send(Hex(Request(op, data, index, param)));
    return Read(Probe(probe));
  }
  // Record 0 means that the caller knows no record number; the word alone then finds its record,
  // as the repeated FOX%1 posts show.
  Answer Post(const std::string& word, std::uint32_t document, bool removal = false,
              std::uint32_t record = 0) {
    return Ask(19, PostData(word, document, removal, record));
  }
  // Any status but 0 gives an empty list, so a test that must tell "no such word" from other
  // outcomes asks opcode 18 itself.
  std::vector<std::uint32_t> Search(const std::string& term) {
    const Answer a = Ask(18, Term(term));
    if (a.status != 0) return {};
    return Members(a.data);
  }
  // Reads the file afresh at each call, so it shows what the running probe has written so far. A
  // file that does not exist reads as empty.
  Bytes File(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // Record n of words.dat.
  Bytes WordsRecord(std::uint32_t n) const {
    const Bytes all = File("words.dat");
    // Records are numbered from 1 after a 10-byte header, so record 2 starts at 10 + 28 = 38.
    const std::size_t at = 10 + (n - 1) * 28;
    if (all.size() < at + 28) return {};
    return Bytes(all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(at + 28));
  }

  fs::path dir_;
  std::vector<std::unique_ptr<ChildProcess>> probes_;
};

TEST_F(FullTextProbe, AddingAndRemovingDocumentsKeepsWordsAndPostingsAsDescribed) {
  Answer a = Post("QUICK%1", 7);
  ASSERT_EQ(0, a.status);
  ASSERT_EQ(4u, a.data.size());
  // The answer's four bytes are the number of the word's record, which the later posts pass back.
  EXPECT_EQ(1u, core::GetLe32(a.data.data()));
  // One document: the number in the record, nothing in ps.kdt.
  EXPECT_EQ(Hex(WordRecord("QUICK%1", 0, 7, 1)), Hex(WordsRecord(1)));
  EXPECT_EQ(0u, File("ps.kdt").size());
  EXPECT_EQ((std::vector<std::uint32_t>{7}), Search("QUICK%1"));

  // A second document moves the posting into a slot of the set's 11 bytes and 2^2 spare.
  a = Post("QUICK%1", 9, false, 1);
  ASSERT_EQ(0, a.status);
  // Length 15 is 11 + 4, and offset 0 says that this is the first slot in ps.kdt. The step, 2, is
  // the exponent of the spare room.
  EXPECT_EQ(Hex(WordRecord("QUICK%1", 15, 0, 2)), Hex(WordsRecord(1)));
  EXPECT_EQ("020000000300000001400100000000", Hex(File("ps.kdt")));
  EXPECT_EQ((std::vector<std::uint32_t>{7, 9}), Search("QUICK%1"));

  // Down to one document: the single form again, the slot abandoned.
  ASSERT_EQ(0, Post("QUICK%1", 9, true, 1).status);
  EXPECT_EQ(Hex(WordRecord("QUICK%1", 0, 7, 1)), Hex(WordsRecord(1)));
  EXPECT_EQ("020000000300000001400100000000", Hex(File("ps.kdt")));
  EXPECT_EQ((std::vector<std::uint32_t>{7}), Search("QUICK%1"));

  // No document: no record; the search answers 1 with no data.
  ASSERT_EQ(0, Post("QUICK%1", 7, true, 1).status);
  // A first byte of FF marks a freed record. The use of at() also demands that the record still
  // lies in the file: a file cut short would give no bytes and throw.
  EXPECT_EQ(0xFF, WordsRecord(1).at(0));
  a = Ask(18, Term("QUICK%1"));
  EXPECT_EQ(1, a.status);
  EXPECT_TRUE(a.data.empty());
  EXPECT_EQ(1, Ask(18, Term("ABSENT%3")).status);
  // Removing from an absent word does nothing.
  EXPECT_EQ(0, Post("ABSENT%3", 4, true).status);
  // Still the one abandoned slot: neither the removals nor the post for the absent word changed
  // the size of the file.
  EXPECT_EQ(15u, File("ps.kdt").size());
}

TEST_F(FullTextProbe, WordListBlocksAreAppendedReadAndRewritten) {
  const Bytes abc{'a', 'b', 'c'}, defg{'d', 'e', 'f', 'g'}, xyz{'x', 'y', 'z'};
  // The index field carries the block's length here, and the answer is the offset at which the
  // block was appended: 0 first, then 3.
  Answer a = Ask(30, abc, 0, 3);
  ASSERT_EQ(0, a.status);
  EXPECT_EQ(0u, core::GetLe32(a.data.data()));
  a = Ask(30, defg, 0, 4);
  ASSERT_EQ(0, a.status);
  EXPECT_EQ(3u, core::GetLe32(a.data.data()));
  EXPECT_EQ(0, Ask(30, {}, 0, 0).status);  // an empty block changes nothing
  Bytes at(4, 0);
  core::PutLe32(at.data(), 3);
  // To read, the offset goes in the data and the length again in the index.
  a = Ask(31, at, 0, 4);
  ASSERT_EQ(0, a.status);
  EXPECT_EQ(Hex(defg), Hex(a.data));
  // To rewrite, the offset goes in the parameter, because the data is the new block. Bytes 0 to 2
  // change and "defg" behind them must not.
  EXPECT_EQ(0, Ask(32, xyz, 0, 3, 0).status);
  const Bytes file = File("pwl.kdt");
  EXPECT_EQ("xyzdefg", std::string(file.begin(), file.end()));
  // Past the end: a short read fails.
  core::PutLe32(at.data(), 5);
  // Four bytes from offset 5 would end at 9, but the file has only 7.
  EXPECT_NE(0, Ask(31, at, 0, 4).status);
}

TEST_F(FullTextProbe, SlotsAreRewrittenInPlaceWhileTheSetFitsAndMovedWhenItOutgrowsThem) {
  ASSERT_EQ(0, Post("FOX%1", 7).status);
  ASSERT_EQ(0, Post("FOX%1", 9).status);
  ASSERT_EQ(0, Post("FOX%1", 10).status);  // 12 bytes fit the 15-byte slot
  EXPECT_EQ(15u, File("ps.kdt").size());
  EXPECT_EQ(Hex(WordRecord("FOX%1", 15, 0, 2)), Hex(WordsRecord(1)));
  for (std::uint32_t d = 100; d <= 1000; d += 100) ASSERT_EQ(0, Post("FOX%1", d).status);
  const Bytes record = WordsRecord(1);
  // Only growth is checked, of the slot and of its step, not the exact sizes for thirteen
  // documents.
  EXPECT_GT(core::GetLe16(&record[21]), 15u);
  EXPECT_GT(record[27], 2u);
  std::vector<std::uint32_t> expected{7, 9, 10};
  for (std::uint32_t d = 100; d <= 1000; d += 100) expected.push_back(d);
  EXPECT_EQ(expected, Search("FOX%1"));
}

TEST_F(FullTextProbe, ARecordNumberNamingAnotherOrADeletedRecordIsLookedUpByKey) {
  ASSERT_EQ(0, Post("ALPHA%1", 1).status);
  ASSERT_EQ(0, Post("BETA%1", 2).status);
  // Record 2 holds BETA: the post of ALPHA with that number must not touch it.
  Answer a = Post("ALPHA%1", 3, false, 2);
  ASSERT_EQ(0, a.status);
  // The answer names record 1, where ALPHA really lives, and not the 2 that was sent.
  EXPECT_EQ(1u, core::GetLe32(a.data.data()));
  EXPECT_EQ(Hex(WordRecord("BETA%1", 0, 2, 1)), Hex(WordsRecord(2)));
  EXPECT_EQ((std::vector<std::uint32_t>{1, 3}), Search("ALPHA%1"));
  // A freed record: the word is new again.
  ASSERT_EQ(0, Post("BETA%1", 2, true, 2).status);
  a = Post("BETA%1", 5, false, 2);
  ASSERT_EQ(0, a.status);
  EXPECT_EQ((std::vector<std::uint32_t>{5}), Search("BETA%1"));
  EXPECT_EQ((std::vector<std::uint32_t>{1, 3}), Search("ALPHA%1"));
}

TEST_F(FullTextProbe, WildcardTermsAnswerTheUnionOfTheMatchingPostings) {
  const std::map<std::string, std::uint32_t> words{{"QUICK%1", 1}, {"QUACK%2", 2}, {"QUEEN%1", 3},
                                                   {"QUICKLY%1", 4}, {"QUICK%2", 5}, {"RABBIT%2", 6},
                                                   {"ABLE%1", 7}};
  for (const auto& [word, document] : words) ASSERT_EQ(0, Post(word, document).status);
  // With a second document QUICK%1 has its posting in ps.kdt while the other words keep theirs in
  // the record, so the unions below mix both forms.
  ASSERT_EQ(0, Post("QUICK%1", 8).status);
  // A question mark stands for one character and an asterisk for any run, on either side of the
  // percent sign. QU?CK%* takes QUICK%1 (1, 8), QUACK%2 (2) and QUICK%2 (5), but not QUICKLY%1.
  const struct {
    const char* term;
    std::vector<std::uint32_t> documents;
  } cases[] = {
      {"QU?CK%*", {1, 2, 5, 8}}, {"QU?CK%1", {1, 8}}, {"QU*%1", {1, 3, 4, 8}},
      {"*%2", {2, 5, 6}},        {"QUICK*%*", {1, 4, 5, 8}}, {"*", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"Z*%*", {}},              {"A?LE%1", {7}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.documents, Search(c.term)) << c.term;
}

TEST_F(FullTextProbe, DateTermsAnswerTheWholeWeek) {
  // Ten consecutive days of March 1995, one document each, in section 7; one in section 9.
  const std::uint16_t first = core::DateToDays(core::PackDate(1995, 3, 10));
  for (std::uint16_t d = 0; d < 10; ++d) {
    // The words are dates written as year, month and day, so d = 5 posts document 105 under
    // 19950315%7.
    const std::string day = core::FormatDatePattern(core::DaysToDate(first + d));
    ASSERT_EQ(0, Post(day + "%7", 100 + d).status);
  }
  ASSERT_EQ(0, Post("19950315%9", 999).status);
  const std::uint16_t wednesday = core::DateToDays(core::PackDate(1995, 3, 15));
  const int rest = wednesday % 7;
  // A day number that leaves 6 when divided by 7 begins a week; any other day lies rest + 1 days
  // after that start. A remainder of 0 therefore goes back one day.
  const int weekStart = rest == 6 ? wednesday : wednesday - (rest + 1);
  std::vector<std::uint32_t> week;
  for (std::uint16_t d = 0; d < 10; ++d)
    if (first + d >= weekStart && first + d <= weekStart + 6) week.push_back(100 + d);
  // Makes sure the ten days posted cover the whole week, or the searches would be tested against a
  // partial one.
  ASSERT_EQ(7u, week.size());
  EXPECT_EQ(week, Search("19950315!%7"));
  std::vector<std::uint32_t> all = week;
  // 999 is higher than the other numbers, so adding it at the end keeps the expected list
  // ascending.
  all.push_back(999);
  EXPECT_EQ(all, Search("19950315!%*"));
  EXPECT_EQ((std::vector<std::uint32_t>{105}), Search("19950315%7"));
}

TEST_F(FullTextProbe, TwoProcessesCreatingTheSameWordsEndWithOneRecordHoldingBoth) {
  constexpr int kWords = 40;
  ChildProcess& a = Probe(0);
  ChildProcess& b = Probe(1);
  // Both queues are filled before either answer is read, so the creations overlap.
  for (int i = 0; i < kWords; ++i) {
    const std::string word = "RACE" + std::to_string(i) + "%1";
    a.Send(Hex(Request(19, PostData(word, 7, false))));
    b.Send(Hex(Request(19, PostData(word, 9, false))));
  }
  // Every answer has to be taken here, since Search uses the first probe again and would otherwise
  // read a leftover reply to a post.
  for (int i = 0; i < kWords; ++i) {
    EXPECT_EQ(0, Read(a).status);
    EXPECT_EQ(0, Read(b).status);
  }
  for (int i = 0; i < kWords; ++i)
    EXPECT_EQ((std::vector<std::uint32_t>{7, 9}), Search("RACE" + std::to_string(i) + "%1"));
  // One live record per word.
  const Bytes all = File("words.dat");
  int live = 0;
  // A freed record may remain in the file, so the records are counted by their first byte and not
  // by the size of the file.
  for (std::size_t at = 10; at + 28 <= all.size(); at += 28) live += all[at] != 0xFF ? 1 : 0;
  EXPECT_EQ(kWords, live);
}

}  // namespace
}  // namespace ql::fulltext
