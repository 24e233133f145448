/*
 * Lets the user pick one of a fixed set of entries from a scrolling window, and ties that list to
 * a field that displays a text but stores a number. Entries are cut, upper-cased and sorted into a
 * display list, while a permutation leads from each sorted position back to the caller's entry.
 * The window loop keeps its position in a Page and a typed prefix, both local to the call. The
 * field handler puts the chosen entry's text in the field and clears the checked flag; the stored
 * code changes only when the leave operation matches that text.
 */
#include "winclient/pick_list.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "core/char_case.h"
#include "core/collation.h"
#include "core/dictionary_ids.h"
#include "core/hooks.h"
#include "core/string_files.h"
#include "winclient/busy_cursor.h"
#include "winclient/field_engine.h"
#include "winclient/field_entry.h"
#include "winclient/handler_support.h"
#include "winclient/key_model.h"
#include "winclient/list_rows.h"
#include "winclient/prompt_popups.h"
#include "winclient/text_window.h"

namespace ql::winclient {
namespace {

constexpr std::size_t kMaxPrefix = 79;
constexpr int kHomeCode = 14;
constexpr int kEndCode = 15;

// The first sorted entry that begins with the prefix (case-blind), else the first after it.
std::size_t FindPickEntry(const std::vector<std::string>& sorted, const std::string& prefix) {
  if (prefix.empty() || sorted.empty()) return 0;
  // Only the first key.size() characters count, so entries that start with the prefix compare as
  // equal to it and the search stops at the first of them. The list must be sorted in an order
  // that agrees with this comparison.
  const auto below = [&](const std::string& entry, const std::string& key) {
    return core::CollateCompareNoCaseN(entry.c_str(), key.c_str(), key.size()) < 0;
  };
  const auto at = std::lower_bound(sorted.begin(), sorted.end(), prefix, below);
  const std::size_t index = static_cast<std::size_t>(at - sorted.begin());
  // A prefix beyond the last entry gives an index equal to the size, which is pulled back: with
  // ADAMS, BAKER and COLE, "BB" gives 2, and "Z" gives 3, cut to 2.
  return std::min(index, sorted.size() - 1);
}

// A scroll position: `top` is a zero-based index into the sorted list and `row` a window line
// counted from 1, so the current entry is top + row - 1.
struct Page {
  std::size_t top = 0;
  int row = 1;
};

// The page that shows entry `index`, with it as the current row.
Page PageFor(std::size_t index, std::size_t count, int rows) {
  Page p;
  const std::size_t span = static_cast<std::size_t>(rows);
  // The entry goes on the first row unless that would leave blank rows below the list. With 40
  // entries and 23 rows the highest top is 17: index 5 gives top 5, row 1, and index 30 gives top
  // 17, row 14.
  p.top = count > span ? std::min(index, count - span) : 0;
  p.row = static_cast<int>(index - p.top) + 1;
  return p;
}

void PaintPage(TextWindow* w, const std::vector<std::string>& shown, const Page& page, int rows, int width) {
  for (int i = 0; i < rows; ++i) {
    const std::size_t k = page.top + static_cast<std::size_t>(i);
    std::string line = k < shown.size() ? shown[k] : "";
    // Padding to the inner width overwrites what a longer line left behind. The max keeps a width
    // below 2 from becoming a huge unsigned length.
    line.resize(static_cast<std::size_t>(std::max(0, width - 2)), ' ');
    PrintAt(w, i, 1, line.c_str());
  }
  UpdateTextWindow(w);
}

// The prompt is looked up by field id, so a temporary node that carries the id is enough to open
// it over the list.
void ShowHelpOf(TextWindow* w, int fieldId) {
  FieldNode help;
  help.fieldId = fieldId;
  help.length = 1;
  ShowFieldPrompt(w, &help, nullptr, kPromptShow);
}

}  // namespace

int ShowPickList(int column, int row, std::span<const PickEntry> entries, const std::string& label, int fieldId,
                 const std::string& current, int width) {
  // From here on at least one entry exists, which `count - 1` below depends on.
  if (entries.empty()) return -1;
  SetBusyCursor(kBusyBegin);
  const int savedShape = core::hooks::GetCursorShape();
  core::hooks::SetCursorShape(0);
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::vector<std::string> cut(entries.size());
  std::size_t longest = label.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A negative width counts as 0; converted directly it would become a huge length and cut
    // nothing.
    cut[i] = Upper(entries[i].text.substr(0, static_cast<std::size_t>(std::max(0, width))));
    longest = std::max(longest, cut[i].size());
  }
  // Entries whose cut texts compare equal keep the caller's order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return core::CollateCompare(cut[a].c_str(), cut[b].c_str()) < 0; });
  std::vector<std::string> shown;
  for (std::size_t k : order) shown.push_back(cut[k]);
  const int rows = static_cast<int>(std::min<std::size_t>(entries.size(), kMaxPickRows));
  const int windowWidth = static_cast<int>(std::min<std::size_t>(longest + 2, kGridColumns));
  TextWindow* previous = CurrentTextWindow();
  TextWindow* w = OpenTextWindow(column, row, rows + 2, windowWidth, kLookupList);
  // The page size follows the height the window really has. It never exceeds the number of
  // entries, so each row of a page holds one.
  const int visible = std::max(1, std::min(rows, w->height - 2));
  w->rowsInUse = visible;
  w->linesPerRecord = 1;
  w->firstDataRow = 0;
  w->listFlags = kListNoWrap | kListAnyKeyEnds;
  // The field's text starts the prefix, so characters typed next extend it until Backspace clears
  // it. Trailing blanks are dropped because they would have to match blanks in the entries.
  std::string prefix = Upper(current.substr(0, kMaxPrefix));
  prefix = TrimRight(prefix);
  Page page = PageFor(FindPickEntry(shown, prefix), shown.size(), visible);
  PaintPage(w, shown, page, visible, windowWidth);
  ShowTextWindow(w);
  SetBusyCursor(kBusyEnd);

