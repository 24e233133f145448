/*
 * Shows table records in a scrolling list and lets the user pick one. LookupPage holds the visible
 * rows and reads them through an index, keeping to a key prefix and to records that
 * LookupRowFilter accepts. Browse runs the keys: it calls SelectListRow, changes the page, copies
 * it to the row buffer and repaints. LookupList opens its own window around this and copies the
 * chosen record back, while BrowseLookupList and RefreshLookupList work in a window and row buffer
 * that the caller owns. The dataset filter remembers the last record it accepted, so its answers
 * depend on the order of reading.
 */
#include "winclient/lookup_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/char_case.h"
#include "core/client_requests.h"
#include "core/collation.h"
#include "core/custom_field_types.h"
#include "core/data_dictionary.h"
#include "core/dictionary_data.h"
#include "core/fil_transport.h"
#include "core/hooks.h"
#include "core/key_builder.h"
#include "core/localised_words.h"
#include "core/record_fields.h"
#include "core/request_opcode.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "winclient/busy_cursor.h"
#include "winclient/client_state.h"
#include "winclient/dataset_control.h"
#include "winclient/field_engine.h"
#include "winclient/key_model.h"
#include "winclient/list_rows.h"
#include "winclient/prompt_popups.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

using Record = std::vector<std::uint8_t>;
using Key = std::array<std::uint8_t, core::kKeyBufferSize>;

// Browse takes these codes as well as kHome and kEnd, since SelectListRow answers End as 15.
constexpr int kHomeCode = 14;
constexpr int kEndCode = 15;
constexpr std::size_t kMaxTypedKey = 25;
constexpr int kApplicationLetterOffset = 372;
constexpr int kLaunchLetterId = 3693;
constexpr int kOtherLetterId = 3692;
constexpr int kExternalId = 3702;
constexpr int kApplicationCodeField = 87;
constexpr int kGroupIdField = 121;
constexpr std::size_t kGroupIdLength = 8;
constexpr std::size_t kGroupEntrySize = 9;
constexpr int kCustomSlotField = 113;
constexpr int kCustomParentField = 111;
constexpr int kDatasetTransportField = 264;
constexpr int kDatasetIdField = 265;

// Each layout ends with an empty entry, whose field 0 stops the loop that copies it in LookupList.
constexpr LayoutEntry kUsersLayout[] = {{0, 0, kFieldDisplayOnly, 55, 0, nullptr}, {10, 0, kFieldDisplayOnly, 56, 0, nullptr}, {}};
constexpr LayoutEntry kDocTypesLayout[] = {{0, 0, kFieldDisplayOnly, 98, 0, nullptr},  {9, 0, kFieldDisplayOnly, 99, 0, nullptr},
                                           {0, 0, kFieldSkipped, 103, 157, nullptr},   {0, 0, kFieldSkipped, 107, 155, nullptr},
                                           {0, 0, kFieldSkipped, 104, 154, nullptr},   {0, 0, kFieldSkipped, 102, 156, nullptr},
                                           {0, 0, kFieldSkipped, 101, 158, nullptr},   {}};
constexpr LayoutEntry kCustomLayout[] = {{0, 0, kFieldDisplayOnly, 109, 0, "__________"},
                                         {12, 0, kFieldDisplayOnly, 110, 0, nullptr},
                                         {64, 0, kFieldDisplayOnly, 111, 0, "__________"}, {}};
constexpr LayoutEntry kApplicatLayout[] = {{0, 0, kFieldDisplayOnly, 87, 0, nullptr}, {10, 0, kFieldDisplayOnly, 88, 0, nullptr}, {}};
constexpr LayoutEntry kSecurityLayout[] = {{0, 0, kFieldDisplayOnly, 121, 0, nullptr}, {10, 0, kFieldDisplayOnly, 122, 0, nullptr}, {}};

// The dataset that LookupRowFilter accepted last; it lives across calls until ResetLookupFilter.
struct LastDataset {
  std::string id;
  std::string transport;
};

LastDataset& LastAccepted() {
  static LastDataset last;
  return last;
}

// The buffer starts as zeros, so bytes that BuildKey does not write are equal in both keys when
// whole keys are compared.
Key KeyOf(int table, int index, const Record& record) {
  Key key{};
  core::BuildKey(table, index, key, record);
  return key;
}

