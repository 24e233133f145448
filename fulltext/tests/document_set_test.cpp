#include "fulltext/document_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <iterator>
#include <random>
#include <set>
#include <vector>

#include "core/flavour.h"

namespace ql::fulltext {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Numbers = std::vector<std::uint32_t>;

// Runs a test body in one flavour and puts the Windows flavour back.
class FlavourScope {
 public:
  explicit FlavourScope(core::BuildKind kind) { core::SetFlavour(kind); }
  ~FlavourScope() { core::SetFlavour(core::BuildKind::Windows); }
};

Bytes Block() { return Bytes(SetLimit(), 0xAA); }

// The block as far as its header says, or the error code as a one-byte marker.
Bytes Trimmed(const Bytes& block) { return Bytes(block.begin(), block.begin() + GetSetSize(block)); }

Bytes Build(const Numbers& numbers, int* rc = nullptr) {
  Bytes out = Block();
  const int r = BuildSetFromList(numbers, out);
  if (rc) *rc = r;
  return r == 0 ? Trimmed(out) : Bytes{};
}

Numbers Expand(const Bytes& set) {
  Numbers list(SetElementCount(set) + 1);
  const long n = ExpandSetToList(set, list);
  EXPECT_GE(n, 0);
  list.resize(n < 0 ? 0 : n);
  std::reverse(list.begin(), list.end());
  return list;
}

Bytes Header(std::uint32_t count, std::uint32_t length) {
  return {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
          static_cast<std::uint8_t>(count >> 16), static_cast<std::uint8_t>(count >> 24),
          static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8), 0, 0};
}

Bytes Set(std::uint32_t count, const Bytes& coded) {
  Bytes b = Header(count, static_cast<std::uint32_t>(coded.size()));
  b.resize(kSetHeaderSize + coded.size());
  std::copy(coded.begin(), coded.end(), b.begin() + kSetHeaderSize);
  return b;
}

Numbers Range(std::uint32_t from, std::uint32_t to, std::uint32_t step = 1) {
  Numbers v;
  for (std::uint32_t n = from; n <= to; n += step) v.push_back(n);
  return v;
}

// Walks coded data the way the format allows and checks the writer's invariants.
void ExpectCanonical(const Bytes& set) {
  ASSERT_GE(set.size(), kSetHeaderSize);
  const std::uint32_t count = SetElementCount(set);
  const std::uint32_t length = SetCodedLength(set);
  ASSERT_EQ(set.size(), length + kSetHeaderSize);
  ASSERT_LE(set.size(), SetLimit());
  if (count == 0) {
    EXPECT_EQ(length, 0u);
    return;
  }
  std::uint64_t bits = 0;
  std::size_t p = kSetHeaderSize;
  bool lastWasZero = false;
  while (p < set.size()) {
    const std::uint8_t c = set[p++];
    if (c < 0x80) {
      ASSERT_LE(c, 0x7E) << "literal of 128 bytes written";
      ASSERT_LE(p + c + 1, set.size());
      EXPECT_NE(set[p], 0x00);
      EXPECT_NE(set[p], 0xFF);
      for (int i = 0; i <= c; ++i) bits += std::popcount(set[p + i]);
      lastWasZero = set[p + c] == 0;
      p += c + 1;
    } else {
      std::uint64_t n = (c & 0x1F) + 1;
      if (c & 0x20) {
        ASSERT_LE(p + 2, set.size());
        n = ((std::uint64_t{c & 0x1Fu} << 16) | (set[p] << 8) | set[p + 1]) + 1;
        p += 2;
      }
      if (c & 0x40) bits += 8 * n;
      lastWasZero = (c & 0x40) == 0;
    }
  }
  EXPECT_FALSE(lastWasZero) << "trailing zero bytes";
  EXPECT_EQ(bits, count);
}

