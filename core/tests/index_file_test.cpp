// The B+tree index file: the byte layout of a split, and a randomised model test against
// std::multimap with the structural checker run after every operation, at every M that the
// tables' key lengths give.
#include "core/index_file.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/byte_order.h"
#include "core/tests/index_checker.h"
#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/tests/temp_drive.h"

namespace ql::core {
namespace {

using testing::IndexChecker;
using testing::IndexEntry;

class IndexFixture {
 public:
  explicit IndexFixture(std::uint32_t keyLength) : keyLength_(keyLength) {
    handle_ = dosfs::Open("C:\\test.x01", dosfs::kReadWrite | dosfs::kCreate);
    EXPECT_GE(handle_, 0);
    EXPECT_TRUE(IndexFile::WriteEmptyFile(handle_, keyLength));
    index_ = std::make_unique<IndexFile>(handle_, 5);
  }
  ~IndexFixture() { dosfs::Close(handle_); }

  IndexFile& index() { return *index_; }
  std::filesystem::path HostPath() const { return drive_.root() / "test.x01"; }
  std::string ReadFile() const { return drive_.ReadHostFile("test.x01"); }
  std::uint32_t keyLength() const { return keyLength_; }

  // A key of K bytes that orders as v does.
  std::string Key(std::uint32_t v) const {
    std::string key(keyLength_, '\0');
    std::uint8_t be[4];
    PutBe32(be, v);
    const std::uint32_t n = std::min<std::uint32_t>(keyLength_, 4);
    for (std::uint32_t i = 0; i < n; ++i) key[i] = static_cast<char>(be[4 - n + i]);
    for (std::uint32_t i = n; i < keyLength_; ++i) key[i] = static_cast<char>('A' + (v + i) % 26);
    return key;
  }
  static const std::uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
  }

  std::vector<IndexEntry> CheckedEntries() {
    IndexChecker checker(HostPath());
    const std::string problems = checker.Check();
    EXPECT_EQ(problems, "");
    depth_ = checker.Depth();
    return checker.Entries();
  }
  std::uint32_t depth() const { return depth_; }