bool SameKeyPrefix(const Key& a, const Key& b, int n) { return std::memcmp(a.data(), b.data(), static_cast<std::size_t>(n)) == 0; }

// The rows of one page of a lookup list and the reads that fill it.
class LookupPage {
 public:
  // The page holds whole records in index order. It does not keep the index position itself: a
  // walk from one of its rows first calls StandAt, because earlier reads have moved the index.
  LookupPage(int table, int index, int prefixLength, int capacity)
      : table_(table), index_(index), prefixLength_(prefixLength), capacity_(std::max(1, capacity)),
        length_(core::RecordLength(table)) {}

  int Table() const { return table_; }
  int Index() const { return index_; }
  // The rows stay as they were read along the former index; the caller has to fill the page again.
  void SetIndex(int index) { index_ = index; }
  void SetPrefix(const Key& key) { prefix_ = key; }
  int PrefixLength() const { return prefixLength_; }
  const std::vector<Record>& Rows() const { return rows_; }
  // The page scrolled by a record read next to it: the rows are known, nothing is read.
  void SetRows(std::vector<Record> rows) { rows_ = std::move(rows); }
  int Capacity() const { return capacity_; }
  // Does not shorten the rows already read.
  void SetCapacity(int n) { capacity_ = std::max(1, n); }

  // Positions the index at the first key >= key; the record there, or false.
  bool Seek(const Key& key, Record& out) {
    // FindRecord answers 0 for a record with exactly this key. Otherwise the record where the
    // index came to stand is read, and a failure there means that the key lies past the last one.
    out.assign(length_, 0);
    if (core::FindRecord(table_, index_, key.data(), out) == 0) return true;
    return core::SendRecordOp(core::OpReread, table_, out) == 0;
  }

  // Fills the page from the record the index stands at: forward, then backwards from the
  // start when the end came first. Answers the row of the starting record (0: empty page).
  int FillFrom(Record start) {
    // With capacity 5 and only one record after the start, the forward walk gives 2 rows; three
    // earlier ones are then put in front, and the starting record ends up on row 1 + 3 = 4.
    rows_.clear();
    // A start outside the prefix leaves the page empty, which is how callers learn that nothing
    // matches.
    if (!InPrefix(start)) return 0;
    if (Accept(start)) rows_.push_back(start);
    Record r = start;
    while (static_cast<int>(rows_.size()) < capacity_ && Step(core::OpNext, r)) rows_.push_back(r);
    // If the filter rejects the start and nothing follows it, this is 0, and counting the earlier
    // rows from 0 makes the last of them current.
    int startRow = rows_.empty() ? 0 : 1;
    // The forward walk moved the index away, so it is put back on the start before walking the
    // other way.
    if (static_cast<int>(rows_.size()) < capacity_ && StandAt(start)) {
      Record back = start;
      while (static_cast<int>(rows_.size()) < capacity_ && Step(core::OpPrev, back)) {
        rows_.insert(rows_.begin(), back);
        ++startRow;
      }
    }
    if (startRow == 0 && !rows_.empty()) startRow = 1;
    return startRow;
  }

  // One record further in a direction from a row's record (skipping those not listed).
  bool Neighbour(const Record& from, int opcode, Record& out) {
    // Answers false when the row's record can no longer be found unchanged, for instance after
    // another user edited or deleted it.
    if (!StandAt(from)) return false;
    out = from;
    return Step(opcode, out);
  }

  // The page after the last row or before the first; false at the table's end.
  bool NextPage() {
    // The new page is collected apart, and the current rows stay untouched when there is nothing
    // further to show.
    if (rows_.empty()) return false;
    std::vector<Record> page;
    Record r = rows_.back();
    if (!StandAt(r)) return false;
    while (static_cast<int>(page.size()) < capacity_ && Step(core::OpNext, r)) page.push_back(r);
    if (page.empty()) return false;
    // A short last page keeps the rows before it, so the page stays full.
    const int keep = capacity_ - static_cast<int>(page.size());
    std::vector<Record> rows(rows_.end() - std::min<int>(keep, static_cast<int>(rows_.size())), rows_.end());
    rows.insert(rows.end(), page.begin(), page.end());
    rows_ = rows;
    return true;
  }