TEST(DocumentSetFormat, BuildsTheDocumentedBlocks) {
  const struct {
    Numbers numbers;
    Bytes block;
  } cases[] = {
      {{1}, Set(1, {0x00, 0x01})},
      {{9}, Set(1, {0x80, 0x00, 0x01})},
      {Range(1, 8), Set(8, {0xC0})},
      {Range(1, 16), Set(16, {0xC1})},
      {Range(1, 264), Set(264, {0xE0, 0x00, 0x20})},
      {{7, 9}, Set(2, {0x01, 0x40, 0x01})},
      // Byte values 05 00 07 are one literal; 05 00 00 07 split around a zero fill.
      {{1, 3, 17, 18, 19}, Set(5, {0x02, 0x05, 0x00, 0x07})},
      {{1, 3, 25, 26, 27}, Set(5, {0x00, 0x05, 0x81, 0x00, 0x07})},
      // 12,499,999 zero bytes: five fills of 2,097,151 bytes and one of 2,014,244.
      {{99999999}, Set(1, {0xBF, 0xFF, 0xFE, 0xBF, 0xFF, 0xFE, 0xBF, 0xFF, 0xFE, 0xBF, 0xFF,
                           0xFE, 0xBF, 0xFF, 0xFE, 0xBE, 0xBC, 0x23, 0x00, 0x40})},
      {{}, Set(0, {})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Build(c.numbers), c.block) << "first " << (c.numbers.empty() ? 0 : c.numbers[0]);
    EXPECT_EQ(Expand(c.block), c.numbers);
  }
}

TEST(DocumentSetFormat, ListsMustAscend) {
  int rc = 0;
  Build({5, 3}, &rc);
  EXPECT_EQ(rc, kSetNotAscending);
  Build({20, 3}, &rc);
  EXPECT_EQ(rc, kSetNotAscending);
  EXPECT_EQ(Build({5, 5}), Build({5}));
  Build({0}, &rc);
  EXPECT_EQ(rc, kSetOverflow);
}

TEST(DocumentSetFormat, ExpandsLargestFirstAndRefusesShortLists) {
  const Bytes set = Build({3, 10, 200});
  Numbers list(3, 0);
  ASSERT_EQ(ExpandSetToList(set, list), 3);
  EXPECT_EQ(list, (Numbers{200, 10, 3}));
  Numbers small(2, 77);
  EXPECT_EQ(ExpandSetToList(set, small), -1);
  EXPECT_EQ(small, (Numbers{77, 77}));
  EXPECT_EQ(ExpandSetToList({}, small), 0);
}

TEST(DocumentSetAlgebra, DocumentedMerges) {
  Bytes out = Block();
  const Bytes a = Build({7}), b = Build({9});
  ASSERT_EQ(UnionSets(a, b, out), 0);
  EXPECT_EQ(Trimmed(out), Build({7, 9}));
  ASSERT_EQ(IntersectSets(Build({1, 5, 9, 300}), Build({5, 300, 301}), out), 0);
  EXPECT_EQ(Trimmed(out), Build({5, 300}));
  ASSERT_EQ(SubtractSets(Build(Range(1, 16)), Build({2, 9}), out), 0);
  EXPECT_EQ(Expand(Trimmed(out)), (Numbers{1, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16}));
  // Empty and null operands.
  ASSERT_EQ(UnionSets({}, a, out), 0);
  EXPECT_EQ(Trimmed(out), a);
  ASSERT_EQ(UnionSets(Set(0, {}), {}, out), 0);
  EXPECT_EQ(Trimmed(out), Set(0, {}));
  ASSERT_EQ(IntersectSets(a, {}, out), 0);
  EXPECT_EQ(Trimmed(out), Set(0, {}));
  ASSERT_EQ(SubtractSets({}, a, out), 0);
  EXPECT_EQ(Trimmed(out), Set(0, {}));
  ASSERT_EQ(SubtractSets(a, Set(0, {}), out), 0);
  EXPECT_EQ(Trimmed(out), a);
  // The single-document form (count 0, a number in the second word) is an empty operand.
  ASSERT_EQ(UnionSets(Header(0, 12345), a, out), 0);
  EXPECT_EQ(Trimmed(out), a);
}

