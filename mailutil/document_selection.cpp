/*
 * Turns the words of a request into document numbers, hands them one at a time to a caller's step,
 * and prints documents as a list in columns. The word walk picks a word's form, produces its
 * numbers and stops at the first non-zero step result. A selection puts a filter between walk and
 * step; a document it refuses counts as zero, so the walk goes on. One flag for a number produced
 * and another for a document admitted tell an empty selection from a successful one. The list
 * functions do not depend on the walk.
 */
#include "mailutil/document_selection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cctype>
#include <vector>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "dos/api.h"
#include "mailutil/control_record.h"
#include "mailutil/counted_file.h"
#include "mailutil/custom_fields.h"
#include "mailutil/dataset_records.h"
#include "mailutil/dates.h"
#include "mailutil/file_helpers.h"
#include "mailutil/format.h"
#include "mailutil/keyboard.h"
#include "mailutil/library_text.h"
#include "mailutil/localised_words.h"
#include "mailutil/log.h"
#include "mailutil/record_layout.h"
#include "mailutil/result_codes.h"
#include "mailutil/status_display.h"
#include "mailutil/stream.h"
#include "mailutil/user_access.h"

namespace ql::mailutil {
namespace {

constexpr std::uint32_t kHitLimit = 16300;
// Bounds the memory a range takes: an open range over a large table never holds more than this
// many numbers at once.
constexpr std::size_t kRangeBatch = 100;
constexpr std::size_t kListLineSize = 256;  // 255 characters
constexpr int kWorkListLength = 20;

using Record = std::vector<std::uint8_t>;

Record NewProfile() { return Record(core::RecordLength(core::kProfiles), 0); }

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The leading decimal digits of the text; a number too large for a document number stays at
// the largest, which no document has, rather than wrapping round to another document.
std::uint32_t NumberOf(std::string_view text) {
  // The value is capped after each digit, so the next step of times ten plus nine fits easily in
  // 64 bits. "12-40" gives 12, and text without a leading digit gives 0.
  std::uint64_t number = 0;
  for (std::size_t at = 0; at < text.size() && IsDigit(text[at]); ++at)
    number = std::min<std::uint64_t>(number * 10 + static_cast<unsigned>(text[at] - '0'), UINT32_MAX);
  return static_cast<std::uint32_t>(number);
}

std::uint32_t DocumentOf(std::span<const std::uint8_t> profile) {
  return core::GetFieldNumber(profile, profile_field::kDocumentNumber);
}

// The walk of one word: each number handed on, stopping at the first non-zero result.
class WordWalk {
 public:
  // Both arguments are kept by reference, so they must outlive the walk.
  WordWalk(const NumberStep& step, const SelectionContext& context) : step_(step), context_(context) {}

  bool produced() const { return produced_; }

  // The flag is set before the step runs, so a number counts as produced even when the step fails
  // or the document turns out not to exist.
  int Hand(std::uint32_t document) {
    produced_ = true;
    return step_(document);
  }

  // The existing documents from `first` to `last` (0: no end) in number order, collected a
  // batch at a time before any is handed on, so that a step that reads PROFILES does not
  // move the walk.
  int Range(std::uint32_t first, std::uint32_t last) {
    for (;;) {
      std::vector<std::uint32_t> batch;
      Record profile = NewProfile();
      core::PutFieldNumber(profile, profile_field::kDocumentNumber, first);
      int read = dos::ApiFindRecord(core::kProfiles, 1, profile);
      // The first number need not exist: when the exact find fails, the walk goes on from whatever
      // record the reread supplies, and ends if that fails too.
      if (read != 0) read = dos::ApiRereadRecord(core::kProfiles, profile);
      while (read == 0 && batch.size() < kRangeBatch) {
        const std::uint32_t n = DocumentOf(profile);
        // Leaving here makes the batch short, which the test after the hand-over takes as the end
        // of the range.
        if (last != 0 && n > last) break;
        batch.push_back(n);
        read = dos::ApiNextRecord(core::kProfiles, 1, profile);
      }
      for (const std::uint32_t n : batch)
        if (const int result = Hand(n); result != 0) return result;
      // A full batch may have more behind it, so the walk starts again one past its last number:
      // after 100 numbers ending in 250 it looks for 251. The size test comes first because an
      // empty batch has no last element, and the largest number is excluded because adding one
      // would wrap to 0 and start the table over.
      if (batch.size() < kRangeBatch || batch.back() == UINT32_MAX) return 0;
      first = batch.back() + 1;
    }
  }