  bool PreviousPage() {
    if (rows_.empty()) return false;
    std::vector<Record> page;
    Record r = rows_.front();
    if (!StandAt(r)) return false;
    while (static_cast<int>(page.size()) < capacity_ && Step(core::OpPrev, r)) page.insert(page.begin(), r);
    if (page.empty()) return false;
    // The mirror case of NextPage: a short page is filled up with the first of the old rows,
    // placed below the new ones.
    const int keep = capacity_ - static_cast<int>(page.size());
    page.insert(page.end(), rows_.begin(), rows_.begin() + std::min<int>(keep, static_cast<int>(rows_.size())));
    rows_ = page;
    return true;
  }

  // The first page of the prefix (rest of the key zero) or its last (rest 0xFF).
  int FirstPage() {
    // Zeros after the prefix sort before any real key in it, so the search lands on the prefix's
    // first record, or outside the prefix when it has none.
    Key key = prefix_;
    std::fill(key.begin() + prefixLength_, key.end(), 0);
    Record r;
    if (!Seek(key, r)) return 0;
    return FillFrom(r);
  }

  int LastPage() {
    Key key = prefix_;
    std::fill(key.begin() + prefixLength_, key.end(), 0xFF);
    Record r(length_, 0);
    rows_.clear();
    // The key with its rest at 0xFF sorts behind the prefix, so a record found here is normally
    // the one after it, and the last row is one step back.
    const bool past = core::FindRecord(table_, index_, key.data(), r) == 0 || core::SendRecordOp(core::OpReread, table_, r) == 0;
    Record last(length_, 0);
    bool found = false;
    if (past) {
      last = r;
      found = Step(core::OpPrev, last);
    } else {
      // Nothing follows the prefix, so the table's last record is the starting point; from there
      // the walk goes back to the first one the filter accepts.
      found = core::StepRecord(core::OpLast, table_, index_, last) == 0;
      while (found && (!InPrefix(last) || !Accept(last))) found = core::StepRecord(core::OpPrev, table_, index_, last) == 0 && InPrefix(last);
    }
    if (!found) return 0;
    rows_.push_back(last);
    Record back = last;
    while (static_cast<int>(rows_.size()) < capacity_ && Step(core::OpPrev, back)) rows_.insert(rows_.begin(), back);
    // The number of rows is also the row of the last record, which callers make current.
    return static_cast<int>(rows_.size());
  }

  Key KeyOfRow(const Record& r) const { return KeyOf(table_, index_, r); }

 private:
  // A prefix length of 0 lets the whole table through.
  bool InPrefix(const Record& r) const {
    return prefixLength_ <= 0 || KeyPrefixMatches(table_, index_, r.data(), prefix_.data(), prefixLength_);
  }
  bool Accept(const Record& r) const { return LookupRowFilter(table_, r.data(), false); }

  // Steps to the next listed record in a direction within the prefix.
  bool Step(int opcode, Record& r) {
    // Records the filter rejects are skipped, but leaving the prefix ends the walk: in index order
    // the records that share a prefix lie together. On a false answer the record may have been
    // overwritten, so callers use it only after true.
    for (;;) {
      if (core::StepRecord(opcode, table_, index_, r) != 0) return false;
      if (!InPrefix(r)) return false;
      if (Accept(r)) return true;
    }
  }

  // Puts the index on this record (its key, then forward over equal keys to it).
  bool StandAt(const Record& target) {
    // Several records may share a key, and FindRecord need not land on the wanted one, so the
    // whole record is compared while stepping over equal keys. Without this, a step could return a
    // row that is already on the page. A record changed or deleted since it was read gives false.
    const Key key = KeyOfRow(target);
    Record r(length_, 0);
    if (core::FindRecord(table_, index_, key.data(), r) != 0) return false;
    while (r != target) {
      if (core::StepRecord(core::OpNext, table_, index_, r) != 0 || KeyOfRow(r) != key) return false;
    }
    return true;
  }

  int table_;
  int index_;
  int prefixLength_;
  int capacity_;
  std::size_t length_;
  Key prefix_{};
  std::vector<Record> rows_;
};