TEST(DocumentSetAlgebra, AddAndRemoveOneNumber) {
  Bytes out = Block();
  // Numbers of the first byte: copying "the first 0 bytes" copies nothing.
  ASSERT_EQ(AddDocumentToSet(Build({9, 20}), 1, out), 0);
  EXPECT_EQ(Trimmed(out), Build({1, 9, 20}));
  ASSERT_EQ(AddDocumentToSet(Build({2, 9}), 8, out), 0);
  EXPECT_EQ(Trimmed(out), Build({2, 8, 9}));
  ASSERT_EQ(RemoveDocumentFromSet(Build({1, 2, 9}), 1, out), 0);
  EXPECT_EQ(Trimmed(out), Build({2, 9}));
  // Beyond the last byte: a zero fill and the new byte.
  ASSERT_EQ(AddDocumentToSet(Build({3}), 99999999, out), 0);
  EXPECT_EQ(Trimmed(out), Build({3, 99999999}));
  // A member already there leaves the count.
  ASSERT_EQ(AddDocumentToSet(Build({3, 4}), 4, out), 0);
  EXPECT_EQ(Trimmed(out), Build({3, 4}));
  // Into the middle of a fill.
  ASSERT_EQ(RemoveDocumentFromSet(Build(Range(1, 264)), 100, out), 0);
  Numbers expected = Range(1, 264);
  expected.erase(expected.begin() + 99);
  EXPECT_EQ(Expand(Trimmed(out)), expected);
  ExpectCanonical(Trimmed(out));
  // Removing the only member gives the empty block; removing the last member trims.
  ASSERT_EQ(RemoveDocumentFromSet(Build({42}), 42, out), 0);
  EXPECT_EQ(Trimmed(out), Set(0, {}));
  ASSERT_EQ(RemoveDocumentFromSet(Build({1, 10}), 10, out), 0);
  EXPECT_EQ(Trimmed(out), Build({1}));
  ASSERT_EQ(RemoveDocumentFromSet({}, 5, out), 0);
  EXPECT_EQ(Trimmed(out), Set(0, {}));
  ASSERT_EQ(AddDocumentToSet({}, 5, out), 0);
  EXPECT_EQ(Trimmed(out), Build({5}));
  EXPECT_EQ(AddDocumentToSet({}, 0, out), kSetOverflow);
}

TEST(DocumentSetAlgebra, WrittenSetsHaveNoTrailingZeros) {
  Bytes out = Block();
  // An intersection whose literal run would end in zero bytes.
  ASSERT_EQ(IntersectSets(Build({1, 9, 17}), Build({1, 10, 18}), out), 0);
  EXPECT_EQ(Trimmed(out), Build({1}));
  // An outside set that ends in a zero literal byte and a zero fill is read and rewritten
  // in canonical form.
  const Bytes loose = Set(2, {0x02, 0x05, 0x00, 0x00, 0x85});
  ASSERT_EQ(UnionSets(loose, {}, out), 0);
  EXPECT_EQ(Trimmed(out), Build({1, 3}));
  EXPECT_EQ(Expand(loose), (Numbers{1, 3}));
}

TEST(DocumentSetAlgebra, SetsThatClaimMoreThanTheyHoldAreRefused) {
  Bytes out = Block();
  Numbers list(100);
  const Bytes cases[] = {
      Header(1, 5),                        // coded length beyond the block
      Set(1, {0x05, 0x01}),                // a literal run beyond the coded data
      Set(1, {0xA0, 0x01}),                // a long fill cut short
      Set(9, {0x00, 0x01}),                // more members claimed than coded
      Set(1, {0x00, 0x03}),                // fewer members claimed than coded
      Bytes{0x01, 0x00, 0x00},             // shorter than a header
  };
  for (const Bytes& bad : cases) {
    EXPECT_EQ(ExpandSetToList(bad, list), -1);
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(UnionSets(cases[i], Build({1}), out), kSetOverflow);
    EXPECT_EQ(SubtractSets(cases[i], Build({1}), out), kSetOverflow);
    EXPECT_EQ(AddDocumentToSet(cases[i], 1000, out), kSetOverflow);
    EXPECT_EQ(CopySet(cases[i], out), i == 0 ? kSetOverflow : 0);
  }
  // The output may not pass the buffer either.
  Bytes tiny(9);
  EXPECT_EQ(BuildSetFromList(Numbers{1, 100}, tiny), kSetOverflow);
}

