/*
 * Exercises the text helpers, the far-array sort and search, the security-list walker and path
 * normalising through their public functions. The first three groups work on literals and local
 * vectors and need no set-up. The path tests run in a fixture that builds a temporary directory
 * tree, maps drive letters onto it through QL_DRIVES and reloads dosfs so the mapping takes
 * effect. Tables of rows hold input and expected answer side by side, and a failing row prints its
 * own input.
 */
#include "core/text_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/far_arrays.h"
#include "core/normalise_path.h"
#include "core/security_list.h"
#include "platform/dosfs/dosfs.h"

namespace ql::core {
namespace {

TEST(TextHelpers, FindSpanAndStep) {
  // The backslashes sit at offsets 1 and 3 and the terminator at offset 5, which the pointer sums
  // below rely on.
  const char* text = "a\\b\\c";
  EXPECT_EQ(FindChar(text, '\\'), text + 1);
  EXPECT_EQ(FindLastCharFar(text, '\\'), text + 3);
  EXPECT_EQ(FindChar(text, '\0'), text + 5);
  EXPECT_EQ(FindChar(text, 'x'), nullptr);
  EXPECT_EQ(SpanUntilAnyOf("name.ext", ".:"), 4u);
  EXPECT_EQ(SpanUntilAnyOf("name", ".:"), 4u);
  EXPECT_EQ(NextChar(text + 5), text + 5);
  EXPECT_EQ(NextChar(nullptr), nullptr);
  EXPECT_EQ(PrevChar(text, text), text);
  EXPECT_EQ(PrevChar(text, text + 2), text + 1);
  EXPECT_EQ(PrevChar(nullptr, text), nullptr);
  EXPECT_TRUE(IsBlank(""));
  EXPECT_TRUE(IsBlank("   "));
  EXPECT_FALSE(IsBlank("  x"));
}

TEST(TextHelpers, PictureMask) {
  std::string out;
  // Seven "_" meet seven value characters. The first comma comes while just a blank has been
  // taken, so it turns into a blank; the second follows "12" and is kept.
  EXPECT_EQ(ApplyPictureMask("_,___,___", "  12345", out), '\0');
  EXPECT_EQ(out, "   12,345");
  EXPECT_EQ(ApplyPictureMask("________", "12345678", out), '\0');
  EXPECT_EQ(out, "12345678");
  // Eight places take "12345678", so the answer is the ninth character, the first one left over.
  EXPECT_EQ(ApplyPictureMask("________", "123456789", out), '9');
  EXPECT_EQ(ApplyPictureMask("___", "7", out), '\0');
  EXPECT_EQ(out, "7");  // trailing blanks removed
}

TEST(TextHelpers, Wildcards) {
  struct Row { const char* pattern; const char* text; char stop; int match; };
  const Row rows[] = {
      {"AB*", "ABC%1", '%', 0},  // a "*" never runs across the section mark
      {"AB*", "ABC", '%', 1},
      {"AB*%1", "ABCDE%1", '%', 1},
      {"AB*%1", "ABCDE%2", '%', 0},
      {"A?C%1", "ABC%1", '%', 1},
      {"A*E", "ABCDE", 0, 1},
      {"A*E", "ABCDF", 0, 0},
      {"ABC*", "AB", 0, 0},
      {"AB*", "AB", '%', 1},
      {"ABC", "ABCD", 0, 0},
      {"ABCD", "ABC", 0, 0},
      {"*%2", "WORD%2", '%', 1},
  };
  // A stop of 0 in a row means that no section mark applies and "*" may run to the end of the
  // text.
  for (const Row& r : rows)
    EXPECT_EQ(MatchWildcard(r.pattern, r.text, r.stop), r.match) << r.pattern << " " << r.text;
}

int CompareInts(const void* a, const void* b) {
  // Comparing instead of subtracting keeps the sign right even where x - y would overflow an int.
  int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

TEST(FarArrays, SortAndSearch) {
  std::vector<int> values;
  // 7919 shares no factor with 1000, so the 500 values are distinct, unsorted and within 0 to 999.
  // That makes -1 and 1001 certain misses below and above the range.
  for (int i = 0; i < 500; ++i) values.push_back((i * 7919) % 1000);
  SortFarRecords(values.data(), values.size(), sizeof(int), CompareInts);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  for (int probe : {values.front(), values[250], values.back()}) {
    const void* found = BinarySearchFar(&probe, values.data(), values.size(), sizeof(int), CompareInts);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*static_cast<const int*>(found), probe);
  }
  for (int missing : {-1, 1001}) {
    EXPECT_EQ(BinarySearchFar(&missing, values.data(), values.size(), sizeof(int), CompareInts),
              nullptr);
  }
  // With a count of 0 the search must answer null although the array behind the pointer holds
  // records.
  int one = 5;
  EXPECT_EQ(BinarySearchFar(&one, values.data(), 0, sizeof(int), CompareInts), nullptr);
  // 4 lies between the two records, so this miss is inside the range rather than beyond an end.
  std::vector<int> two{2, 9};
  int four = 4;
  EXPECT_EQ(BinarySearchFar(&four, two.data(), 2, sizeof(int), CompareInts), nullptr);
}

TEST(SecurityList, WalksEntriesAndSuffixes) {
  const char* list = "GRP1, JOE-R\tANN";
  std::vector<std::string> names;
  std::size_t length = 0;
  // Each step resumes right behind the name just found. After "JOE" that is the "-R" suffix, which
  // the next call has to skip before it reaches "ANN".
  for (const char* p = ParseListToken(list, nullptr, &length); p != nullptr;
       p = ParseListToken(p + length, nullptr, &length))
    names.emplace_back(p, length);
  EXPECT_EQ(names, (std::vector<std::string>{"GRP1", "JOE", "ANN"}));
  EXPECT_EQ(ParseListToken("  ,\t", nullptr, &length), nullptr);
  // A list that ends in "-": the skip stops on the terminator instead of reading past it.
  char ending[] = {'A', 'B', '-', '\0', 'Z', '\0'};
  // The walk starts on the "-". The "Z" behind the terminator would come back as a name if the
  // skip ran on too far.
  EXPECT_EQ(ParseListToken(ending + 2, nullptr, &length), nullptr);
}

TEST(SecurityList, KindFromTheTables) {
  // Stands in for the dataset: a hit in table 8 makes the name a group, a hit in table 2 a user.
  ListEntryFinder find = [](int table, std::string_view name) {
    return (table == 8 && name == "GRP1") || (table == 2 && name == "JOE");
  };
  // 99 is a starting value that shows whether the call really wrote a kind.
  int kind = 99;
  std::size_t length = 0;
  ParseListToken("GRP1", &kind, &length, find);
  EXPECT_EQ(kind, kListEntryGroup);
  ParseListToken("JOE-R", &kind, &length, find);
  EXPECT_EQ(kind, kListEntryUser);
  EXPECT_EQ(length, 3u);
  ParseListToken("NOBODY", &kind, &length, find);
  EXPECT_EQ(kind, kListEntryUnknown);
  // Without a finder there is no table to ask, so even "GRP1" is unknown.
  ParseListToken("GRP1", &kind, &length);
  EXPECT_EQ(kind, kListEntryUnknown);
}

class NormalisePathTest : public ::testing::Test {
 protected:
  // The process id in the directory name keeps test processes running at the same time apart. The
  // variable must be set before the reload, and drive 3 is C in the DOS count from A = 1.
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("ql_norm_" + std::to_string(getpid()));
    std::filesystem::create_directories(root_ / "data" / "sub");
    std::filesystem::create_directories(root_ / "q");
    std::string drives = "C=" + root_.string() + ";Q=" + (root_ / "q").string();
    setenv("QL_DRIVES", drives.c_str(), 1);
    dosfs::ReloadEnvironment();
    dosfs::SetCurrentDrive(3);
  }
  // The mapping is dropped before the tree it points to is deleted.
  void TearDown() override {
    unsetenv("QL_DRIVES");
    dosfs::ReloadEnvironment();
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path root_;
};

TEST_F(NormalisePathTest, BuildsFullPaths) {
  // The relative rows are resolved against this directory, so a failure here ends the test at
  // once. The expected paths show "data" in the spelling used on disk.
  ASSERT_TRUE(dosfs::ChangeDirectory("C:\\DATA"));
  struct Row { const char* path; int answer; const char* out; };
  const Row rows[] = {
      {"C:\\X\\..\\Y", 0, "C:\\X\\..\\Y"},  // drive and backslash: unchanged
      {"file.txt", 0, "C:\\data\\file.txt"},
      {"\\top\\a.b", 0, "C:\\top\\a.b"},
      {"sub\\..\\x", 0, "C:\\data\\x"},
      {"..\\..\\x", -1, ""},
      {".\\x\\.", 0, "C:\\data\\x\\"},
      {".hidden", -1, ""},
      {"a..b", -1, ""},
      {"c:name", 0, "C:\\data\\name"},
      {"q:name", 0, "Q:\\name"},
      {"r:name", -1, ""},
  };
  for (const Row& r : rows) {
    std::string out = "unchanged";
    EXPECT_EQ(NormalisePath(r.path, out), r.answer) << r.path;
    // On a failing row just the answer is checked; the content of the output text is left open.
    if (r.answer == 0) {
      EXPECT_EQ(out, r.out) << r.path;
    }
  }
}

// There is no change of directory here: the expected answers hold with C: at its root, where ".."
// has nothing to climb to. Stepping into "x" and back leaves the root with its backslash.
TEST_F(NormalisePathTest, ParentOfARootFails) {
  std::string out;
  EXPECT_EQ(NormalisePath("..\\x", out), -1);
  EXPECT_EQ(NormalisePath("x\\..", out), 0);
  EXPECT_EQ(out, "C:\\");
}

}  // namespace
}  // namespace ql::core
