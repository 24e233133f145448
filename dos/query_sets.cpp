/*
 * Runs word searches and set operations for the query evaluator and keeps each result as an owned
 * full-text copy. SearchAllTerms looks up one term after another with SearchTerm and narrows the
 * result through CombineSets; both hand their raw bytes to QuerySet::Take, which makes the copy.
 * Failures travel as return codes, and the sets held in local objects are freed on the way out.
 */
#include "dos/query_sets.h"

#include <array>
#include <cstring>

#include "core/client_requests.h"
#include "core/error_state.h"
#include "core/guarded_allocator.h"
#include "dos/briskfind_query.h"
#include "fulltext/held_sets.h"

namespace ql::dos {
namespace {

constexpr std::size_t kTermBytes = 21;  // 20 characters and the terminator

}  // namespace

QuerySet::~QuerySet() { fulltext::FreeSetCopy(set_.data()); }

QuerySet& QuerySet::operator=(QuerySet&& other) noexcept {
  if (this != &other) {
    fulltext::FreeSetCopy(set_.data());
    set_ = std::exchange(other.set_, {});
  }
  return *this;
}

bool QuerySet::Take(fulltext::SetBytes set) {
  *this = QuerySet();
  // An empty set is held as a null one and counts as success.
  if (set.data() == nullptr || fulltext::IsEmptySet(set)) return true;
  set_ = fulltext::AllocSetCopy(set);
  // AllocSetCopy leaves a text only when memory ran out; a set it refuses as malformed is
  // taken as no set at all.
  if (set_.data() == nullptr && !core::LastErrorText().empty()) {
    core::SetLastErrorText("");
    return false;
  }
  return true;
}

// The result is built in a separate work block and copied at the end, so `out` may be the same
// object as `a` or `b`; SearchAllTerms relies on this.
int CombineSets(SetOp op, const QuerySet& a, const QuerySet& b, QuerySet& out) {
  const std::uint32_t limit = fulltext::SetLimit();
  auto* work = static_cast<std::uint8_t*>(core::Alloc_block(-static_cast<std::int32_t>(limit)));
  if (work == nullptr) return query_error::kOutOfMemory;
  const fulltext::SetBuffer block(work, limit);
  int status = 0;
  switch (op) {
    case SetOp::kUnion: status = fulltext::UnionSets(a.bytes(), b.bytes(), block); break;
    case SetOp::kIntersect: status = fulltext::IntersectSets(a.bytes(), b.bytes(), block); break;
    case SetOp::kSubtract: status = fulltext::SubtractSets(a.bytes(), b.bytes(), block); break;
  }
  int result = 0;
  if (status != 0) {
    result = query_error::kSetOperation;
  } else if (!out.Take(block.first(fulltext::GetSetSize(block)))) {
    result = query_error::kOutOfMemory;
  }
  core::FreeFar(work);
  return result;
}

int SearchTerm(std::string_view term, QuerySet& out) {
  out = QuerySet();
  if (term.size() >= kTermBytes) return 0;
  // The zero fill supplies the terminator: a term of 20 characters leaves byte 20 at zero.
  std::array<std::uint8_t, kTermBytes> bytes{};
  std::memcpy(bytes.data(), term.data(), term.size());
  const std::vector<std::uint8_t> set = core::SearchWord(bytes.data());
  return out.Take(set) ? 0 : query_error::kOutOfMemory;
}

int SearchAllTerms(const std::vector<std::string>& terms, QuerySet& out) {
  out = QuerySet();
  for (std::size_t i = 0; i < terms.size(); ++i) {
    QuerySet found;
    if (const int error = SearchTerm(terms[i], found); error != 0) return error;
    if (i == 0) {
      out = std::move(found);
    } else if (const int error = CombineSets(SetOp::kIntersect, out, found, out); error != 0) {
      return error;
    }
    // An intersection with an empty set stays empty, so the remaining terms need no search.
    if (out.empty()) return 0;
  }
  return 0;
}

}  // namespace ql::dos