  int chosen = -1;
  const std::size_t count = shown.size();
  const std::size_t last = count - 1;
  for (;;) {
    // The row before the key tells a move within the page from a push against its edge: Up from
    // row 2 also ends on row 1, but must not scroll.
    const int before = page.row;
    const int answer = SelectListRow(w, page.row, nullptr);
    // The answer carries the ending key above its low eight bits, which hold the row.
    const int code = answer >> 8;
    page.row = answer & 0xFF;
    const std::size_t index = page.top + static_cast<std::size_t>(page.row - 1);
    const Page old = page;
    if (code == key::kEnter || code == key::kF7 || code == key::kDoubleClickList) {
      // The row names a sorted position; `order` turns it back into an index of the caller's
      // entries.
      chosen = static_cast<int>(order[std::min(index, last)]);
      break;
    }
    if (code == key::kEsc) break;
    if (code == key::kUp && before == 1 && page.row == 1 && page.top > 0) {
      --page.top;
    } else if (code == key::kDown && before == visible && page.row == visible && page.top + static_cast<std::size_t>(visible) < count) {
      ++page.top;
    } else if (code == key::kPgUp) {
      if (page.top == 0) page.row = 1;
      else page.top = page.top > static_cast<std::size_t>(visible) ? page.top - static_cast<std::size_t>(visible) : 0;
    } else if (code == key::kPgDn) {
      // With 40 entries and 23 rows the last top is 17, so the first PgDn goes from 0 to 17, not
      // 23, and keeps the row; a second one moves to the bottom row.
      const std::size_t lastTop = count > static_cast<std::size_t>(visible) ? count - static_cast<std::size_t>(visible) : 0;
      if (page.top == lastTop) page.row = visible;
      else page.top = std::min(lastTop, page.top + static_cast<std::size_t>(visible));
    } else if (code == key::kHome || code == kHomeCode) {
      page = PageFor(0, count, visible);
    } else if (code == key::kEnd || code == kEndCode) {
      page = PageFor(last, count, visible);
    } else if (code == key::kF3 || code == key::kF1) {
      ShowHelpOf(w, fieldId);
    } else if (code == key::kBackspace) {
      // The page stays where it is; the next typed character starts a new search.
      prefix.clear();
    } else if (code >= 32 && code < 127) {
      if (prefix.size() < kMaxPrefix) prefix += core::UpperChar(static_cast<char>(code));
      page = PageFor(FindPickEntry(shown, prefix), count, visible);
    }
    // A move within the page needs no painting, as the next SelectListRow call receives the new
    // row.
    if (page.top != old.top) PaintPage(w, shown, page, visible, windowWidth);
  }
  CloseTextWindow(w);
  SetCurrentTextWindow(previous);
  core::hooks::SetCursorShape(savedShape);
  return chosen;
}

