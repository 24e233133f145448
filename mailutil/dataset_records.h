// Reading the records the utilities look at most, and the held search result of the
// library's Briskfind evaluator.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ql::mailutil {

class Stream;

// The profile of a document by key 1 into `profile` (573 bytes): 0, or 200 after "Error
// reading profile for document %lu." and the code on the log stream; the buffer is then
// cleared.
int ReadProfile(std::uint32_t document, std::span<std::uint8_t> profile, Stream* log);

// The USERS record of a user code (8 characters at most; a longer code names no user) into
// `user` (252 bytes): the library's result, 0 when found.
int FindUser(std::string_view userCode, std::span<std::uint8_t> user);
// True when the user's USERS record exists and its security-exempt letter is the yes letter
// (string 3630).
bool IsSecurityExempt(std::string_view userCode);

// A search result the library holds until FreeSearchResults.
struct SearchResult {
  const std::uint32_t* hits = nullptr;
  std::uint32_t count = 0;
  int filtered = 0;  // 1 when the library already left out what the user may not see
  std::span<const std::uint32_t> Hits() const { return {hits, hits != nullptr ? count : 0}; }
};

inline constexpr std::size_t kMaxSearchExpression = 160;

// Evaluates an expression (console code page, at most 160 characters; a longer one is
// refused with -3) with the hit limit: the library's result.
int BriskfindSearch(std::string_view expression, std::uint32_t hitLimit, SearchResult& result);
// Frees a held result (nothing for an empty one): 0, or 200 after "Error Freeing Search
// Results." and the code.
int FreeSearchResults(SearchResult& result, Stream* log);

}  // namespace ql::mailutil