 private:
  // Destroyed after the drive: later tests in this process see the environment again.
  struct ReloadAfterDrive {
    ~ReloadAfterDrive() { dosfs::ReloadEnvironment(); }
  } reload_;
  dosfs::testing::TempDrive drive_;
  std::uint32_t keyLength_;
  int handle_ = -1;
  std::unique_ptr<IndexFile> index_;
  std::uint32_t depth_ = 0;
};

std::vector<IndexEntry> WalkForward(IndexFixture& f) {
  std::vector<IndexEntry> seen;
  SavedPosition cursor;
  for (std::uint32_t r = f.index().First(cursor); r != 0; r = f.index().Next(cursor, r)) {
    seen.push_back({std::string(reinterpret_cast<const char*>(cursor.key.data()), f.keyLength()), r});
  }
  return seen;
}

std::vector<IndexEntry> WalkBackward(IndexFixture& f) {
  std::vector<IndexEntry> seen;
  SavedPosition cursor;
  for (std::uint32_t r = f.index().Last(cursor); r != 0; r = f.index().Previous(cursor, r)) {
    seen.push_back({std::string(reinterpret_cast<const char*>(cursor.key.data()), f.keyLength()), r});
  }
  std::reverse(seen.begin(), seen.end());
  return seen;
}

TEST(IndexFileLayout, AscendingInsertsSplitTheLastLeafIntoMMinusOneAndOne) {
  IndexFixture f(4);
  const std::uint32_t M = MaxEntriesForKeyLength(4);
  ASSERT_EQ(M, 253u);
  EXPECT_EQ(f.ReadFile().size(), 2048u);
  SavedPosition cursor;
  for (std::uint32_t v = 1; v <= M + 1; ++v) {
    ASSERT_EQ(f.index().Insert(cursor, IndexFixture::Bytes(f.Key(v)), 1000 + v, true), 0);
  }
  const std::string file = f.ReadFile();
  ASSERT_EQ(file.size(), 4u * 2048u);
  auto u8 = [&](std::size_t at) { return reinterpret_cast<const std::uint8_t*>(file.data()) + at; };
  // Header: root 3, K 4, M 253, no free node, next node 4, flag 0, first leaf 1, last leaf 2.
  std::vector<std::uint8_t> header(2048, 0);
  IndexHeader h;
  h.root = 3, h.keyLength = 4, h.maxEntries = 253, h.freeHead = 0, h.nextNode = 4;
  h.busy = 0, h.firstLeaf = 1, h.lastLeaf = 2;
  h.Encode(header.data());
  EXPECT_EQ(0, std::memcmp(u8(0), header.data(), 2048));

  auto expectNode = [&](std::uint32_t n, bool inner, std::uint16_t counter, std::uint32_t parent,
                        std::uint32_t prev, std::uint32_t next, std::uint32_t field18,
                        std::vector<std::pair<std::uint32_t, std::uint32_t>> entries) {
    IndexNode node(4);
    node.SetInner(inner);
    node.SetCounter(counter);
    node.SetParent(parent);
    node.SetPrev(prev);
    node.SetNext(next);
    node.SetField18(field18);
    std::uint32_t i = 1;
    for (auto [v, ptr] : entries) node.InsertEntry(i++, IndexFixture::Bytes(f.Key(v)), ptr);
    EXPECT_EQ(0, std::memcmp(u8(n * 2048), node.Bytes(), 2048)) << "node " << n;
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> first;
  for (std::uint32_t v = 1; v <= M - 1; ++v) first.push_back({v, 1000 + v});
  // Node 1 was written once per insert and once by the split.
  expectNode(1, false, M + 1, 3, 0, 2, 0, first);
  // The M-th key went up; its record is entry 0 of the second leaf.
  expectNode(2, false, 1, 3, 1, 0, 1000 + M, {{M + 1, 1000 + M + 1}});
  expectNode(3, true, 1, 0, 0, 0, 1, {{M, 2}});
  // The cursor stands on the new entry.
  EXPECT_EQ(cursor.node, 2u);
  EXPECT_EQ(cursor.entry, 1u);

  const auto entries = f.CheckedEntries();
  ASSERT_EQ(entries.size(), M + 1);
  EXPECT_EQ(WalkForward(f), entries);
  EXPECT_EQ(WalkBackward(f), entries);
  SavedPosition walk;
  EXPECT_EQ(f.index().Last(walk), 1000 + M + 1);
  EXPECT_EQ(f.index().Next(walk, 1000 + M + 1), 0u);  // past the end
  EXPECT_EQ(f.index().Next(walk, 1000 + M + 1), 0u);  // and stays there
  EXPECT_EQ(f.index().Previous(walk, 0), 1000 + M + 1);
}

TEST(IndexFileLayout, EmptyIndexAndSearchBeyondTheLastKey) {
  IndexFixture f(4);
  SavedPosition cursor;
  EXPECT_EQ(f.index().First(cursor), 0u);
  EXPECT_EQ(f.index().Last(cursor), 0u);
  EXPECT_EQ(f.index().Next(cursor, 0), 0u);
  EXPECT_EQ(f.index().Previous(cursor, 0), 0u);
  for (std::uint32_t v = 10; v <= 30; v += 10) {
    f.index().Insert(cursor, IndexFixture::Bytes(f.Key(v)), v, true);
  }
  EXPECT_EQ(f.index().Search(cursor, IndexFixture::Bytes(f.Key(20))), 20);
  EXPECT_EQ(f.index().Search(cursor, IndexFixture::Bytes(f.Key(15))), -20);
  EXPECT_EQ(f.index().Search(cursor, IndexFixture::Bytes(f.Key(99))), 0);
  EXPECT_EQ(cursor.node, 0u);
  EXPECT_EQ(f.index().Next(cursor, 0), 10u);  // a cursor without position starts at the first
  const SavedPosition onTen = cursor;
  EXPECT_EQ(f.index().Insert(cursor, IndexFixture::Bytes(f.Key(20)), 77, true), -1);
  EXPECT_EQ(f.CheckedEntries().size(), 3u);
  EXPECT_EQ(cursor.key, onTen.key);  // a refused insert leaves the cursor as it was
  EXPECT_EQ(f.index().Next(cursor, 10), 20u);

  // A search for a missing key stands on the first greater entry; after another client
  // changed the leaf, next goes on after that entry, as it does when nothing changed.
  SavedPosition other;
  for (bool changed : {false, true}) {
    EXPECT_EQ(f.index().Search(cursor, IndexFixture::Bytes(f.Key(15))), -20);
    if (changed) f.index().Insert(other, IndexFixture::Bytes(f.Key(40 + 1)), 41, true);
    EXPECT_EQ(f.index().Next(cursor, 20), 30u) << changed;
  }
  // A saved key deleted meanwhile: next answers the first greater entry itself.
  EXPECT_EQ(f.index().Search(cursor, IndexFixture::Bytes(f.Key(20))), 20);
  f.index().Delete(other, IndexFixture::Bytes(f.Key(20)), 20);
  EXPECT_EQ(f.index().Next(cursor, 20), 30u);
  EXPECT_EQ(f.index().Previous(cursor, 30), 10u);
}

// One leaf, first and last: a cursor whose leaf lost entries before it carries an entry
// number beyond the leaf's new count. It is found again by its key, not taken for past the
// end, in both directions; a cursor past the end stays there until a greater key exists.
TEST(IndexFileLayout, ACursorInTheLastLeafIsFoundAgainByItsKeyAfterEntriesBeforeItGo) {
  IndexFixture f(4);
  SavedPosition other;
  for (std::uint32_t v = 1; v <= 10; ++v) {
    f.index().Insert(other, IndexFixture::Bytes(f.Key(v)), v, true);
  }
  auto cursorOn = [&](std::uint32_t v) {
    SavedPosition c;
    EXPECT_EQ(f.index().Search(c, IndexFixture::Bytes(f.Key(v))), v);
    return c;
  };
  SavedPosition onEight = cursorOn(8);
  SavedPosition onTen = cursorOn(10);
  SavedPosition pastEnd = onTen;
  EXPECT_EQ(f.index().Next(pastEnd, 10), 0u);
  for (std::uint32_t v = 2; v <= 6; ++v) f.index().Delete(other, IndexFixture::Bytes(f.Key(v)), v);
  ASSERT_GT(onEight.entry, 10u - 5u) << "the fixture puts the stale entry past the new count";

  struct Case {
    const char* what;
    SavedPosition cursor;
    std::uint32_t current, next, previous;
  };
  for (const Case& c : {Case{"on 8", onEight, 8, 9, 7}, Case{"on the last key", onTen, 10, 0, 9}}) {
    SavedPosition forward = c.cursor, backward = c.cursor;
    EXPECT_EQ(f.index().Next(forward, c.current), c.next) << c.what;
    EXPECT_EQ(f.index().Previous(backward, c.current), c.previous) << c.what;
  }
  SavedPosition forward = pastEnd;
  EXPECT_EQ(f.index().Next(forward, 10), 0u);
  // The last keys go as well: past the end, previous answers the greatest key left.
  for (std::uint32_t v : {9u, 10u}) f.index().Delete(other, IndexFixture::Bytes(f.Key(v)), v);
  SavedPosition backward = pastEnd;
  forward = pastEnd;
  EXPECT_EQ(f.index().Next(forward, 10), 0u);
  EXPECT_EQ(f.index().Previous(backward, 10), 8u);
}

TEST(IndexFileLayout, DeletingASeparatorMovesTheSmallestKeyOfItsRightSubtreeUp) {
  IndexFixture f(4);
  const std::uint32_t M = MaxEntriesForKeyLength(4);
  SavedPosition cursor;
  // The second leaf gets more than M / 2 entries, so the delete needs no rebalancing.
  for (std::uint32_t v = 1; v <= M + 1 + M / 2 + 2; ++v) {
    f.index().Insert(cursor, IndexFixture::Bytes(f.Key(v)), v, true);
  }
  // Key M is the separator; key M + 1 takes its place and the cursor stands before it.
  ASSERT_EQ(f.index().Delete(cursor, IndexFixture::Bytes(f.Key(M)), M), 0);
  const std::string file = f.ReadFile();
  IndexNode root(4);
  std::memcpy(root.Bytes(), file.data() + 3 * 2048, 2048);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(root.Key(1)), 4), f.Key(M + 1));
  EXPECT_EQ(f.index().Next(cursor, M - 1), M + 1);
  f.CheckedEntries();
}