  // A document that cannot be read produces nothing and is no error. One with group 0 belongs to
  // no compound and is handed on alone; otherwise the document itself arrives as one of its
  // group's members, in index order.
  int CompoundGroup(std::uint32_t document) {
    Record profile = NewProfile();
    if (ReadProfile(document, profile, nullptr) != kResultOk) return 0;
    const std::uint32_t group = core::GetFieldNumber(profile, profile_field::kCompoundGroup);
    if (group == 0) return Hand(document);
    // The whole group first: its members are few, and the steps read PROFILES.
    std::vector<std::uint32_t> members;
    Record member = NewProfile();
    core::PutFieldNumber(member, profile_field::kCompoundGroup, group);
    int read = dos::ApiFindRecord(core::kProfiles, 2, member);
    if (read != 0) read = dos::ApiRereadRecord(core::kProfiles, member);
    // The index runs on into the next group, so the group number has to be compared for every
    // record read.
    while (read == 0 && core::GetFieldNumber(member, profile_field::kCompoundGroup) == group) {
      members.push_back(DocumentOf(member));
      read = dos::ApiNextRecord(core::kProfiles, 2, member);
    }
    for (const std::uint32_t n : members)
      if (const int result = Hand(n); result != 0) return result;
    return 0;
  }

  // A user who cannot be found is logged but returns 0, so the remaining words of the request are
  // still worked through.
  int WorkList() {
    Record user(core::RecordLength(core::kUsers), 0);
    if (const int found = FindUser(context_.userCode, user); found != 0) {
      LogMessage(context_.log, "Error in finding user %s\n", ToDisplayText(context_.userCode).c_str());
      LogErrorCode(found, context_.log);
      return 0;
    }
    for (int i = 0; i < kWorkListLength; ++i) {
      const std::uint32_t n = core::GetFieldNumber(user, user_field::kFirstRecentDocument + i);
      Record profile = NewProfile();
      // Empty slots and documents that no longer exist are passed over before the hand-over, so a
      // list made up only of those leaves `produced_` as it was.
      if (n == 0 || ReadProfile(n, profile, nullptr) != kResultOk) continue;
      if (const int result = Hand(n); result != 0) return result;
    }
    return 0;
  }

  int ListFile(const std::string& name) {
    // The file comes with the request: it is read from the attachment folder and nowhere else.
    const bool plain = !name.empty() && name.find_first_of(":\\/*?") == std::string::npos &&
                       name.find("..") == std::string::npos && name != ".";
    // A name with a drive colon, a path separator, a wildcard or two dots in a row could lead out
    // of the folder or match something else. It is logged and skipped, and the walk goes on with
    // the next word.
    if (!plain) {
      LogMessage(context_.log, "List file %s is not an attachment of the request.",
                 ToDisplayText(name).c_str());
      return 0;
    }
    std::string path = context_.listFolder;
    if (!path.empty() && path.back() != '\\') path += '\\';
    path += name;
    CountedFile file(path, "r", "Document List", kReportOnStream, context_.log);
    if (!file) return 0;
    std::string line;
    for (LineRead got; (got = ReadLine(*file, line, kListLineSize)) != LineRead::kEnd;) {
      const std::string_view text(line);
      // Text before the first digit is skipped, so "Doc 4711 draft" gives 4711. Without the
      // minimum, a line with no digit would make `substr` throw on npos.
      const std::size_t digit = std::min(text.find_first_of("0123456789"), text.size());
      // The rest of a line too long to read is no further number.
      for (std::string rest; got == LineRead::kCut;) got = ReadLine(*file, rest, kListLineSize);
      if (const int result = Hand(NumberOf(text.substr(digit))); result != 0) return result;
    }
    return 0;
  }

