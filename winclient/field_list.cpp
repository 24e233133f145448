/*
 * Builds, fills and frees the linked list of fields of a text window. FormatLayoutFields turns
 * each layout entry into an AddField call, which fills a node and hands it to AppendField to be
 * linked and given its controls; FreeFields undoes this for the whole window. GetFieldText reads a
 * node's value out of the record at its offset. The exit keys are one table shared by every
 * window, so a key added through TestExitKey counts everywhere until it is taken out or
 * ResetExitKeys runs.
 */
#include "winclient/field_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>

#include "core/data_dictionary.h"
#include "core/fatal_error.h"
#include "core/guarded_allocator.h"
#include "core/string_files.h"
#include "platform/winsys/window.h"
#include "winclient/field_engine.h"
#include "winclient/field_entry.h"
#include "winclient/format_field.h"
#include "winclient/text_window.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

constexpr int kNumberPlaces = 9;
constexpr int kRightKey = 147;
constexpr int kLeftKey = 144;
constexpr int kDocTypePeriodField = 101;
constexpr int kDocTypePeriodWidth = 10;

// The block includes the terminating zero. A null answer is passed on, and AddField then gives up
// the node as well.
char* CopyToBlock(const std::string& text) {
  char* block = static_cast<char*>(core::Alloc_block(-static_cast<std::int32_t>(text.size() + 1)));
  if (block != nullptr) std::memcpy(block, text.c_str(), text.size() + 1);
  return block;
}

// -1 marks a free slot, so four more keys can be added to the nine set at the start.
constexpr std::array<int, 13> kInitialExitKeys = {27, 134, 143, 9, 13, 4, 5, 141, 149, -1, -1, -1, -1};

std::array<int, 13>& ExitKeys() {
  static std::array<int, 13> keys = kInitialExitKeys;
  return keys;
}

}  // namespace

FieldNode* AddField(TextWindow* w, int column, int row, const char* picture, int recordOffset, int length,
                    char type, std::uint16_t flags, int fieldId, int handlerId) {
  // A node holds pointers: it comes from the host heap, aligned; its picture is a guarded block.
  FieldNode* node = new (std::nothrow) FieldNode();
  if (node == nullptr) return nullptr;
  node->column = column;
  node->row = row;
  node->recordOffset = recordOffset;
  node->length = length;
  node->type = type;
  node->flags = flags;
  node->fieldId = fieldId;
  node->handlerId = handlerId;
  // A picture given by the caller is borrowed: ownsBuffer stays false, so FreeFields leaves it
  // alone, and the string must live as long as the node uses it.
  if (picture != nullptr) {
    node->picture = const_cast<char*>(picture);
  } else {
    // One byte of the length is kept for the terminator: a text of length 31 gets 30 places, and a
    // length of 0 gives an empty picture.
    const std::string own = type == 'C'   ? AmountPicture()
                            : type == 'N' ? std::string(kNumberPlaces, '_')
                                          : std::string(static_cast<std::size_t>(std::max(0, length - 1)), '_');
    node->picture = CopyToBlock(own);
    if (node->picture == nullptr) {
      delete node;
      return nullptr;
    }
    node->ownsBuffer = true;
  }
  // This comes last because AppendField makes the controls at once, so the node must be complete
  // by then.
  AppendField(w, node);
  return node;
}

void AppendField(TextWindow* w, FieldNode* node) {
  if (w == nullptr || node == nullptr) return;
  node->next = nullptr;
  node->previous = w->fieldTail;
  if (w->fieldTail != nullptr) w->fieldTail->next = node;
  else w->fieldHead = node;
  w->fieldTail = node;
  CreateFieldControls(w, node);
}

void FreeFields(TextWindow* w) {
  if (w == nullptr) return;
  for (FieldNode* node = w->fieldHead; node != nullptr;) {
    // The link is read before the node is deleted.
    FieldNode* next = node->next;
    if (node->ownsBuffer) core::FreeFar(node->picture);
    // The layer may still point at this node as the field being edited or as a pending pick, so
    // both pointers are cleared before the node goes.
    if (Layer().field == node) Layer().field = nullptr;
    if (Layer().pickRequest == node) Layer().pickRequest = nullptr;
    delete node;
    node = next;
  }
  w->fieldHead = w->fieldTail = nullptr;
  // Runs from the last entry down, so that a removal cannot shift an entry still to be visited.
  for (int i = w->controlCount - 1; i >= 0; --i) {
    if (w->controls[i].field != nullptr) RemoveControlEntry(w, i);
  }
}