// Random inserts, deletes, finds and walks against a multimap, checked after every operation.
void RunModel(std::uint32_t keyLength, bool unique, std::uint32_t keySpace, int operations,
              std::uint32_t seed) {
  SCOPED_TRACE("K " + std::to_string(keyLength) + (unique ? " unique" : " duplicates"));
  IndexFixture f(keyLength);
  std::mt19937 random(seed);
  std::multimap<std::string, std::uint32_t> model;
  std::uint32_t nextRecord = 1;
  SavedPosition cursor;
  std::uint32_t maxDepth = 0;
  auto sortedModel = [&] {
    std::vector<IndexEntry> v;
    for (auto& [k, r] : model) v.push_back({k, r});
    std::sort(v.begin(), v.end(), [](auto& a, auto& b) {
      return a.key != b.key ? a.key < b.key : a.record < b.record;
    });
    return v;
  };
  auto sortedTree = [](std::vector<IndexEntry> v) {
    std::stable_sort(v.begin(), v.end(), [](auto& a, auto& b) {
      return a.key != b.key ? a.key < b.key : a.record < b.record;
    });
    return v;
  };
  // Grow to about two thirds of the key space, then shrink, then grow again.
  for (int op = 0; op < operations; ++op) {
    const int phase = op * 3 / operations;
    const int insertShare = phase == 1 ? 30 : 70;
    const int roll = static_cast<int>(random() % 100);
    if (roll < insertShare) {
      const std::string key = f.Key(random() % keySpace);
      const bool exists = model.count(key) != 0;
      const int r = f.index().Insert(cursor, IndexFixture::Bytes(key), nextRecord, unique);
      if (unique && exists) {
        ASSERT_EQ(r, -1);
      } else {
        ASSERT_EQ(r, 0);
        model.emplace(key, nextRecord);
        // The cursor stands on the new entry: its neighbours in index order are next to it.
        const auto tree = f.CheckedEntries();
        const auto at = std::find(tree.begin(), tree.end(), IndexEntry{key, nextRecord});
        ASSERT_NE(at, tree.end());
        SavedPosition forward = cursor, backward = cursor;
        const std::uint32_t after = at + 1 == tree.end() ? 0 : (at + 1)->record;
        const std::uint32_t before = at == tree.begin() ? 0 : (at - 1)->record;
        ASSERT_EQ(f.index().Next(forward, nextRecord), after) << "after operation " << op;
        ASSERT_EQ(f.index().Previous(backward, nextRecord), before) << "after operation " << op;
      }
      ++nextRecord;
    } else if (roll < 95) {
      if (model.empty()) continue;
      auto it = model.begin();
      std::advance(it, random() % model.size());
      const bool missing = random() % 10 == 0;  // sometimes a record the key does not have
      const auto tree = f.CheckedEntries();
      const auto at = std::find(tree.begin(), tree.end(), IndexEntry{it->first, it->second});
      ASSERT_NE(at, tree.end());
      ASSERT_EQ(f.index().Delete(cursor, IndexFixture::Bytes(it->first),
                                 missing ? it->second + 1000000 : it->second),
                0);
      if (!missing) {
        model.erase(it);
        // The cursor stands on the entry before the deleted one.
        SavedPosition forward = cursor;
        const std::uint32_t after = at + 1 == tree.end() ? 0 : (at + 1)->record;
        ASSERT_EQ(f.index().Next(forward, 0), after) << "after operation " << op;
      }
    } else {
      const std::string key = f.Key(random() % keySpace);
      const auto tree = f.CheckedEntries();
      const auto at = std::lower_bound(tree.begin(), tree.end(), key,
                                       [](const IndexEntry& e, const std::string& k) { return e.key < k; });
      const std::int64_t r = f.index().Search(cursor, IndexFixture::Bytes(key));
      if (at == tree.end()) {
        ASSERT_EQ(r, 0);
      } else if (at->key == key) {
        ASSERT_EQ(r, at->record);  // the first of equal keys in index order
      } else {
        ASSERT_EQ(r, -std::int64_t(at->record));
      }
    }
    const auto tree = f.CheckedEntries();
    ASSERT_FALSE(::testing::Test::HasFailure()) << "after operation " << op;
    ASSERT_EQ(sortedTree(tree), sortedModel()) << "after operation " << op;
    maxDepth = std::max(maxDepth, f.depth());
    if (op % 500 == 0) {
      ASSERT_EQ(WalkForward(f), tree);
      ASSERT_EQ(WalkBackward(f), tree);
    }
  }
  EXPECT_GE(maxDepth, 2u);
}