TEST(DocumentSetAlgebra, OutputsStopAtTheFlavoursLimit) {
  const Numbers odd = Range(1, 299999, 2);  // 37,500 bytes of 0x55
  {
    FlavourScope dos(core::BuildKind::Dos);
    EXPECT_EQ(SetLimit(), kDosSetLimit);
    int rc = 0;
    Build(odd, &rc);
    EXPECT_EQ(rc, kSetOverflow);
  }
  EXPECT_EQ(SetLimit(), kWindowsSetLimit);
  const Bytes a = Build(odd);
  ASSERT_FALSE(a.empty());
  ExpectCanonical(a);
  EXPECT_EQ(Expand(a), odd);
  const Bytes b = Build(Range(300001, 599999, 2));
  ASSERT_FALSE(b.empty());
  Bytes out = Block();
  EXPECT_EQ(UnionSets(a, b, out), kSetOverflow);
  EXPECT_EQ(CopySet(a, out), 0);
  FlavourScope dos(core::BuildKind::Dos);
  Bytes dosOut = Block();
  EXPECT_EQ(CopySet(a, dosOut), kSetOverflow);
}

TEST(DocumentSetAlgebra, CopyAndSize) {
  Bytes out = Block();
  const Bytes s = Build({7, 9});
  EXPECT_EQ(GetSetSize(s), 11u);
  EXPECT_EQ(GetSetSize({}), 0u);
  EXPECT_EQ(GetSetSize(Header(0, 999)), 8u);
  ASSERT_EQ(CopySet(s, out), 0);
  EXPECT_EQ(Trimmed(out), s);
  ASSERT_EQ(CopySet(Header(0, 999), out), 0);
  EXPECT_EQ(Trimmed(out), Set(0, {}));
}

// A random set: scattered numbers up to 99,999,999 and dense clusters that make fills.
std::set<std::uint32_t> RandomMembers(std::mt19937& rng, std::size_t scattered) {
  std::set<std::uint32_t> s;
  std::uniform_int_distribution<std::uint32_t> any(1, 99999999);
  for (std::size_t i = 0; i < scattered; ++i) s.insert(any(rng));
  const int clusters = std::uniform_int_distribution<int>(0, 4)(rng);
  for (int c = 0; c < clusters; ++c) {
    const std::uint32_t start = any(rng) % 99990000 + 1;
    const std::uint32_t len = std::uniform_int_distribution<std::uint32_t>(1, 5000)(rng);
    const int density = std::uniform_int_distribution<int>(1, 3)(rng);
    for (std::uint32_t n = start; n < start + len; ++n)
      if (density == 1 || rng() % density == 0) s.insert(n);
  }
  return s;
}

Numbers ToNumbers(const std::set<std::uint32_t>& s) { return Numbers(s.begin(), s.end()); }