  // The expression that starts at word `at`: the index after its last word, or words.size()
  // with `result` set when it cannot be searched.
  std::size_t Expression(std::span<const std::string> words, std::size_t at, int& result) {
    // Words are joined with single spaces until the parentheses balance, counted at word ends:
    // "(a" leaves depth 1 and "b)" brings it to 0, giving "(a b)". The loop tests at its end
    // because the caller has already seen the opening parenthesis in the first word.
    std::string text;
    int depth = 0;
    std::size_t next = at;
    do {
      const std::string& word = words[next++];
      for (const char c : word) depth += c == '(' ? 1 : c == ')' ? -1 : 0;
      text += word;
      text += ' ';
    } while (depth > 0 && next < words.size());
    text.pop_back();
    if (depth > 0) {
      LogMessage(context_.log, "ERROR: Briskfind string missing close parentheses.  %s", text.c_str());
      result = kResultFail;
      // Going to the end of the words together with the failure result ends the whole selection,
      // since nothing after an unclosed parenthesis can be told apart from the expression.
      return words.size();
    }
    if (text.size() > kMaxSearchExpression) {
      LogMessage(context_.log, "ERROR: Search string too long. %s", text.c_str());
      result = kResultFail;
      return words.size();
    }
    SearchResult hits;
    if (const int searched = BriskfindSearch(text, kHitLimit, hits); searched != 0) {
      LogMessage(context_.log, "Error searching for %s", text.c_str());
      LogErrorCode(searched, context_.log);
      // A search that fails is logged but leaves `result` at 0, so the words after the expression
      // still get their turn.
      return next;
    }
    for (const std::uint32_t n : hits.Hits()) {
      // This breaks rather than returns so that the search results are freed below even when the
      // step stops the walk.
      if (result = Hand(n); result != 0) break;
    }
    FreeSearchResults(hits, context_.log);
    return next;
  }

 private:
  const NumberStep& step_;
  const SelectionContext& context_;
  bool produced_ = false;
};

bool IsWorkListWord(std::string_view word) {
  return word.size() == 2 && std::toupper(static_cast<unsigned char>(word[0])) == 'W' &&
         std::toupper(static_cast<unsigned char>(word[1])) == 'L';
}

// Only the first two letters count; the number is whatever digits follow them, so "cd120" means
// the group of document 120.
bool IsCompoundWord(std::string_view word) {
  return word.size() >= 2 && std::toupper(static_cast<unsigned char>(word[0])) == 'C' &&
         std::toupper(static_cast<unsigned char>(word[1])) == 'D';
}

// The per-number filter of a selection.
class DocumentFilter {
 public:
  // The step and the context are held by reference and must outlive the filter.
  DocumentFilter(const DocumentStep& step, std::uint16_t filter, const SelectionContext& context)
      : step_(step), filter_(filter), context_(context) {
    // The letters are read from the string files at the start of every selection.
    statuses_ = {{{string_id::kInternal, 'I', select_filter::kInternal, "Internal", true},
                  {string_id::kArchived, 'A', select_filter::kArchived, "Archived", true},
                  {string_id::kExternal, 'E', select_filter::kExternal, "External", true},
                  {string_id::kNotInUse, 'N', select_filter::kNotInUse, "Not In Use", false},
                  {string_id::kInUse, 'Y', select_filter::kInUse, "In Use", false},
                  {string_id::kCheckedOut, 'C', select_filter::kCheckedOut, "Checked Out", false}}};
    // The letter in the table is the fallback for the localised one, so profiles are compared with
    // the letters of the installed language.
    for (Status& s : statuses_) s.letter = LocalisedLetter(s.id, s.letter);
  }

  bool selected() const { return selected_; }

