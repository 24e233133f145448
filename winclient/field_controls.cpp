// The controls of a window's fields and the values shown in them.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/data_dictionary.h"
#include "core/fatal_error.h"
#include "core/guarded_allocator.h"
#include "core/text_helpers.h"
#include "core/hooks.h"
#include "platform/winsys/gdi.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "winclient/cell_metrics.h"
#include "winclient/client_state.h"
#include "winclient/dataset_control.h"
#include "winclient/field_entry.h"
#include "winclient/status_line.h"
#include "winclient/window_layer.h"
#include "winclient/window_procedures.h"

namespace ql::winclient {
namespace {

using namespace winsys;

constexpr int kMaxCells = 78;
constexpr int kDateCells = 13;
constexpr int kDocumentSecurityField = 4;
constexpr int kSecurityListLength = 66;
constexpr int kSecurityGroupLength = 9;
constexpr int kPickButtonWidth = 13;
constexpr int kRowFrameShortfall = 17;
constexpr int kMaxDoubledAmpersands = 10;

// Chooses between a static text and an edit control. The first test wins: a no-close window or a
// one-control field gets an edit control under any command. After that the command, program state
// -6 or a lookup list makes it static.
bool ShowsAsStatic(const TextWindow& w, const FieldNode& node) {
  if (w.type == kNoCloseWindow || (node.flags & kFieldOneControl)) return false;
  const int command = CurrentCommand();
  if (command == 153 || command == 154 || command == 161 || command == 85 || command == 162) return true;
  if (ProgramState() == -6) return true;
  if (command == 90 && w.height > 3) return true;
  return w.type == kLookupList;
}

bool IsListOrLookup(const TextWindow& w) { return w.type == kListScreen || w.type == kLookupList; }

int ControlX(const TextWindow& w, int column) {
  // The cast only satisfies ColumnsToPixels, which takes a pointer to a non-const window.
  return ColumnsToPixels(column, const_cast<TextWindow*>(&w)) + (ThreeDControls() ? 3 : 2);
}

int ControlHeight(TextWindow& w) { return std::max(1, RowsToPixels(1, &w) - 2); }

// The security field is a list of 66 characters or a single group code of 9.
void FitSecurityField(FieldNode* node) {
  if (node->fieldId != kDocumentSecurityField) return;
  // The picture is one shorter than the length, which counts the closing zero: 66 gives 65
  // underscores, 9 gives 8. It is replaced only when its size differs, so repeated calls do not
  // allocate again.
  node->length = SecurityListMode() ? kSecurityListLength : kSecurityGroupLength;
  const std::string picture = node->picture != nullptr ? node->picture : "";
  const std::size_t cut = static_cast<std::size_t>(node->length - 1);
  if (picture.size() != cut) SetFieldPicture(node, std::string(cut, '_'));
}

bool HasRowFrames(const TextWindow& w) {
  for (int i = 0; i < w.controlCount; ++i)
    if (w.controls[i].kind == kRowFrame) return true;
  return false;
}

// Runs for every field of a list screen, but the frames belong to the window, so the first call
// makes them and later ones return at once.
void MakeRowFrames(TextWindow& w) {
  if (HasRowFrames(w)) return;
  RECT client;
  GetClientRect(w.window, &client);
  const int lines = std::max(1, w.linesPerRecord);
  for (int r = 0; r < std::max(1, w.listRows); ++r) {
    ControlEntry e;
    e.kind = kRowFrame;
    // One frame for each record, not for each line: with two lines per record and the first data
    // row at 3, the frames start at rows 3, 5 and 7.
    e.row = r * lines + w.firstDataRow + w.rowOffset;
    e.style = WS_CHILD | WS_VISIBLE | 1;
    e.control = CreateWindow("borshade", "", e.style, 0, RowTop(&w, e.row), client.right - kRowFrameShortfall,
                             RowsToPixels(lines, &w), w.window, 0, GetProgramInstance());
    AddControlEntry(&w, e);
  }
}

// Static controls take a single "&" as the mark of an underlined letter, so "A & B" is handed over
// as "A && B". Only the first ten are doubled; later ones pass through unchanged.
std::string DoubleAmpersands(const std::string& text) {
  std::string out;
  int doubled = 0;
  for (char c : text) {
    out += c;
    if (c == '&' && doubled < kMaxDoubledAmpersands) {
      out += '&';
      ++doubled;
    }
  }
  return out;
}

}  // namespace

// Gives the node a copy of its own. The old picture is freed only when the node owns it, as it may
// otherwise point to memory held elsewhere; ownsBuffer must therefore be set together with the new
// pointer.
void SetFieldPicture(FieldNode* node, const std::string& picture) {
  char* block = static_cast<char*>(core::Alloc_block(-static_cast<std::int32_t>(picture.size() + 1)));
  if (block == nullptr) core::FatalError(core::kOutOfMemory);
  std::memcpy(block, picture.c_str(), picture.size() + 1);
  if (node->ownsBuffer) core::FreeFar(node->picture);
  node->picture = block;
  node->ownsBuffer = true;
}

// The order of the steps matters, as later ones override earlier ones. A date has 13 cells
// whatever its picture; a picture of 8 characters gets 9 cells, one of 20 stays at 20, and a
// fixed-width field of length 9 gets 8.
int FieldControlCells(const TextWindow& w, const FieldNode& node) {
  if (node.type == 'D') return kDateCells;
  int cells = (node.flags & kFieldFixedWidth) ? node.length - 1
                                               : static_cast<int>(node.picture != nullptr ? std::strlen(node.picture) : 0);
  if (!(node.flags & kFieldFixedWidth) && cells < 20) ++cells;
  // Reached by a fixed-width field of length 2 or by an empty picture; other pictures under 20
  // characters already have their extra cell.
  if (cells == 1 && !ThreeDControls()) cells = 2;
  cells = std::min(cells, kMaxCells);
  // Set after the limit of 78 and independent of the picture. As the width depends on the current
  // command, ShowFieldText computes it again each time.
  if (node.fieldId == 31 && CurrentCommand() == 162) cells = 12;
  if (node.fieldId == 11 && w.type == kListScreen) cells -= CurrentCommand() == 85 ? 3 : 2;
  return std::max(1, cells);
}

// Makes one control per record shown, or a single one for a one-control field, and answers how
// many were made. The window must exist and have its control table; otherwise the answer is 0.
int CreateFieldControls(TextWindow* w, FieldNode* node) {
  if (w == nullptr || node == nullptr || w->window == 0 || w->controls == nullptr) return 0;
  // Comes before the test for an empty picture, because it may give the security field its
  // picture.
  FitSecurityField(node);
  if (node->picture == nullptr || node->picture[0] == '\0') return 0;
  const WindowLayer& layer = Layer();
  const int rows = (w->listRows > 1 && !(node->flags & kFieldOneControl)) ? w->listRows : 1;
  const int lines = std::max(1, w->linesPerRecord);
  const int cells = FieldControlCells(*w, *node);
  const bool asStatic = ShowsAsStatic(*w, *node);
  const bool threeD = ThreeDControls();
  const HFONT font = layer.screenFont != 0 ? layer.screenFont : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  // The same identifier serves all rows of a field, so a row is told by its control handle or its
  // entry and not by the identifier. The mask keeps it within 16 bits.
  const HMENU id = static_cast<HMENU>(static_cast<unsigned>(kFieldControlIdBase + node->fieldId) & 0xFFFF);
  if (w->type == kListScreen && !(node->flags & kFieldOneControl)) MakeRowFrames(*w);
  int made = 0;
  for (int r = 0; r < rows; ++r) {
    ControlEntry e;
    e.field = node;
    e.column = node->column;
    e.row = r * lines + node->row + w->rowOffset;
    e.width = cells;
    e.kind = asStatic ? kTextRun : kFieldControl;
    // A hidden field gets its control too, only without being visible, so its entry is in the
    // table like the others.
    e.style = WS_CHILD | WS_TABSTOP | ((node->flags & kFieldHidden) ? 0 : WS_VISIBLE);
    if (asStatic) {
      e.style |= SS_LEFT;
    } else {
      e.style |= ES_AUTOHSCROLL;
      if (node->flags & kFieldPassword) e.style |= ES_PASSWORD;
      if (node->type == 'A') e.style |= ES_UPPERCASE;
      if (!threeD && !IsListOrLookup(*w)) e.style |= WS_BORDER;
    }
    const int x = ControlX(*w, e.column);
    const int y = RowTop(w, e.row);
    const int width = ColumnsToPixels(cells, w);
    const int height = ControlHeight(*w);
    e.control = CreateWindow(asStatic ? "static" : "edit", "", e.style, x, y, width, height, w->window, id,
                             GetProgramInstance());
    // A control that could not be created leaves a gap: its row has no entry and is missing from
    // the count, while the remaining rows are still tried.
    if (e.control == 0) continue;
    SendMessage(e.control, WM_SETFONT, font, 0);
    // Static texts take no typing, so only edit controls need the field keys.
    if (!asStatic) SubclassFieldControl(e.control);
    if (threeD && !IsListOrLookup(*w)) {
      // Lies one pixel outside the control on each side, hence the two added to width and height;
      // ResizeFieldControls must keep the same margins.
      e.companion1 = CreateWindow("borshade", "", WS_CHILD | WS_VISIBLE | 1, x - 1, y - 1, width + 2, height + 2,
                                  w->window, 0, GetProgramInstance());
    }
    if ((node->flags & kFieldPickButton) && CurrentCommand() != 162) {
      const HMENU buttonId = static_cast<HMENU>(static_cast<unsigned>(node->fieldId + kPickButtonIdBase) & 0xFFFF);
      e.companion2 = CreateWindow("borbtn", "", WS_CHILD | WS_VISIBLE, x + width, y, kPickButtonWidth, height,
                                  w->window, buttonId, GetProgramInstance());
      if (e.companion2 != 0) SubclassFieldControl(e.companion2);
    }
    // The content size only grows here, so it ends as the furthest right and bottom edge of the
    // controls made, pick buttons included.
    w->contentWidth = std::max(w->contentWidth, x + width + (e.companion2 != 0 ? kPickButtonWidth : 0));
    w->contentHeight = std::max(w->contentHeight, y + height);
    // Added last, when the entry holds the handles of its companions as well.
    AddControlEntry(w, e);
    ++made;
  }
  return made;
}

// The value shown through the field's picture.
static std::string Shown(const std::string& value, const std::string& picture) {
  std::string out;
  core::ApplyPictureMask(picture.c_str(), value.c_str(), out);
  return out;
}

// Finds the control at the window's cursor position, which the caller must set beforehand; when
// none is there, nothing happens. The search runs from the end, so the entry added last wins when
// two share a cell.
void ShowFieldText(TextWindow* w, const char* value, const char* picture, int fieldId) {
  if (w == nullptr || w->controls == nullptr) return;
  const std::string text = value != nullptr ? value : "";
  if (w->type == kLookupList) {
    for (int i = w->controlCount - 1; i >= 0; --i) {
      ControlEntry& e = w->controls[i];
      // In a lookup list the position alone decides and fieldId is ignored; the other windows also
      // need the same field and pass over hidden ones.
      if (e.field != nullptr && e.column == w->cursorColumn && e.row == w->cursorRow) {
        const std::string shown = Shown(text, picture != nullptr ? picture : "");
        SetWindowText(e.control, DoubleAmpersands(shown));
        return;
      }
    }
    return;
  }
  for (int i = w->controlCount - 1; i >= 0; --i) {
    ControlEntry& e = w->controls[i];
    if (e.field == nullptr || e.field->fieldId != fieldId || (e.field->flags & kFieldHidden)) continue;
    if (e.column != w->cursorColumn || e.row != w->cursorRow) continue;
    const FieldNode& node = *e.field;
    std::string shownPicture = picture != nullptr ? picture : "";
    // A fixed-width field ignores the picture passed in and shows up to length - 1 characters
    // through plain underscores.
    if (node.flags & kFieldFixedWidth) shownPicture.assign(static_cast<std::size_t>(std::max(0, node.length - 1)), '_');
    std::string shown = Shown(text, shownPicture);
    if (w->type == kListScreen) shown = DoubleAmpersands(shown);
    const int cells = FieldControlCells(*w, node);
    // The command may have changed since the control was made: field 31 has 12 cells under command
    // 162 and its picture's width otherwise. The size is corrected before the text goes in.
    if (cells != e.width) {
      e.width = cells;
      ResizeFieldControls(w, &e, ColumnsToPixels(cells, w));
    }
    SetWindowText(e.control, shown);
    return;
  }
}

// Moves the control together with its frame and pick button, with the offsets used when they were
// created, so the button stays at the right edge of the new width.
void ResizeFieldControls(TextWindow* w, ControlEntry* e, int width) {
  if (w == nullptr || e == nullptr || e->control == 0) return;
  const int x = ControlX(*w, e->column);
  const int y = RowTop(w, e->row);
  const int height = ControlHeight(*w);
  MoveWindow(e->control, x, y, width, height, 1);
  if (e->companion1 != 0) MoveWindow(e->companion1, x - 1, y - 1, width + 2, height + 2, 1);
  if (e->companion2 != 0) MoveWindow(e->companion2, x + width, y, kPickButtonWidth, height, 1);
  w->contentWidth = std::max(w->contentWidth, x + width);
}

void BeginFieldEntry(TextWindow*) {
  WindowLayer& layer = Layer();
  const int state = ProgramState();
  const bool every = state == -2 || state == -3;
  // Nested entries count as one: only the outermost call refreshes the frame and raises the status
  // bar count. In program states -2 and -3 every call does.
  if (layer.fieldEntries++ == 0 || every) {
    core::hooks::RefreshFrameControls();
    AdjustStatusBarCount(1);
  }
}

void EndFieldEntry(TextWindow*) {
  WindowLayer& layer = Layer();
  const int state = ProgramState();
  const bool every = state == -2 || state == -3;
  // Held at zero, so an EndFieldEntry without its beginning does not upset the count for the next
  // entry. The status bar is balanced only when both calls of a pair run in the same kind of
  // program state.
  layer.fieldEntries = std::max(0, layer.fieldEntries - 1);
  if (layer.fieldEntries == 0 || every) AdjustStatusBarCount(-1);
}

// Counts the closing zero: a text field of length 9 holds 8 characters. Other types use the common
// buffer size whatever their length.
int FieldValueRoom(const FieldNode& node) {
  return core::IsTextType(node.type) ? std::max(1, node.length) : kFieldValueSize;
}

std::string FieldValueText(const FieldNode& node, const char* value) {
  if (value == nullptr) return "";
  // Reads no further than the field's room, so a value that fills its buffer without a closing
  // zero is cut and not overrun.
  return std::string(value, strnlen(value, static_cast<std::size_t>(FieldValueRoom(node) - 1)));
}

void StoreFieldValue(const FieldNode& node, char* value, const std::string& text) {
  if (value == nullptr) return;
  const std::size_t room = static_cast<std::size_t>(FieldValueRoom(node));
  const std::size_t n = std::min(text.size(), room - 1);
  // The whole room is cleared first, which supplies the closing zero and leaves nothing of a
  // longer earlier value. The buffer must really be FieldValueRoom bytes long, and text that does
  // not fit is cut silently.
  std::memset(value, 0, room);
  std::memcpy(value, text.data(), n);
}

bool IsAllZero(const void* bytes, int n) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  // A null pointer counts as all zero, as does a length of 0.
  if (b == nullptr) return true;
  for (int i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

// Hidden and skipped fields are closed in both modes. A query looks only at its own flag, so a
// display-only field can still be open for searching.
bool IsEditableNode(const FieldNode& node, bool query) {
  if (node.flags & (kFieldHidden | kFieldSkipped)) return false;
  return query ? (node.flags & kFieldQueryEditable) != 0 : (node.flags & kFieldDisplayOnly) == 0;
}

}  // namespace ql::winclient