void RunRandomAlgebra(unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out = Block();
  for (int round = 0; round < 150; ++round) {
    const auto sa = RandomMembers(rng, rng() % 2000);
    const auto sb = rng() % 4 == 0 ? sa : RandomMembers(rng, rng() % 2000);
    const Bytes a = Build(ToNumbers(sa)), b = Build(ToNumbers(sb));
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    ExpectCanonical(a);
    ASSERT_EQ(Expand(a), ToNumbers(sa));

    std::set<std::uint32_t> u, i, d;
    std::set_union(sa.begin(), sa.end(), sb.begin(), sb.end(), std::inserter(u, u.end()));
    std::set_intersection(sa.begin(), sa.end(), sb.begin(), sb.end(), std::inserter(i, i.end()));
    std::set_difference(sa.begin(), sa.end(), sb.begin(), sb.end(), std::inserter(d, d.end()));
    const struct {
      int (*op)(SetBytes, SetBytes, SetBuffer);
      const std::set<std::uint32_t>& expected;
    } merges[] = {{UnionSets, u}, {IntersectSets, i}, {SubtractSets, d}};
    for (const auto& m : merges) {
      ASSERT_EQ(m.op(a, b, out), 0);
      const Bytes r = Trimmed(out);
      ExpectCanonical(r);
      ASSERT_EQ(Expand(r), ToNumbers(m.expected));
    }

    const std::uint32_t n = rng() % 3 == 0 && !sa.empty()
                                ? *std::next(sa.begin(), rng() % sa.size())
                                : std::uniform_int_distribution<std::uint32_t>(1, 99999999)(rng);
    auto added = sa;
    added.insert(n);
    ASSERT_EQ(AddDocumentToSet(a, n, out), 0);
    ExpectCanonical(Trimmed(out));
    ASSERT_EQ(Expand(Trimmed(out)), ToNumbers(added));
    auto removed = sa;
    removed.erase(n);
    ASSERT_EQ(RemoveDocumentFromSet(a, n, out), 0);
    ExpectCanonical(Trimmed(out));
    ASSERT_EQ(Expand(Trimmed(out)), ToNumbers(removed));
  }
}

// Adding or removing one number gives, byte for byte, the set built anew from the changed
// list: around every kind of run boundary, beyond the end, in the last byte and in the first.
TEST(DocumentSetAlgebra, OneNumberChangedGivesTheBytesOfTheSetBuiltAnew) {
  std::mt19937 rng(3);
  Bytes out = Block();
  for (int round = 0; round < 400; ++round) {
    // Postings: ascending numbers with gaps of every size, now and then a dense stretch or
    // 127 bytes and more of literal bytes in a row.
    std::set<std::uint32_t> members;
    std::uint32_t n = 1 + rng() % 20;
    const int count = 1 + static_cast<int>(rng() % 300);
    for (int i = 0; i < count && n < 99999999; ++i) {
      members.insert(n);
      const unsigned kind = rng() % 10;
      n += kind < 4 ? 1 + rng() % 8 : kind < 7 ? 8 + rng() % 64 : kind < 9 ? 1 : 1 + rng() % 5000;
    }
    const Numbers list = ToNumbers(members);
    const Bytes a = Build(list);
    const std::uint32_t last = list.back();
    const std::uint32_t candidates[] = {
        last,          last + 1,          (last + 7) / 8 * 8 + 1, (last + 7) / 8 * 8 + 9,
        last + 17,     last + 5000,       list.front(),           1,
        list[rng() % list.size()],        1 + static_cast<std::uint32_t>(rng() % (last + 100))};
    for (const std::uint32_t m : candidates) {
      auto added = members;
      added.insert(m);
      ASSERT_EQ(AddDocumentToSet(a, m, out), 0);
      ASSERT_EQ(Trimmed(out), Build(ToNumbers(added))) << "round " << round << " add " << m;
      auto removed = members;
      removed.erase(m);
      ASSERT_EQ(RemoveDocumentFromSet(a, m, out), 0);
      ASSERT_EQ(Trimmed(out), removed.empty() ? Set(0, {}) : Build(ToNumbers(removed)))
          << "round " << round << " remove " << m;
    }
  }
}

TEST(DocumentSetAlgebra, MatchesStdSetInTheWindowsFlavour) { RunRandomAlgebra(1); }

TEST(DocumentSetAlgebra, MatchesStdSetInTheDosFlavour) {
  FlavourScope dos(core::BuildKind::Dos);
  RunRandomAlgebra(2);
}

}  // namespace
}  // namespace ql::fulltext
