// The Briskfind query evaluator as ApiBriskfindSearch calls it: a query text turned into the
// ascending document numbers of the documents it finds. Every word is one term search
// (opcode 18) through the connection's transport; the sets are combined with the set algebra
// and, unless the user is exempt or the dataset has no document security, narrowed to the
// documents the user may see.
//
// Operators have one precedence and group to the right: "a | b c" is a OR (b AND c). Two
// operands side by side are joined by AND. Stop words are never searched: an operand of stop
// words only drops out of an AND, is an error beside OR and AND NOT, and a query of nothing
// else is error 17.
#pragma once

#include <cstdint>
#include <string_view>

namespace ql::dos {

// The query errors (the library's search error variable). The term search's own failures
// 9, 11 and 16 reach the entry in the same variable.
namespace query_error {
inline constexpr int kNone = 0;
inline constexpr int kCopyFailed = 10;     // the hits could not be copied to the result
inline constexpr int kTooManyHits = 13;    // more hits than the caller's limit
inline constexpr int kSetOperation = 14;   // a set operation failed
inline constexpr int kSyntax = 15;
inline constexpr int kStopWordsOnly = 17;  // the query holds stop words only
inline constexpr int kStopWordSide = 18;   // OR or AND NOT with a side of stop words only
inline constexpr int kOutOfMemory = 19;
}  // namespace query_error

// Fills `resultHandle` with the block handle of the document numbers (u32 each, ascending; 0
// when none were found), their count, and `filtered` 1 when the numbers need no security
// check by the caller. Answers the query error (0 success), its text in the error text.
int BriskfindQuery(std::string_view query, std::uint32_t& resultHandle, std::uint32_t limit,
                   std::uint32_t& hitCount, int& filtered);

// The document numbers in the result block of a handle BriskfindQuery answered (null for 0).
const std::uint32_t* HeldHitList(std::uint32_t handle);

// The entry's result for a query error: 0 and codes outside 8 to 20 unchanged, 12 -> -2 (text
// 767), 13 -> -19 (text 783), any other code -> -1 with its text.
int QueryErrorResult(int error);

// The text of a query error.
const char* QueryErrorText(int error);

}  // namespace ql::dos