void CopyRows(const LookupPage& page, std::uint8_t* rows, int recordLength) {
  const int capacity = page.Capacity();
  // Clears one record more than the page holds, so a zero record follows the last row. The buffer
  // must therefore have room for capacity + 1 records: capacity 10 with records of 100 bytes needs
  // 1100.
  std::memset(rows, 0, static_cast<std::size_t>((capacity + 1) * recordLength));
  for (std::size_t i = 0; i < page.Rows().size(); ++i)
    std::memcpy(rows + i * static_cast<std::size_t>(recordLength), page.Rows()[i].data(), static_cast<std::size_t>(recordLength));
}

void Repaint(TextWindow* w, const LookupPage& page, std::uint8_t* rows, int recordLength) {
  CopyRows(page, rows, recordLength);
  // SelectListRow limits the row by this count, so it has to follow each change of the page.
  w->rowsInUse = static_cast<int>(page.Rows().size());
  ShowRows(w, rows);
}

// Tab: the other index of the table (CUSTOM 1 or 3 -> 2, 2 -> 1 in states 16 and 32, else 3).
int OtherIndex(int table, int index) {
  if (table == core::kCustom) {
    if (index != 2) return 2;
    const int state = ProgramState();
    return state == 16 || state == 32 ? 1 : 3;
  }
  // Datasets stay on their index, and a table with a single index stays on index 1.
  if (table == core::kDatasets) return index;
  if (index == 1 && core::KeyCount(table) >= 2) return 2;
  return 1;
}

bool IsFirstIndex(int table, int index) { return index == 1 || (table == core::kCustom && index == 3); }

void ShowHelpNode(TextWindow* w, FieldNode* help) { ShowFieldPrompt(w, help, nullptr, kPromptShow); }

// The list's layout with the columns of its first two entries swapped, and back.
void SwapFirstColumns(std::vector<LayoutEntry>& layout) {
  // The size includes the empty closing entry, so 3 means two real columns. The swap is its own
  // inverse, so a second Tab restores the order.
  if (layout.size() < 3 || layout[1].field == 0) return;
  std::swap(layout[0].column, layout[1].column);
}

void RebuildFields(TextWindow* w, const std::vector<LayoutEntry>& layout, int table, const std::uint8_t* record) {
  FreeFields(w);
  ClearTextWindow(w);
  if (table == core::kCustom && record != nullptr) core::SetLookupValueTypes(record[core::FieldOffset(kCustomSlotField)]);
  FormatLayoutFields(w, layout.data(), {});
}

