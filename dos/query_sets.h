// The document sets of the query evaluator (internal to the DOS library): each is a held copy
// of the full-text library (AllocSetCopy), freed when it goes out of scope, so that every set
// made before an error is given back. A null set is an empty operand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fulltext/document_set.h"

namespace ql::dos {

class QuerySet {
 public:
  QuerySet() = default;
  ~QuerySet();
  QuerySet(QuerySet&& other) noexcept : set_(std::exchange(other.set_, {})) {}
  QuerySet& operator=(QuerySet&& other) noexcept;
  QuerySet(const QuerySet&) = delete;
  QuerySet& operator=(const QuerySet&) = delete;

  bool null() const { return set_.data() == nullptr; }
  bool empty() const { return fulltext::IsEmptySet(set_); }
  std::uint32_t count() const { return fulltext::SetElementCount(set_); }
  fulltext::SetBytes bytes() const { return set_; }

  // A held copy of `set` (null for a null set). False when memory ran out.
  bool Take(fulltext::SetBytes set);

 private:
  fulltext::SetBuffer set_;
};

// The outcome of a set operation: 0, query_error::kOutOfMemory or kSetOperation.
enum class SetOp { kUnion, kIntersect, kSubtract };
int CombineSets(SetOp op, const QuerySet& a, const QuerySet& b, QuerySet& out);

// The documents of one term (opcode 18): 0 or kOutOfMemory. A term longer than a word text
// (20 characters) can match no word and finds nothing.
int SearchTerm(std::string_view term, QuerySet& out);
// The documents that hold every one of the words (null for none): 0 or an error.
int SearchAllTerms(const std::vector<std::string>& terms, QuerySet& out);

}  // namespace ql::dos