void FormatLayoutFields(TextWindow* w, const LayoutEntry* layout, std::span<const LocalField> local) {
  if (layout == nullptr) return;
  for (const LayoutEntry* e = layout; e->field != 0; ++e) {
    char type = 0;
    int offset = 0;
    int length = 0;
    if (e->field >= 1) {
      type = core::FieldType(e->field);
      offset = core::FieldOffset(e->field);
      length = core::FieldLength(e->field);
    } else {
      // Local fields count from 1: field -2 gives k = 2 and reads local[1]. The range check must
      // stay ahead of the indexing.
      const std::size_t k = static_cast<std::size_t>(-e->field);
      if (k < 1 || k > local.size()) core::FatalError(core::kBadParameters);
      type = local[k - 1].type;
      offset = local[k - 1].offset;
      length = local[k - 1].length;
    }
    AddField(w, e->column, e->row, e->picture, offset, length, type, e->flags, e->field, e->handler);
  }
}

int TestExitKey(int key, int mode) {
  auto& keys = ExitKeys();
  // A key that is already in the table is not added again, so mode 2 has only one slot to clear.
  const auto found = std::find(keys.begin(), keys.end(), key);
  switch (mode) {
    case 1:
      if (found != keys.end()) return 1;
      if (auto free = std::find(keys.begin(), keys.end(), -1); free != keys.end()) {
        *free = key;
        return 1;
      }
      return 0;
    case 2:
      if (found != keys.end()) *found = -1;
      return 0;
    default:
      return found != keys.end() ? 1 : 0;
  }
}

void ResetExitKeys() { ExitKeys() = kInitialExitKeys; }

int StepListColumn(TextWindow* w, int key, int lowest, int highest) {
  if (w == nullptr || (key != kRightKey && key != kLeftKey)) return key;
  if (w->listFlags & kListNoColumnWrap) return key;
  // The list rows are the lines below firstDataRow less one, divided by the lines of a record:
  // height 20, first data row 3 and 2 lines per record give 16 / 2 = 8.
  int rows = w->height - w->firstDataRow - 1;
  if (w->linesPerRecord != 0) rows /= w->linesPerRecord;
  if (rows < 1) return key;
  int row = w->currentRow;
  // At most one full round, so the loop ends even when no row lies in the range. With 8 rows, a
  // range of 1 to 3 and current row 3, Right passes 4 to 8, wraps to 1 and stops there.
  for (int tries = 0; tries < rows; ++tries) {
    row += key == kRightKey ? 1 : -1;
    if (row > rows) row = 1;
    if (row < 1) row = rows;
    if (row >= lowest && row <= highest) {
      w->currentRow = row;
      return 0;
    }
  }
  return key;
}

void GetFieldText(TextWindow* w, FieldNode* node, char* out, int size) {
  if (out == nullptr || size <= 0) return;
  out[0] = '\0';
  if (node == nullptr || node->fieldId < 1) return;
  // Cleared before the record is looked for, so the flag goes even when there is no record to
  // read.
  node->flags &= static_cast<std::uint16_t>(~kFieldValueChecked);
  const std::uint8_t* record = ListRowRecord(w);
  if (record == nullptr) record = Layer().currentRecord;
  if (record == nullptr) return;
  const char* value = reinterpret_cast<const char*>(record + node->recordOffset);
  if (core::IsTextType(node->type)) {
    // The copy is held to the smaller of the buffer and the field, each less its terminator: size
    // 128 and length 31 allow 30 characters. A value without a zero byte is therefore not read
    // past its field.
    const std::size_t limit = static_cast<std::size_t>(std::min(size - 1, std::max(0, node->length - 1)));
    const std::size_t n = strnlen(value, limit);
    std::memcpy(out, value, n);
    out[n] = '\0';
    return;
  }
  FormatFieldValue(node, value, out, size);
}

int LayoutWidth(const LayoutEntry* layout) {
  if (layout == nullptr || layout->field == 0) return -1;
  int rightmost = -1;
  int width = -1;
  for (const LayoutEntry* e = layout; e->field != 0; ++e) {
    // Only an entry at or right of the rightmost so far matters: columns 5, 20, 5 pass, but a
    // second 20 is fatal.
    if (e->column < rightmost) continue;
    if (e->column == rightmost) core::FatalError(core::kFatalWithText, "Conflict in building fields for Lookup");
    rightmost = e->column;
    int cells = 0;
    if (e->picture != nullptr) cells = static_cast<int>(std::strlen(e->picture));
    else if (e->field == kDocTypePeriodField) cells = kDocTypePeriodWidth;
    else cells = e->field >= 1 ? core::FieldLength(e->field) - 1 : 0;
    width = e->column + cells;
  }
  return width;
}

}  // namespace ql::winclient