// The browse loop over an open window; mode 0 answers the chosen row, mode 1 the ending key.
int Browse(int mode, TextWindow* w, LookupPage& page, std::vector<LayoutEntry>* layout, std::uint8_t* rows,
           int recordLength, int startRow, const char* hotKeys, FieldNode* help) {
  // Relies on the window's list flags: kListAnyKeyEnds hands every key over to this loop, and
  // kListNoWrap keeps Up and Down at the edges, where the page is scrolled instead.
  const int table = page.Table();
  std::string typed;
  int current = std::max(1, startRow);
  for (;;) {
    const int count = static_cast<int>(page.Rows().size());
    // The row before the key is compared with the row after it: if both are 1 on Up, the highlight
    // could not move and the page has to scroll by one record.
    const int before = current;
    const int answer = SelectListRow(w, current, nullptr);
    int code = answer >> 8;
    current = answer & 0xFF;
    // Code 0 is kept out because strchr would find it at the closing zero of the string.
    if (hotKeys != nullptr && code > 0 && code < 256 && std::strchr(hotKeys, code) != nullptr) return mode == 0 ? current : code;
    // In mode 0 an empty page answers 0, the same as Esc, since there is no record to choose.
    if (code == key::kEnter || code == key::kF7 || code == key::kDoubleClickList) return mode == 0 ? (count > 0 ? current : 0) : code;
    if (code == key::kEsc) return mode == 0 ? 0 : code;
    bool changed = false;
    if (code == key::kUp && before == 1 && current == 1 && count > 0) {
      Record r;
      if (page.Neighbour(page.Rows().front(), core::OpPrev, r)) {
        std::vector<Record> rowsNow(page.Rows());
        rowsNow.insert(rowsNow.begin(), r);
        // The page keeps its size: the record read in front pushes the last row out, and the
        // highlight stays on row 1.
        if (static_cast<int>(rowsNow.size()) > page.Capacity()) rowsNow.pop_back();
        page.SetRows(std::move(rowsNow));
        changed = true;
      }
    } else if (code == key::kDown && before == count && current == count && count > 0) {
      Record r;
      if (page.Neighbour(page.Rows().back(), core::OpNext, r)) {
        std::vector<Record> rowsNow(page.Rows());
        rowsNow.push_back(r);
        // Scrolling down drops the first row instead, and the highlight goes to the new last row.
        if (static_cast<int>(rowsNow.size()) > page.Capacity()) rowsNow.erase(rowsNow.begin());
        page.SetRows(std::move(rowsNow));
        current = static_cast<int>(page.Rows().size());
        changed = true;
      }
    } else if (code == key::kPgDn) {
      // When there is no further page, the highlight moves to the last row; PgUp does the same
      // with the first.
      if (page.NextPage()) changed = true;
      else current = count;
    } else if (code == key::kPgUp) {
      if (page.PreviousPage()) changed = true;
      else current = 1;
    } else if (code == key::kHome || code == kHomeCode) {
      current = std::max(1, page.FirstPage() > 0 ? 1 : 0);
      changed = true;
    } else if (code == key::kEnd || code == kEndCode) {
      current = std::max(1, page.LastPage());
      changed = true;
    } else if (code == key::kBackspace) {
      // Clears the whole typed text, not just its last character.
      typed.clear();
    } else if (code == key::kTab && mode == 0 && layout != nullptr && count > 0) {
      // The record is copied before the page changes, then looked up again along the other index,
      // so the same record stays current after the columns are swapped.
      const Record record = page.Rows()[static_cast<std::size_t>(current - 1)];
      page.SetIndex(OtherIndex(table, page.Index()));
      SwapFirstColumns(*layout);
      RebuildFields(w, *layout, table, record.data());
      SetTextWindowTitle(w, core::StringText(IsFirstIndex(table, page.Index()) ? kLookupTitleId : kLookupSecondIndexTitleId));
      Record at;
      const int row = page.Seek(page.KeyOfRow(record), at) ? page.FillFrom(at) : 0;
      current = std::max(1, row);
      typed.clear();
      changed = true;
    } else if (code == key::kF3 || code == key::kF1) {
      // In mode 1 the caller handles these keys; in mode 0 the help is shown and the list stays
      // open.
      if (mode == 1) return code;
      ShowHelpNode(w, help);
    } else if (code >= 32 && code < 127 && count > 0 && table != core::kVersions) {
      if (typed.size() < kMaxTypedKey) {
        // Typed characters are put in upper case and collated so that they can be compared with
        // the bytes of the index keys.
        char c = core::UpperChar(static_cast<char>(code));
        core::CollateText(&c, 1);
        typed += c;
      }
      // The key searched for is the fixed prefix, taken from the first row, followed by the typed
      // text. With a prefix of 1 byte and AB typed, 3 bytes are compared.
      Key wanted{};
      const Key first = page.KeyOfRow(page.Rows().front());
      std::memcpy(wanted.data(), first.data(), static_cast<std::size_t>(page.PrefixLength()));
      const std::size_t room = wanted.size() - static_cast<std::size_t>(page.PrefixLength());
      std::memcpy(wanted.data() + page.PrefixLength(), typed.data(), std::min(typed.size(), room));
      const int n = page.PrefixLength() + static_cast<int>(std::min(typed.size(), room));
      // The visible rows are searched first, so a match there moves only the highlight. Otherwise
      // the index is searched; as Seek takes the next higher key, text without an exact match
      // leads to the record after it.
      int found = 0;
      for (int i = 0; i < count && found == 0; ++i)
        if (SameKeyPrefix(page.KeyOfRow(page.Rows()[static_cast<std::size_t>(i)]), wanted, n)) found = i + 1;
      if (found != 0) {
        current = found;
      } else {
        Record at;
        if (page.Seek(wanted, at)) {
          current = std::max(1, page.FillFrom(at));
          changed = true;
        }
      }
    }
    if (changed) {
      Repaint(w, page, rows, recordLength);
      // The new page may have fewer rows than the old one.
      current = std::clamp(current, 1, std::max(1, static_cast<int>(page.Rows().size())));
    }
  }
}