  int Process(std::uint32_t document) {
    Record profile = NewProfile();
    // An unreadable profile is skipped with 0, which keeps one bad number in a list from ending
    // the run.
    if (ReadProfile(document, profile, context_.log) != kResultOk) return 0;
    // The question comes before the access and status tests, so the user can also leave during a
    // long row of refused documents.
    if (filter_ & select_filter::kExitPrompt) CheckForExitRequest(kExitRequestAsk);
    // Either flag causes the access check. No access skips the document in both cases; read access
    // skips it only when full access is asked for. These refusals are not logged here.
    if (filter_ & (select_filter::kAccessCheck | select_filter::kFullAccess)) {
      const int access = CheckUserAccess(context_.userCode, profile);
      if (access == kNoAccess) return 0;
      if (access == kReadAccess && (filter_ & select_filter::kFullAccess)) return 0;
    }
    const std::string status = core::GetFieldText(profile, profile_field::kStatus);
    const std::string inUse = core::GetFieldText(profile, profile_field::kInUse);
    // A profile is tested against both its status and its in-use letter, and one letter that is
    // not admitted is enough to refuse it. With filter 0x0794 an archived document fails because
    // bit 0x0008 is clear. An empty or unknown letter matches no row and so refuses nothing.
    for (const Status& s : statuses_) {
      const std::string& letter = s.ofStatus ? status : inUse;
      if (letter.empty() || letter[0] != s.letter || (filter_ & s.admit)) continue;
      if (filter_ & select_filter::kLogRefusals)
        LogMessage(context_.log, " Document %lu is %s.  It can't be processed by this utility.",
                   static_cast<unsigned long>(document), s.name);
      return 0;
    }
    if (filter_ & select_filter::kShowNumber) ShowStatus(0, "Doc: %8lu", static_cast<unsigned long>(document));
    // Set before the step, so a step that fails still counts as a document selected.
    selected_ = true;
    return step_(profile);
  }

 private:
  struct Status {
    int id;
    char letter;
    std::uint16_t admit;
    const char* name;
    bool ofStatus;  // the status letter, else the in-use letter
  };
  const DocumentStep& step_;
  std::uint16_t filter_;
  const SelectionContext& context_;
  std::array<Status, 6> statuses_{};
  bool selected_ = false;
};

}  // namespace

int ForEachSpecifiedDocument(std::span<const std::string> words, const NumberStep& step,
                             const SelectionContext& context) {
  WordWalk walk(step, context);
  int result = 0;
  // The index is moved on inside the loop because an expression may use up several words. The
  // order of the tests matters: WL and CD must be recognised before the test that takes words with
  // other characters for list files.
  for (std::size_t i = 0; i < words.size() && result == 0;) {
    const std::string& word = words[i];
    if (word.empty()) {
      ++i;
      continue;
    }
    if (word[0] == '(') {
      i = walk.Expression(words, i, result);
      continue;
    }
    ++i;
    if (IsWorkListWord(word)) {
      result = walk.WorkList();
    } else if (IsCompoundWord(word)) {
      result = walk.CompoundGroup(NumberOf(std::string_view(word).substr(2)));
    } else if (word.find_first_not_of("0123456789-") != std::string::npos) {
      result = walk.ListFile(word);
    } else if (const std::size_t dash = word.find('-'); dash != std::string::npos) {
      // The number stops at the dash, so "10-20" gives 10 and 20, "-20" gives 0 and 20, and "10-"
      // gives 10 and 0, where 0 means no upper end.
      const std::uint32_t first = NumberOf(word);
      const std::uint32_t last = NumberOf(std::string_view(word).substr(dash + 1));
      // A reversed range such as "20-10" is logged and passed over; it produces nothing but does
      // not stop the other words.
      if (last != 0 && last < first) {
        LogMessage(context.log, "Invalid Range. %s\n", word.c_str());
      } else {
        result = walk.Range(first, last);
      }
    } else {
      result = walk.Hand(NumberOf(word));
    }
  }
  // Only a clean run can become "nothing found"; a failure from a word or a step is returned as it
  // is.
  if (result == 0 && !walk.produced()) return kResultNothingFound;
  return result;
}

int ForEachSelectedDocument(std::span<const std::string> words, const DocumentStep& step,
                            std::uint16_t filter, const SelectionContext& context) {
  DocumentFilter documents(step, filter, context);
  const int result = ForEachSpecifiedDocument(
      words, [&](std::uint32_t document) { return documents.Process(document); }, context);
  // The walk may have produced numbers that were all refused, which also counts as nothing found.
  // Other results, such as an expression that cannot be searched, must not be hidden by that.
  if (!documents.selected() && (result == 0 || result == kResultNothingFound)) return kResultNothingFound;
  return result;
}

}  // namespace ql::mailutil