// Every key length of the tables' indexes, so every M they give.
class IndexFileModelAtKeyLength : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(IndexFileModelAtKeyLength, RandomOperationsUniqueAndWithDuplicates) {
  const std::uint32_t k = GetParam();
  const std::uint32_t M = MaxEntriesForKeyLength(k);
  RunModel(k, true, 4 * M, 3000, 11 + k);
  if (::testing::Test::HasFatalFailure()) return;
  RunModel(k, false, M / 2, 3000, 101 + k);
}

INSTANTIATE_TEST_SUITE_P(TableKeyLengths, IndexFileModelAtKeyLength,
                         ::testing::Values(2u, 4u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 18u, 20u, 21u,
                                           23u, 24u));

TEST(IndexFileModel, ThreeLevelsGrowAndShrinkBack) {
  IndexFixture f(24);
  std::mt19937 random(5);
  std::vector<std::uint32_t> values(6000);
  for (std::uint32_t i = 0; i < values.size(); ++i) values[i] = i * 7;
  std::shuffle(values.begin(), values.end(), random);
  SavedPosition cursor;
  std::uint32_t depth = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(f.index().Insert(cursor, IndexFixture::Bytes(f.Key(values[i])), values[i] + 1, true), 0);
    if (i % 97 == 0) depth = std::max(depth, (f.CheckedEntries(), f.depth()));
  }
  EXPECT_EQ(f.CheckedEntries().size(), values.size());
  depth = std::max(depth, f.depth());
  EXPECT_GE(depth, 3u);
  std::shuffle(values.begin(), values.end(), random);
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(f.index().Delete(cursor, IndexFixture::Bytes(f.Key(values[i])), values[i] + 1), 0);
    if (i % 97 == 0) {
      ASSERT_EQ(f.CheckedEntries().size(), values.size() - i - 1);
    }
  }
  EXPECT_TRUE(f.CheckedEntries().empty());
}