bool IsUserGroup(const std::string& id) {
  if (!core::ContextExists()) return false;
  const int count = core::GetContextWord(core::kCtxUserGroupCount);
  std::vector<std::uint8_t> groups(core::ContextItemSize(core::kCtxUserGroups), 0);
  core::GetContextItem(core::kCtxUserGroups, groups);
  // Entries are 9 bytes apart, so the third starts at byte 18. The loop stops at the count or at
  // the end of the buffer, whichever comes first.
  for (int i = 0; i < count && (i + 1) * kGroupEntrySize <= groups.size(); ++i) {
    const char* entry = reinterpret_cast<const char*>(groups.data() + static_cast<std::size_t>(i) * kGroupEntrySize);
    // An id that fills its 8 characters may have no closing zero in them, so the length is limited
    // here.
    const std::string group(entry, strnlen(entry, kGroupIdLength));
    if (core::CollateCompareNoCaseN(group.c_str(), id.c_str(), kGroupIdLength) == 0) return true;
  }
  return false;
}

bool TransportAvailable(const std::string& name) {
  if (name == "FIL") return core::IsFilTransportAvailable() != 0;
  if (name == "CVB") return core::hooks::IsSpxTransportAvailable() != 0;
  if (name == "DEC") return core::hooks::IsDecnetTransportAvailable() != 0;
  if (name == "IN") return core::hooks::IsTcpTransportAvailable() != 0;
  // A transport name not listed here counts as unavailable, which hides its datasets.
  return false;
}

}  // namespace

const LayoutEntry* LookupLayout(int staticTable) {
  switch (staticTable) {
    case 13: return kUsersLayout;
    case 14: return kDocTypesLayout;
    case 15: return kCustomLayout;
    case 16: return kApplicatLayout;
    case 17: return kSecurityLayout;
    default: return nullptr;
  }
}

bool KeyPrefixMatches(int table, int index, const std::uint8_t* record, const std::uint8_t* key, int n) {
  if (record == nullptr || key == nullptr) return false;
  Key own{};
  core::BuildKey(table, index, own, std::span<const std::uint8_t>(record, core::RecordLength(table)));
  // The length is limited to the key buffer; with n of 0 or less nothing is compared and the
  // record matches.
  return std::memcmp(own.data(), key, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(own.size())))) == 0;
}

bool LookupRowFilter(int table, const std::uint8_t* record, bool force) {
  if (record == nullptr) return false;
  const std::span<const std::uint8_t> r(record, core::RecordLength(table));
  switch (table) {
    case core::kApplicat: {
      // With force, applications are listed whatever their letter.
      if (force) return true;
      const bool fromHelp = core::ContextExists() && core::GetContextWord(core::kCtxLookupMode) != 0;
      // The record's letter must equal the first letter of one of two localised words; the
      // context's lookup mode chooses which.
      const char wanted = FirstLetterOf(fromHelp ? kLaunchLetterId : kOtherLetterId);
      if (core::UpperChar(static_cast<char>(record[kApplicationLetterOffset])) != wanted) return false;
      if (ProgramState() == 32 && core::GetFieldText(r, kApplicationCodeField) == core::StringText(kExternalId)) return false;
      return true;
    }
    case core::kSecurity: {
      if (core::ContextExists() && core::UpperChar(core::GetContextText(core::kCtxSecurityExempt).c_str()[0]) == core::YesLetter())
        return true;
      const std::string id = core::GetFieldText(r, kGroupIdField);
      // These three groups are listed for everyone; any other must be among the user's own groups.
      for (int word : {core::string_id::kPrivate, core::string_id::kPublic, core::string_id::kSemiPrivate})
        if (core::CollateCompareNoCase(id.c_str(), core::StringText(word).c_str()) == 0) return true;
      return IsUserGroup(id);
    }
    case core::kDatasets: {
      const std::string transport = core::GetFieldText(r, kDatasetTransportField);
      if (!TransportAvailable(transport)) return false;
      const std::string id = core::GetFieldText(r, kDatasetIdField);
      LastDataset& last = LastAccepted();
      // Hides a dataset that follows under another transport: after A with FIL is accepted, A with
      // IN is rejected. The same pair again passes, so a row can be read a second time. Rejected
      // records do not change what is remembered.
      if (!force && id == last.id && transport != last.transport) return false;
      last = {id, transport};
      return true;
    }
    default:
      return true;
  }
}