namespace ql::mailutil {
namespace {

struct ListColumn {
  int stringId;
  int width;
};
// Each width is one less than the space the column takes in an entry, as the header adds a blank:
// 9 + 1 matches "%8lu  " and 13 + 1 matches "%-12s  ". A change here needs the same change in the
// entry's formats.
constexpr ListColumn kListColumns[] = {{2221, 9}, {2342, 13}, {2343, 9}, {2222, 9},
                                       {2344, 9}, {2345, 11}, {2346, 11}};

std::string FieldForDisplay(std::span<const std::uint8_t> profile, int field) {
  return ToDisplayText(core::GetFieldText(profile, field));
}

}  // namespace

int WriteListHeader(Stream* out, Stream* log) {
  if (out == nullptr) {
    LogMessage(log, "Nowhere to print header!");
    return kResultFail;
  }
  std::string line;
  for (const ListColumn& column : kListColumns) {
    const std::string title = GetUtilityString(column.stringId, kStringForDisplay, 0, "", log);
    // The width is given twice, to pad short titles and to cut long ones, so a translated title
    // cannot push the later columns aside.
    line += FormatText("%-*.*s ", column.width, column.width, title.c_str());
  }
  line += "\n";
  return out->Write(line) ? kResultOk : kResultFail;
}

// With a document number the caller's `profile` buffer is overwritten; with 0 it must already hold
// a whole PROFILES record, and a shorter one is refused.
int WriteListEntry(std::uint32_t document, std::span<std::uint8_t> profile,
                   std::span<const std::uint8_t> control, Stream* out, Stream* log) {
  if (document != 0) {
    if (ReadProfile(document, profile, nullptr) != kResultOk) {
      LogMessage(log, "Could not find document #%lu", static_cast<unsigned long>(document));
      return kResultFail;
    }
  } else if (profile.size() < core::RecordLength(core::kProfiles)) {
    LogMessage(log, "No document specified to display!");
    return kResultFail;
  }
  const std::span<const std::uint8_t> record = ControlRecordOr(control);
  // The picture may fill its field with no closing zero, so its length is bounded by the field
  // size.
  const std::string picture(reinterpret_cast<const char*>(record.data()) + control_offset::kDatePicture,
                            strnlen(reinterpret_cast<const char*>(record.data()) + control_offset::kDatePicture,
                                    control_offset::kDatePictureSize));
  const std::string created =
      FormatPackedDate(core::GetFieldNumber(profile, profile_field::kDateCreated), picture);
  std::string custom1, custom2;
  FormatCustomField(custom1, 1, CustomFieldSlot(profile, 1), record, log);
  FormatCustomField(custom2, 2, CustomFieldSlot(profile, 2), record, log);
  if (out == nullptr) {
    LogMessage(log, "Nowhere to show profile information!");
    return kResultFail;
  }
  // The last custom field is not padded because the line ends after it; the name follows on a
  // second line indented by four blanks.
  const std::string entry =
      FormatText("%8lu  %-12s  %-8s  ", static_cast<unsigned long>(DocumentOf(profile)),
                 created.c_str(), FieldForDisplay(profile, profile_field::kAuthor).c_str()) +
      FormatText("%-8s  ", FieldForDisplay(profile, profile_field::kDocumentType).c_str()) +
      FormatText("%-8s  %-10s  %s\n    ", FieldForDisplay(profile, profile_field::kApplication).c_str(),
                 custom1.c_str(), custom2.c_str()) +
      FormatText("%s\n", FieldForDisplay(profile, profile_field::kName).c_str());
  return out->Write(entry) ? kResultOk : kResultFail;
}

}  // namespace ql::mailutil