// A walk while another client changes the index: every entry that was there at the start and
// was never deleted is seen exactly once, nothing is seen twice, and keys never go back.
void WalkWhileOthersChange(bool forward, bool unique, std::uint32_t seed) {
  SCOPED_TRACE(std::string(forward ? "next" : "previous") + (unique ? " unique" : " duplicates"));
  IndexFixture f(6);
  std::mt19937 random(seed);
  const std::uint32_t keySpace = unique ? 4000 : 150;
  std::map<std::uint32_t, std::string> live;  // record -> key
  std::uint32_t nextRecord = 1;
  SavedPosition other;
  while (live.size() < 1500) {
    const std::string key = f.Key(random() % keySpace);
    if (f.index().Insert(other, IndexFixture::Bytes(key), nextRecord, unique) == 0) {
      live[nextRecord] = key;
    }
    ++nextRecord;
  }
  const std::map<std::uint32_t, std::string> atStart = live;
  std::set<std::uint32_t> deleted, seen;
  SavedPosition cursor;
  std::string lastKey;
  std::uint32_t r = forward ? f.index().First(cursor) : f.index().Last(cursor);
  while (r != 0) {
    ASSERT_TRUE(seen.insert(r).second) << "record " << r << " seen twice";
    ASSERT_TRUE(live.count(r)) << "record " << r << " is not in the index";
    const std::string key = live[r];
    if (!lastKey.empty()) {
      ASSERT_TRUE(forward ? key >= lastKey : key <= lastKey);
    }
    lastKey = key;
    for (int changes = random() % 4; changes > 0; --changes) {
      if (random() % 2 == 0) {
        const std::string k = f.Key(random() % keySpace);
        if (f.index().Insert(other, IndexFixture::Bytes(k), nextRecord, unique) == 0) {
          live[nextRecord] = k;
        }
        ++nextRecord;
      } else {
        auto it = live.begin();
        std::advance(it, random() % live.size());
        if (it->first == r) continue;  // the client's own current record stays
        f.index().Delete(other, IndexFixture::Bytes(it->second), it->first);
        deleted.insert(it->first);
        live.erase(it);
      }
    }
    r = forward ? f.index().Next(cursor, r) : f.index().Previous(cursor, r);
  }
  for (auto& [record, key] : atStart) {
    if (!deleted.count(record)) {
      EXPECT_TRUE(seen.count(record)) << "record " << record << " skipped";
    }
  }
  f.CheckedEntries();
}

TEST(IndexFileModel, CursorsSurviveChangesByOtherClients) {
  WalkWhileOthersChange(true, true, 1);
  WalkWhileOthersChange(false, true, 2);
  WalkWhileOthersChange(true, false, 3);
  WalkWhileOthersChange(false, false, 4);
}

}  // namespace
}  // namespace ql::core
