#include "dos/briskfind_query.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "core/block_handles.h"
#include "core/collation.h"
#include "core/error_state.h"
#include "core/guarded_allocator.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "dos/api.h"
#include "dos/briskfind_security.h"
#include "dos/briskfind_tokens.h"
#include "dos/entry_guard.h"
#include "dos/query_sets.h"
#include "fulltext/fulltext_state.h"
#include "fulltext/word_lists.h"
#include "fulltext/word_postings.h"

namespace ql::dos {
namespace {

constexpr int kAndWordText = 3602;
constexpr int kOrWordText = 3603;
constexpr int kAndNotWordText = 3604;
constexpr int kSearchMemoryText = 767;
constexpr int kTooManyHitsText = 783;
constexpr const char* kWordTooLargeText = "A word of the search finds more documents than a search can hold";
// A hit set of at most this many documents is handed on unfiltered.
constexpr std::uint32_t kFilterThreshold = 20;

// One operand of an operator: a word to search, or a group to evaluate.
struct Operand {
  QueryToken token;
  bool stopWord = false;
};

class QueryEvaluator {
 public:
  // EvaluateQuery: the set of the text from `from` on, searched in `field` (0 any); `stop`
  // tells that the text held stop words only (it then has no set).
  QuerySet Evaluate(std::string& text, std::size_t from, int field, bool& stop) {
    stop = false;
    if (failed() || from >= text.size()) return {};
    const std::size_t capacity = std::max(kMinTokenBuffer, text.size() - from + 5);

    Operand left;
    int leftField = field;
    const auto afterLeft = ReadQueryToken(text, from, capacity, left.token, leftField, failure_);
    if (failed()) return {};
    if (!afterLeft || left.token.kind == QueryToken::Kind::kOperator)
      return Fail("The search expression is not valid");
    if (left.token.kind == QueryToken::Kind::kWord && !PrepareWord(left, field)) return {};

    QueryToken next;
    int nextField = field;
    const auto afterNext = ReadQueryToken(text, *afterLeft, capacity, next, nextField, failure_);
    if (failed()) return {};
    if (!afterNext) return EvaluateOperand(left, stop);

    char op = OperatorOf(next);
    std::size_t rest = *afterNext;
    if (op == 0) {
      // Two operands side by side: AND, the second read again as the right side.
      op = kAndOperator;
      rest = *afterLeft;
    }
    bool rightStop = false;
    QuerySet right = Evaluate(text, rest, field, rightStop);
    if (failed()) return {};
    stop = rightStop;
    // An AND with nothing on its right finds nothing: the left side is not searched.
    if (op == kAndOperator && !rightStop && right.empty()) return {};

    bool leftStop = false;
    QuerySet leftSet = EvaluateOperand(left, leftStop);
    if (failed()) return {};
    QuerySet result;
    if (op == kAndOperator) {
      if (leftStop) return right;
      if (rightStop) {
        stop = false;
        return leftSet;
      }
      Combine(SetOp::kIntersect, leftSet, right, result);
    } else {
      if (leftStop || rightStop) {
        failure_.Set(query_error::kStopWordSide, QueryErrorText(query_error::kStopWordSide));
        return {};
      }
      Combine(op == kOrOperator ? SetOp::kUnion : SetOp::kSubtract, leftSet, right, result);
    }
    return result;
  }

  bool failed() const { return failure_.code != 0; }
  const QueryFailure& failure() const { return failure_; }
  void SetFailure(int code) { failure_.Set(code, QueryErrorText(code)); }
  void SetFailure(int code, std::string text) { failure_.Set(code, std::move(text)); }

 private:
  QuerySet Fail(const char* text) {
    failure_.Set(query_error::kSyntax, text);
    return {};
  }

  // A word needs two leading characters before a wildcard; a stop word has no set; any
  // other word is searched in the field in effect unless it names its own.
  bool PrepareWord(Operand& operand, int field) {
    std::string& word = operand.token.text;
    if (word.empty() || word[0] == '*' || word[0] == '?' || (word.size() > 1 && word[1] == '*')) {
      failure_.Set(query_error::kSyntax, "The search word " + word + " needs two letters before a wildcard");
      return false;
    }
    const std::size_t percent = word.find('%');
    if (fulltext::IsSessionStopWord(std::string_view(word).substr(0, percent))) {
      operand.stopWord = true;
    } else if (percent == std::string::npos) {
      word += '%';
      word += field == 0 ? std::string("*") : std::to_string(field);
    }
    return true;
  }

  QuerySet EvaluateOperand(Operand& operand, bool& stop) {
    stop = false;
    if (operand.token.kind == QueryToken::Kind::kGroup)
      return Evaluate(operand.token.text, 0, operand.token.field, stop);
    if (operand.stopWord) {
      stop = true;
      return {};
    }
    QuerySet found;
    if (const int error = SearchTerm(operand.token.text, found); error != 0) SetFailure(error);
    return found;
  }

  void Combine(SetOp op, const QuerySet& a, const QuerySet& b, QuerySet& out) {
    if (const int error = CombineSets(op, a, b, out); error != 0) SetFailure(error);
  }

