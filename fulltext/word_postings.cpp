#include "fulltext/word_postings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "core/collation.h"
#include "core/crash_points.h"
#include "core/dates.h"
#include "core/engine_io.h"
#include "core/engine_codes.h"
#include "core/error_state.h"
#include "core/executor_engine.h"
#include "core/hooks.h"
#include "core/key_builder.h"
#include "core/record_file.h"
#include "core/region_lock.h"
#include "core/table_files.h"
#include "fulltext/document_set.h"
#include "fulltext/fulltext_messages.h"
#include "fulltext/fulltext_state.h"
#include "fulltext/posting_files.h"
#include "platform/dosfs/dosfs.h"

namespace ql::fulltext {

namespace {

using namespace post_status;

constexpr std::uint32_t kSmallSlotLimit = 32008;
constexpr int kMaxStep = 14;
// A new word that another session created meanwhile sends the update round again; so does a
// record that changed under its number. Both settle at once in practice; the bound keeps a
// damaged index from turning them into an endless loop.
constexpr int kMaxUpdateRounds = 16;
constexpr int kRetryWithLookup = -1;
constexpr std::uint32_t kAccumulatorFold = 4096;

core::ExecutorEngine& Engine() { return core::CurrentExecutorEngine(); }

core::ClientCursorState& WordsCursor() {
  core::ClientCursorState& cursor = FullText().wordsCursor;
  cursor.EnsureSavedKeyBlock();
  return cursor;
}

std::array<std::uint8_t, 64> WordKey(std::string_view word) {
  WordRecord record;
  record.SetWord(word);
  std::array<std::uint8_t, 64> key{};
  core::BuildKey(kWordsTable, 1, key, record.bytes);
  return key;
}

std::string Message(int id, std::string_view word) { return MessageText(id) + " - " + std::string(word); }

// "%s\n%d %s": the message, the run-time error number and its text (the search's form).
std::string ErrorMessage(int id) {
  const int error = dosfs::LastError();
  return MessageText(id) + "\n" + std::to_string(error) + " " + dosfs::ErrorText(error);
}

// "%s - %s\n%d %s": the message, the word, the run-time error number and its text.
std::string IoMessage(int id, std::string_view word) {
  const int error = dosfs::LastError();
  return Message(id, word) + "\n" + std::to_string(error) + " " + dosfs::ErrorText(error);
}

int Fail(int status, const std::string& text) {
  core::SetLastErrorText(text);
  return status;
}

std::uint32_t RecordRegion(std::uint32_t n) { return core::kDataHeaderSize + (n - 1) * kWordRecordLength; }

// The set of one request: either members, or the single-document form's one number.
struct RequestSet {
  SetBytes members;       // empty in the single-document form
  std::uint32_t single = 0;
};

RequestSet ReadRequestSet(SetBytes set) {
  RequestSet r;
  if (SetElementCount(set) == 0) {
    r.single = set.size() >= 8 ? core::GetLe32(set.data() + 4) : 0;
  } else {
    r.members = set;
  }
  return r;
}

int StoreRecord(int op, WordRecord& record) {
  std::array<std::uint8_t, kWordRecordLength> buffer = record.bytes;
  const int r = Engine().ExecRecordOp(WordsCursor(), op, kWordsTable, buffer);
  if (r == 0) record.bytes = buffer;
  return r;
}

// AppendPosting: a new word (`existing` false: the record holds only the word) or a posting
// that outgrew its slot. Writes the new slot before the record points to it.
int AppendPosting(WordRecord& record, bool existing, SetBytes set, std::uint32_t& number) {
  if (!existing) {
    record.SetPostingLength(0);
    record.SetPostingOffset(0);
    record.SetStep(1);
    const RequestSet request = ReadRequestSet(set);
    std::uint32_t one = request.single;
    if (!request.members.empty() && SetElementCount(request.members) == 1) {
      std::array<std::uint32_t, 1> list{};
      if (ExpandSetToList(request.members, list) != 1) return Fail(kDamaged, Message(528, record.Word()));
      one = list[0];
    }
    if (request.members.empty() || SetElementCount(request.members) == 1) {
      if (one == 0) return kDone;  // nothing to add
      record.SetPostingOffset(one);
      set = {};
    }
  }
  if (!set.empty()) {
    const int step = std::min(record.Step() + 1, kMaxStep);
    const std::uint32_t size = GetSetSize(set);
    const std::uint32_t slot = SlotSize(size, step);
    std::uint32_t offset = 0;
    const int r = AppendPostingSlot(core::DataFileHandle(kWordsTable), set.first(size), slot, offset);
    if (r != 0) return r;
    core::PassCrashPoint(core::crash_point::kPostingSlotAppended);
    record.SetPostingOffset(offset);
    record.SetPostingLength(static_cast<std::uint16_t>(slot));
    record.SetStep(static_cast<std::uint8_t>(step));
  }
  if (!existing) {
    if (StoreRecord(5, record) != 0) {
      if (core::ErrorNumber() == core::kErrDuplicateKey) return kRetryWithLookup;
      return Fail(kWriteFailed, MessageText(637) + "\n" + std::to_string(core::ErrorNumber()) + " " + record.Word());
    }
    number = WordsCursor().currentRecord[kWordsTable];
    return kDone;
  }
  WordsCursor().currentRecord[kWordsTable] = number;
  if (StoreRecord(6, record) != 0)
    return Fail(kWriteFailed, MessageText(637) + "\n" + std::to_string(core::ErrorNumber()) + " " + record.Word());
  return kDone;
}

// The update's two work blocks of the set limit's size, kept for the session: each is read
// only where it was written just before (the slot read, the set operation), so neither is
// cleared between updates.
struct PostingBlocks {
  SetBuffer old, next;
};

PostingBlocks WorkBlocks() {
  PostingWork& work = FullText().postingWork;
  const std::uint32_t limit = SetLimit();
  if (work.old.size() < limit) work.old.resize(limit);
  if (work.next.size() < limit) work.next.resize(limit);
  return {SetBuffer(work.old).first(limit), SetBuffer(work.next).first(limit)};
}

// The update of a record read under its lock.
int UpdateLockedRecord(WordRecord& record, bool removal, SetBytes requestSet, std::uint32_t& number) {
  const std::string word = record.Word();
  const std::uint32_t limit = SetLimit();
  const PostingBlocks blocks = WorkBlocks();
  const std::uint16_t length = record.PostingLength();
  if (static_cast<std::int32_t>(record.PostingOffset()) < 0)
    return Fail(kIoFailure, MessageText(637) + " <0 - " + word);
  if (length == 0) {
    const std::uint32_t n = record.PostingOffset();
    if (n > kLargestSingleDocument) return Fail(kIoFailure, MessageText(637) + " >99999999 - " + word);
    const std::array<std::uint32_t, 1> list{n};
    if (BuildSetFromList(list, blocks.old) != 0) return Fail(kDamaged, Message(831, word));
    record.SetStep(1);
  } else {
    if (length > limit) return Fail(kTooLarge, Message(530, word));
    const int handle = OpenPostingFile();
    if (handle < 0) return Fail(kIoFailure, IoMessage(633, word));
    const long got = core::ReadAtRetrying(handle, record.PostingOffset(), blocks.old.data(), length);
    if (got == core::kSeekFailed) return Fail(kIoFailure, IoMessage(633, word));
    if (got != length) return Fail(kIoFailure, IoMessage(634, word));
    if (SetCodedLength(blocks.old) + kSetHeaderSize > length) return Fail(kDamaged, MessageText(831) + " " + word);
  }

  const SetBytes old = SetBytes(blocks.old).first(GetSetSize(blocks.old));
  const SetBuffer next = blocks.next;
  const RequestSet request = ReadRequestSet(requestSet);
  int r = 0;
  if (request.members.empty() && request.single == 0) {
    r = CopySet(old, next);
  } else if (!removal) {
    r = request.members.empty() ? AddDocumentToSet(old, request.single, next)
                                : UnionSets(old, request.members, next);
  } else {
    r = request.members.empty() ? RemoveDocumentFromSet(old, request.single, next)
                                : SubtractSets(old, request.members, next);
  }
  if (r != 0) return Fail(kDamaged, MessageText(528) + "\n" + std::to_string(r) + " " + word);

  const std::uint32_t count = SetElementCount(next);
  if (count == 0) {
    WordsCursor().currentRecord[kWordsTable] = number;
    if (Engine().DeleteCurrentRecord(WordsCursor(), kWordsTable) != 0)
      return Fail(kDeleteFailed, Message(594, word));
    number = 0;
    return kDone;
  }
  if (count == 1) {
    std::array<std::uint32_t, 1> list{};
    ExpandSetToList(next, list);
    record.SetPostingOffset(list[0]);
    record.SetPostingLength(0);
    record.SetStep(1);
    WordsCursor().currentRecord[kWordsTable] = number;
    if (StoreRecord(6, record) != 0) return Fail(kWriteFailed, Message(637, word));
    return kDone;
  }
  const std::uint32_t size = GetSetSize(next);
  if (size <= length) {
    // In place. The slot's bytes after the new set stay as they are, so only the set is
    // written: bytes that the read of the slot found free under the record's lock.
    const int handle = OpenPostingFile();
    if (handle < 0 || core::WriteFoundFreeRetrying(handle, record.PostingOffset(), next.data(), size) != size)
      return Fail(kIoFailure, IoMessage(635, word));
    return kDone;
  }
  return AppendPosting(record, true, SetBytes(next).first(size), number);
}

}  // namespace

std::uint32_t SlotSize(std::uint32_t setSize, int step) {
  std::uint32_t slot = setSize + (1u << std::clamp(step, 0, kMaxStep));
  slot = std::min(slot, kWindowsSetLimit);
  if (setSize <= kSmallSlotLimit) slot = std::min(slot, kSmallSlotLimit);
  return std::max(slot, setSize);
}

int UpdateWordPosting(std::span<std::uint8_t> headerAndSet) {
  core::SetLastErrorText("");
  if (headerAndSet.size() < kWordPostHeaderSize) return Fail(kIoFailure, MessageText(637));
  const SetBytes set = SetBytes(headerAndSet).subspan(kWordPostHeaderSize);
  const bool removal = headerAndSet[4] != 0;
  const char* text = reinterpret_cast<const char*>(headerAndSet.data() + 5);
  const std::string word(text, strnlen(text, kMaxWordText));
  if (word.empty()) return Fail(kIoFailure, MessageText(637));
  if (SetElementCount(set) != 0 && !FitsItsBlock(set)) return Fail(kDamaged, Message(528, word));

  Engine().OpenTableFiles(kWordsTable, -1);
  const int handle = core::DataFileHandle(kWordsTable);
  std::uint32_t number = core::GetLe32(headerAndSet.data());
  core::ClientCursorState& cursor = WordsCursor();
  for (int round = 0; round < kMaxUpdateRounds; ++round) {
    WordRecord record;
    if (number == 0) {
      const auto key = WordKey(word);
      if (Engine().FindKeyExact(cursor, kWordsTable, 1, key.data(), record.bytes) != 0) {
        if (removal) return kDone;
        record = WordRecord{};
        record.SetWord(word);
        const int r = AppendPosting(record, false, set, number);
        if (r == kRetryWithLookup) continue;
        core::PutLe32(headerAndSet.data(), number);
        return r;
      }
      number = cursor.currentRecord[kWordsTable];
    }
    core::LockRegion(handle, RecordRegion(number), kWordRecordLength);
    core::PassCrashPoint(core::crash_point::kPostingRecordLocked);
    cursor.currentRecord[kWordsTable] = number;
    // The number may name a record deleted or reused meanwhile: only a live record of this
    // word is updated, otherwise the word is looked up again by key.
    if (Engine().ExecRecordOp(cursor, 7, kWordsTable, record.bytes) != 0 || record.Word() != word) {
      core::UnlockRegion(handle, RecordRegion(number), kWordRecordLength);
      number = 0;
      continue;
    }
    const std::uint32_t locked = number;
    const int r = UpdateLockedRecord(record, removal, set, number);
    core::UnlockRegion(handle, RecordRegion(locked), kWordRecordLength);
    core::PutLe32(headerAndSet.data(), number);
    return r;
  }
  return Fail(kIoFailure, MessageText(636));
}

std::optional<std::vector<std::uint8_t>> ReadPosting(const WordRecord& record) {
  const std::uint32_t limit = SetLimit();
  const std::uint16_t length = record.PostingLength();
  if (length == 0) {
    std::vector<std::uint8_t> set(limit, 0);
    const std::array<std::uint32_t, 1> list{record.PostingOffset()};
    if (BuildSetFromList(list, set) != 0) {
      core::hooks::ShowErrorBox((MessageText(831) + " " + record.Word()).c_str(), 2);
      return std::nullopt;
    }
    set.resize(GetSetSize(set));
    return set;
  }
  if (length > limit) return std::nullopt;
  const int handle = OpenPostingFile();
  if (handle < 0) return std::nullopt;
  std::vector<std::uint8_t> set(length, 0);
  const long got = core::ReadAtRetrying(handle, record.PostingOffset(), set.data(), length);
  if (got == core::kSeekFailed) {
    core::hooks::ShowErrorBox(ErrorMessage(633).c_str(), 2);
    return std::nullopt;
  }
  if (got != length) {
    core::hooks::ShowErrorBox(ErrorMessage(634).c_str(), 2);
    return std::nullopt;
  }
  if (SetCodedLength(set) + kSetHeaderSize > length) {
    core::SetLastErrorText(MessageText(831) + " " + record.Word());
    return std::nullopt;
  }
  set.resize(GetSetSize(set));
  return set;
}

namespace {

bool MatchPart(std::string_view p, std::string_view w) {
  // Greedy glob with backtracking to the last '*'.
  std::size_t pi = 0, wi = 0, star = std::string_view::npos, mark = 0;
  while (wi < w.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == w[wi])) {
      ++pi;
      ++wi;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = wi;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      wi = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// The accumulators of one search: every posting is merged into the small one, which is
// folded into the large one whenever its coded data passes 4,096 bytes.
class Accumulator {
 public:
  bool Add(SetBytes posting) {
    failedLarge = false;
    return Merge(small_, posting) && Fold(false);
  }
  bool Fold(bool always) {
    if (!always && SetCodedLength(small_) <= kAccumulatorFold) return true;
    if (!Merge(large_, small_)) {
      failedLarge = true;
      return false;
    }
    small_.clear();
    return true;
  }
  bool Finish() { return large_.empty() || Fold(true); }
  const std::vector<std::uint8_t>& Result() const { return large_.empty() ? small_ : large_; }
  bool failedLarge = false;

 private:
  static bool Merge(std::vector<std::uint8_t>& into, SetBytes add) {
    if (add.empty()) return true;
    std::vector<std::uint8_t> out(SetLimit(), 0);
    // An accumulator emptied by a fold is an empty operand, not a block too short to read.
    const SetBytes current = into.empty() ? SetBytes{} : SetBytes(into);
    if (UnionSets(current, add, out) != 0) {
      const std::string text = "\nOrbit error.  Internal count: " + std::to_string(SetCodedLength(out)) +
                               "  element count: " + std::to_string(SetElementCount(out)) + "\n";
      core::hooks::ShowErrorBox(text.c_str(), 2);
      return false;
    }
    out.resize(GetSetSize(out));
    into = std::move(out);
    return true;
  }
  std::vector<std::uint8_t> small_, large_;
};

class TermSearch {
 public:
  explicit TermSearch(std::string term) : term_(std::move(term)) {}

  bool failed() const { return status_ != kDone; }
  int status() const { return status_; }
  Accumulator& result() { return acc_; }

  // Every word of key order from the first one not below `prefix` while it begins with it;
  // those matching `pattern` count.
  void ScanPrefix(const std::string& prefix, const std::string& pattern) {
    core::ClientCursorState& cursor = WordsCursor();
    WordRecord record;
    const auto key = WordKey(prefix);
    if (Engine().FindKeyExact(cursor, kWordsTable, 1, key.data(), record.bytes) != 0) {
      if (cursor.currentRecord[kWordsTable] == 0) return;
      if (Engine().ExecRecordOp(cursor, 7, kWordsTable, record.bytes) != 0) return;
    }
    std::uint32_t last = 0;
    for (;;) {
      const std::uint32_t number = cursor.currentRecord[kWordsTable];
      if (number != last) {
        const std::string word = record.Word();
        if (core::CollateCompareN(word.c_str(), prefix.c_str(), prefix.size()) != 0) return;
        if (MatchWordPattern(pattern, word) && !Take(record)) return;
        last = number;
      }
      if (Engine().StepKey(cursor, kWordsTable, 1, 3, record.bytes) != 0) return;
    }
  }

  void FindExact(const std::string& word) {
    WordRecord record;
    const auto key = WordKey(word);
    if (Engine().FindKeyExact(WordsCursor(), kWordsTable, 1, key.data(), record.bytes) == 0 &&
        record.Word() == word)
      Take(record);
  }

  bool Take(const WordRecord& record) {
    // A posting beyond the set limit ends the search without a box.
    if (record.PostingLength() > SetLimit()) {
      status_ = kTooLarge;
      return false;
    }
    const auto posting = ReadPosting(record);
    if (!posting || !acc_.Add(*posting)) {
      // Only a failed fold into the large accumulator names it.
      const std::string text =
          (posting && acc_.failedLarge ? "Accumulator - ## " : "## ") + record.Word() + " __ " + term_ + "\n";
      core::hooks::ShowErrorBox(text.c_str(), 2);
      status_ = posting ? kTooLarge : kIoFailure;
      return false;
    }
    return true;
  }

 private:
  std::string term_;
  Accumulator acc_;
  int status_ = kDone;
};

}  // namespace

bool MatchWordPattern(std::string_view pattern, std::string_view word) {
  const std::size_t pp = pattern.find('%');
  const std::size_t wp = word.find('%');
  const std::string_view wordPart = word.substr(0, wp);
  if (pp == std::string_view::npos) return MatchPart(pattern, wordPart);
  if (!MatchPart(pattern.substr(0, pp), wordPart)) return false;
  const std::string_view section = wp == std::string_view::npos ? std::string_view{} : word.substr(wp + 1);
  return MatchPart(pattern.substr(pp + 1), section);
}

long FindWordPostings(const std::uint8_t* termBytes, std::span<std::uint8_t> out) {
  const char* text = reinterpret_cast<const char*>(termBytes);
  std::string term(text, strnlen(text, kMaxWordText));
  if (term.empty()) return -1;
  Engine().OpenTableFiles(kWordsTable, -1);
  TermSearch search(term);
  const std::size_t wildcard = std::min(term.find('?'), term.find('*'));
  const std::size_t percent = term.find('%');
  // A date term is recognised by its word part, so that its "%*" suffix does not make it a
  // wildcard term (whose prefix would hold the '!' and match nothing).
  const std::size_t mark = term.find('!');
  if (mark != std::string::npos && mark < percent && mark < wildcard) {
    // A date term stands for the seven days of its week, which starts on a day number that
    // leaves 6 divided by 7. Every word of each day in the term's section counts.
    std::size_t digits = 0;
    while (digits < term.size() && std::isdigit(static_cast<unsigned char>(term[digits]))) ++digits;
    const long value = std::strtol(term.substr(0, digits).c_str(), nullptr, 10);
    const std::uint16_t days = core::DateToDays(
        core::PackDate(static_cast<unsigned>(value / 10000), static_cast<unsigned>(value / 100 % 100),
                       static_cast<unsigned>(value % 100)));
    const int rest = days % 7;
    const int weekStart = rest == 6 ? days : days - (rest + 1);
    const std::string section = percent == std::string::npos ? "*" : term.substr(percent + 1);
    for (int d = 0; d < 7 && !search.failed(); ++d) {
      if (weekStart + d < 0) continue;
      const std::string day =
          core::FormatDatePattern(core::DaysToDate(static_cast<std::uint16_t>(weekStart + d)));
      search.ScanPrefix(day + "%", "*%" + section);
    }
  } else if (wildcard != std::string::npos) {
    search.ScanPrefix(term.substr(0, wildcard), term);
  } else {
    search.FindExact(term);
  }
  if (search.failed() || !search.result().Finish()) {
    // Unlike a word that is absent, a failed search leaves its status to the session.
    FullText().searchStatus = search.failed() ? search.status() : kTooLarge;
    return -1;
  }
  const auto& result = search.result().Result();
  if (result.empty() || IsEmptySet(result) || result.size() > out.size()) return -1;
  std::memcpy(out.data(), result.data(), result.size());
  return static_cast<long>(result.size());
}

}  // namespace ql::fulltext