// Needed before an unrelated dataset list is read, or its first record could be rejected because
// of the last one accepted earlier.
void ResetLookupFilter() { LastAccepted() = LastDataset(); }

int LookupList(int table, int column, int row, int height, int width, const LayoutEntry* layout, const std::string& title,
               std::uint8_t* record, int prefixLength, int fieldId, int index) {
  // Answers 1 with the chosen record copied into the caller's, or 0 with it unchanged. The layout
  // may be null, as LookupLayout answers for other tables, and then no list opens.
  if (record == nullptr || layout == nullptr || !core::IsTableNumber(table)) return 0;
  WindowLayer& layer = Layer();
  SetBusyCursor(kBusyBegin);
  layer.lookupButtonBar = title == core::StringText(kLookupTitleId);
  FieldNode help;
  help.fieldId = fieldId;
  help.column = column + 3;
  help.row = row + 1;
  help.length = 1;
  const int savedShape = core::hooks::GetCursorShape();
  core::hooks::SetCursorShape(0);
  // Two lines of the height are not available for rows; the window opened below adds them again to
  // the number of records found.
  const int rows = std::max(1, height - 2);
  const int recordLength = core::RecordLength(table);
  // The work is done on a copy, so the caller's record changes only when a row is chosen.
  Record caller(record, record + recordLength);

  // Along a second index, the record is read whole first so that its key can be built.
  const bool keyless = table == core::kSecUser || table == core::kDatasets || table == core::kDsGlobal;
  if (index > 1 && !keyless) {
    const Key key1 = KeyOf(table, 1, caller);
    const int fixed = table == core::kCustom ? prefixLength : 0;
    // An empty first key gives nothing to look up. For CUSTOM the leading prefix bytes are left
    // out of this test, since they can be filled in although the value itself is blank.
    if (!std::all_of(key1.begin() + fixed, key1.end(), [](std::uint8_t b) { return b == 0 || b == ' '; })) {
      Record full(recordLength, 0);
      if (core::FindRecord(table, 1, key1.data(), full) == 0 || core::SendRecordOp(core::OpReread, table, full) == 0) {
        // The reread may have given the next higher record. For CUSTOM it is used only when slot
        // and parent are the same, or the list would open on another field's values.
        const bool sameSlot = table != core::kCustom ||
                              (full[core::FieldOffset(kCustomSlotField)] == caller[core::FieldOffset(kCustomSlotField)] &&
                               std::memcmp(full.data() + core::FieldOffset(kCustomParentField),
                                           caller.data() + core::FieldOffset(kCustomParentField),
                                           core::FieldLength(kCustomParentField)) == 0);
        if (sameSlot) caller = full;
      }
    }
  }

  LookupPage page(table, index, prefixLength, rows);
  Key start = KeyOf(table, index, caller);
  page.SetPrefix(start);
  Record at;
  // A value past the last key shows the last page, its last record current.
  int startRow = page.Seek(start, at) ? page.FillFrom(at) : page.LastPage();
  if (startRow == 0 && !page.Rows().empty()) startRow = 1;
  // With nothing to list, the field's prompt is shown in the current window and no list window is
  // opened.
  if (page.Rows().empty()) {
    SetBusyCursor(kBusyEnd);
    ShowHelpNode(CurrentTextWindow(), &help);
    core::hooks::SetCursorShape(savedShape);
    return 0;
  }

  TextWindow* previous = CurrentTextWindow();
  const int found = static_cast<int>(page.Rows().size());
  TextWindow* w = OpenTextWindow(column, row, found + 2, std::clamp(width, 1, kGridColumns), kLookupList);
  // The window may come out lower than asked for, so the page is cut to the rows it really shows.
  const int shown = std::max(1, std::min(found, w->height - 2));
  page.SetCapacity(shown);
  if (shown < found) startRow = std::min(startRow, shown);
  w->listRows = shown;
  w->linesPerRecord = 1;
  w->firstDataRow = 0;
  w->recordLength = recordLength;
  // Browse needs both flags to see each key and to notice the edges of the page.
  w->listFlags = kListNoWrap | kListAnyKeyEnds;
  SetTextWindowTitle(w, title);
  // A private copy, because Tab swaps column positions in it and the caller's layout is constant.
  std::vector<LayoutEntry> own;
  for (const LayoutEntry* e = layout; e->field != 0; ++e) own.push_back(*e);
  own.push_back(LayoutEntry{});
  if (table == core::kCustom) core::SetLookupValueTypes(caller[core::FieldOffset(kCustomSlotField)]);
  FormatLayoutFields(w, own.data(), {});
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>((shown + 1) * recordLength), 0);
  // Fills the page again from its first row with the smaller capacity, so the page and the window
  // agree.
  if (static_cast<int>(page.Rows().size()) > shown) {
    std::vector<Record> cut(page.Rows().begin(), page.Rows().begin() + shown);
    page.FillFrom(cut.front());
  }
  Repaint(w, page, buffer.data(), recordLength);
  ShowTextWindow(w);
  SetBusyCursor(kBusyEnd);

  const int chosen = Browse(0, w, page, &own, buffer.data(), recordLength, startRow, nullptr, &help);
  int answer = 0;
  // Checked against the rows present, since the row number is used as an index.
  if (chosen > 0 && chosen <= static_cast<int>(page.Rows().size())) {
    std::memcpy(record, page.Rows()[static_cast<std::size_t>(chosen - 1)].data(), static_cast<std::size_t>(recordLength));
    answer = 1;
  }
  CloseTextWindow(w);
  SetCurrentTextWindow(previous);
  layer.lookupButtonBar = false;
  core::hooks::SetCursorShape(savedShape);
  return answer;
}