  // The operator a token stands for, 0 for none.
  char OperatorOf(const QueryToken& token) const {
    if (token.kind == QueryToken::Kind::kOperator) return token.op;
    if (token.kind != QueryToken::Kind::kWord) return 0;
    for (const auto& [word, op] : operatorWords_)
      if (!word.empty() && core::CollateCompareNoCase(token.text.c_str(), word.c_str()) == 0) return op;
    return 0;
  }

  QueryFailure failure_;
  // Read once per query rather than from the string file at every token.
  const std::pair<std::string, char> operatorWords_[3] = {
      {core::StringText(kAndWordText), kAndOperator},
      {core::StringText(kOrWordText), kOrOperator},
      {core::StringText(kAndNotWordText), kAndNotOperator}};
};

// Where the numbers start in a result block: at its first 4-byte boundary, since the bytes
// of a far block follow its frame and need not lie on one.
std::uint32_t* HitListOf(void* block) {
  constexpr std::uintptr_t kAlign = alignof(std::uint32_t);
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  return reinterpret_cast<std::uint32_t*>((address + kAlign - 1) & ~(kAlign - 1));
}

// The members of the set, ascending, into a new far block: its handle, or 0 with the error.
std::uint32_t ListHits(const QuerySet& set, std::uint32_t count, int& error) {
  const std::size_t size = count * sizeof(std::uint32_t) + alignof(std::uint32_t) - 1;
  void* block = core::Alloc_block(-static_cast<std::int32_t>(size));
  if (block == nullptr) {
    error = query_error::kOutOfMemory;
    return 0;
  }
  const std::span<std::uint32_t> list(HitListOf(block), count);
  if (fulltext::ExpandSetToList(set.bytes(), list) != static_cast<long>(count)) {
    core::FreeFar(block);
    error = query_error::kCopyFailed;
    return 0;
  }
  std::reverse(list.begin(), list.end());
  return core::RegisterBlock(block);
}

}  // namespace

const std::uint32_t* HeldHitList(std::uint32_t handle) {
  void* block = core::BlockOf(handle);
  return block == nullptr ? nullptr : HitListOf(block);
}

const char* QueryErrorText(int error) {
  switch (error) {
    case query_error::kCopyFailed: return "The documents found could not be listed";
    case query_error::kTooManyHits: return "The search found more documents than the limit";
    case query_error::kSetOperation: return "The documents of the search could not be combined";
    case query_error::kSyntax: return "The search expression is not valid";
    case query_error::kStopWordsOnly: return "The search expression holds only words that are not indexed";
    case query_error::kStopWordSide:
      return "OR and NOT need a word that is indexed on either side";
    case query_error::kOutOfMemory: return "Not enough memory for the search";
    default: return "The word search failed";
  }
}

int QueryErrorResult(int error) {
  switch (error) {
    case 12: return FailWithString(kSearchMemoryText, kApiOutOfMemory);
    case query_error::kTooManyHits: return FailWithString(kTooManyHitsText, kApiTooManyHits);
    default:
      if (error < 8 || error > 20) return error;
      // The evaluator leaves the text of its own errors; the term search's codes get theirs.
      if (error == 9 || error == 11 || error == 16) core::SetLastErrorText(QueryErrorText(error));
      return kApiFailed;
  }
}

int BriskfindQuery(std::string_view query, std::uint32_t& resultHandle, std::uint32_t limit,
                   std::uint32_t& hitCount, int& filtered) {
  resultHandle = 0;
  hitCount = 0;
  filtered = 1;
  std::string text(query.substr(0, std::min(query.find('\0'), query.size())));
  // A term search that fails answers no documents, as for an absent word; its status tells
  // the two apart (only inside this process: a data server keeps its own).
  fulltext::FullText().searchStatus = 0;
  QueryEvaluator evaluator;
  bool stop = false;
  auto takeSearchStatus = [&] {
    const int status = fulltext::FullText().searchStatus;
    if (status != 0)
      evaluator.SetFailure(status, status == fulltext::post_status::kTooLarge ? kWordTooLargeText : QueryErrorText(status));
  };
  QuerySet set = evaluator.Evaluate(text, 0, 0, stop);
  takeSearchStatus();
  if (!evaluator.failed() && stop) evaluator.SetFailure(query_error::kStopWordsOnly);

  if (!evaluator.failed() && !set.empty() && NeedsSecurityFilter()) {
    const int groups = core::GetContextWord(core::kCtxUserGroupCount);
    const std::uint32_t count = set.count();
    // Half the count equal to the group count leaves the check to the caller, as does a set
    // small enough to check document by document.
    if (count > kFilterThreshold && static_cast<int>(count / 2) != groups) {
      QuerySet narrowed;
      if (const int error = FilterHitsBySecurity(std::move(set), groups, narrowed); error != 0)
        evaluator.SetFailure(error);
      set = std::move(narrowed);
    } else {
      filtered = 0;
    }
    // The filter's own searches: a word it could not search would leave documents out.
    takeSearchStatus();
  }

  int error = evaluator.failure().code;
  if (error == 0 && !set.empty()) {
    hitCount = set.count();
    if (hitCount > limit) {
      error = query_error::kTooManyHits;
    } else {
      resultHandle = ListHits(set, hitCount, error);
      if (resultHandle == 0) hitCount = 0;
    }
  }
  if (error != 0) {
    core::SetLastErrorText(evaluator.failed() ? evaluator.failure().text : QueryErrorText(error));
  }
  return error;
}

}  // namespace ql::dos
