// Document-number sets: the one representation of a set of numbers in the full-text index
// (a word's documents in ps.kdt, a search result in a request block, a document's WORDS
// record numbers in pwl.kdt). The byte format is described in set_codec.cpp.
//
// A set is passed as the bytes of its block (SetBytes): the block bounds every read, so a set
// whose header claims more coded data than its block holds is refused with -1. An empty span
// (null) and a block whose element count is 0 are empty operands. An output goes into a
// caller-owned buffer (SetBuffer) of the set limit's size; no output passes the set limit
// (64,008 bytes in the Windows flavour, 32,008 in the DOS flavour) or the buffer. An
// operation may not name the same block as input and output. After an error the output is
// incomplete and must not be used. Every set the codec writes (all operations but CopySet,
// which copies bytes) is in the canonical form: no trailing zero bytes, literal runs of at
// most 127 bytes whose first byte is neither 0x00 nor 0xFF, and an element count equal to
// its set bits; readers accept any well-formed set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ql::fulltext {

using SetBytes = std::span<const std::uint8_t>;
using SetBuffer = std::span<std::uint8_t>;

inline constexpr int kSetOverflow = -1;     // the output would pass the set limit, or a bad set
inline constexpr int kSetNotAscending = -2;  // BuildSetFromList: a descending step

inline constexpr std::size_t kSetHeaderSize = 8;
inline constexpr std::uint32_t kWindowsSetLimit = 64008;
inline constexpr std::uint32_t kDosSetLimit = 32008;

// The set limit of the running flavour, in bytes of a whole block.
std::uint32_t SetLimit();

// Header fields (a block shorter than the header reads as 0).
std::uint32_t SetElementCount(SetBytes set);
std::uint32_t SetCodedLength(SetBytes set);
// True for a null block and for one whose element count is 0.
bool IsEmptySet(SetBytes set);

// out = a or b. An empty operand gives the other.
int UnionSets(SetBytes a, SetBytes b, SetBuffer out);
// out = a and b. Either operand empty gives an empty set.
int IntersectSets(SetBytes a, SetBytes b, SetBuffer out);
// out = members of a not in b. a empty gives an empty set; b empty gives a.
int SubtractSets(SetBytes a, SetBytes b, SetBuffer out);
// out = set plus n (n >= 1; 0 cannot be a member and fails with -1).
int AddDocumentToSet(SetBytes set, std::uint32_t n, SetBuffer out);
// out = set without n.
int RemoveDocumentFromSet(SetBytes set, std::uint32_t n, SetBuffer out);
// out = the set of the numbers, which must be ascending (equal neighbours are one member);
// -2 at a descending step, -1 for a 0.
int BuildSetFromList(std::span<const std::uint32_t> numbers, SetBuffer out);
// Writes the members into `list` in descending order (the largest at index 0, the smallest
// at index count - 1) and answers their number. -1, writing nothing, when the element count
// is greater than list.size() or does not match the members the coded data holds.
long ExpandSetToList(SetBytes set, std::span<std::uint32_t> list);
// out = a byte copy of the set (GetSetSize bytes); a null or empty set gives an empty set.
int CopySet(SetBytes set, SetBuffer out);
// The block's size as its header states it: coded length + 8; 8 for an empty set; 0 for null.
std::uint32_t GetSetSize(SetBytes set);
// True when the block holds its header and the coded data the header claims.
bool FitsItsBlock(SetBytes set);
// Writes the empty set (8 zero bytes) into out, which must hold the header.
void MakeEmptySet(SetBuffer out);

}  // namespace ql::fulltext