int PickListField(TextWindow* w, FieldNode* node, char* value, int operation, std::span<const PickEntry> entries,
                  int* code) {
  if (node == nullptr || value == nullptr || code == nullptr) return 0;
  const std::size_t pictureLength = node->picture != nullptr ? std::string(node->picture).size() : 0;
  // No picture gives width 0, and a longer one is held to one character more than the longest
  // entry text.
  const std::size_t width = std::min<std::size_t>(pictureLength, kPickTextLength + 1);
  // When entries share a code, the first one wins.
  const auto entryOf = [&](int wanted) -> const PickEntry* {
    for (const PickEntry& e : entries)
      if (e.code == wanted) return &e;
    return nullptr;
  };
  const auto show = [&](const PickEntry* e) { StoreFieldValue(*node, value, e != nullptr ? TrimRight(e->text).substr(0, width) : ""); };
  switch (operation) {
    case kOpFormat:
      show(entryOf(*code));
      return 0;
    case kOpEnter: {
      const PickEntry* e = entryOf(*code);
      // Only the display falls back to the first entry; *code stays 0 here.
      if (e == nullptr && *code == 0 && !entries.empty()) e = &entries.front();
      show(e);
      return 0;
    }
    case kOpChoose: {
      std::size_t widest = 0;
      for (const PickEntry& e : entries) widest = std::max(widest, e.text.size());
      const std::string label = core::StringText(core::FieldLabelId(node->fieldId));
      const int column = (w != nullptr ? w->left : 0) + node->column + 3;
      const int row = (w != nullptr ? w->top : 0) + node->row + 2;
      const int chosen = ShowPickList(column, row, entries, label, node->fieldId, FieldValueText(*node, value),
                                      static_cast<int>(std::min<std::size_t>(widest, kPickTextLength + 1)));
      if (chosen >= 0) {
        // With the flag cleared, the leave operation compares the new text and stores its code
        // instead of returning early.
        node->flags &= static_cast<std::uint16_t>(~kFieldValueChecked);
        show(&entries[static_cast<std::size_t>(chosen)]);
      }
      return 0;
    }
    case kOpLeave: {
      if (node->flags & kFieldValueChecked) return 0;
      std::string typed = Upper(FieldValueText(*node, value));
      // Both sides are brought to the field's width, so "ab" typed in a field of 5 matches "Ab",
      // and entries that differ only past the width go to the first of them.
      typed.resize(width, ' ');
      for (const PickEntry& e : entries) {
        std::string padded = Upper(e.text);
        padded.resize(width, ' ');
        if (padded == typed) {
          *code = e.code;
          show(&e);
          return 0;
        }
      }
      return -1;
    }
    case kOpFinalCheck: {
      if (node->flags & kFieldValueChecked) return 0;
      const PickEntry* e = entryOf(*code);
      if (e == nullptr) return -1;
      show(e);
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace ql::winclient