// The first record in the row buffer sets the starting key and the prefix, so the caller must fill
// it beforehand. The buffer is then rewritten from the index and needs room for one record more
// than the window's list rows.
int BrowseLookupList(int mode, TextWindow* w, int table, std::uint8_t* rows, int index, int startRow, int prefixLength,
                     const char* keyText, const char* hotKeys, int recordLength) {
  if (w == nullptr || rows == nullptr || !core::IsTableNumber(table)) return mode == 0 ? 0 : key::kEsc;
  LookupPage page(table, index, prefixLength, std::max(1, w->listRows));
  Record first(rows, rows + recordLength);
  Key prefix = KeyOf(table, index, first);
  // The key text replaces the start of the prefix taken from that record; only the first
  // prefixLength bytes of the result are compared.
  if (keyText != nullptr) std::memcpy(prefix.data(), keyText, std::min<std::size_t>(std::strlen(keyText), prefix.size()));
  page.SetPrefix(prefix);
  Record at;
  if (page.Seek(KeyOf(table, index, first), at)) page.FillFrom(at);
  Repaint(w, page, rows, recordLength);
  FieldNode help;
  help.fieldId = w->fieldHead != nullptr ? w->fieldHead->fieldId : 0;
  help.length = 1;
  // No layout is passed, which turns Tab off: the window's fields belong to the caller.
  return Browse(mode, w, page, nullptr, rows, recordLength, startRow, hotKeys, &help);
}

int RefreshLookupList(TextWindow* w, int table, std::uint8_t* rows, int index, int startRow, const char* hotKeys,
                      int recordLength) {
  if (w == nullptr || rows == nullptr) return key::kEsc;
  // Reads the current record again in place: for startRow 3 that is two record lengths into the
  // buffer.
  std::uint8_t* current = rows + static_cast<std::size_t>(std::max(0, startRow - 1)) * static_cast<std::size_t>(recordLength);
  core::SendRecordOp(core::OpReread, table, std::span<std::uint8_t>(current, static_cast<std::size_t>(recordLength)));
  // The leading key field that a list of these tables keeps: the document, the group, the slot.
  int prefix = 0;
  if (table == core::kVersions) prefix = 4;
  else if (table == core::kSecUser || (table == core::kDsGlobal && ProgramState() == -3)) prefix = 9;
  else if (table == core::kCustom && index == 1) prefix = 1;
  return BrowseLookupList(1, w, table, rows, index, startRow, prefix, nullptr, hotKeys, recordLength);
}

}  // namespace ql::winclient
