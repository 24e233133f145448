// The Briskfind query evaluator as ApiBriskfindSearch calls it: a query text turned into the
// ascending document numbers of the documents it finds.
#pragma once

#include <cstdint>
#include <string_view>

namespace ql::dos {

// Fills `resultHandle` with the block handle of the document numbers (u32 each; 0 when none
// were found), their count, and `filtered` 1 when the numbers need no security check by the
// caller. Answers the query error: 0 success, 8..20 an evaluator or term-search error, or -1
// with the reason in the error text.
int BriskfindQuery(std::string_view query, std::uint32_t& resultHandle, std::uint32_t limit,
                   std::uint32_t& hitCount, int& filtered);

}  // namespace ql::dos
