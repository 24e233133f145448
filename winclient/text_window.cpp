/*
 * Opens, tracks and closes text windows, with one shared WindowLayer holding the list of
 * descriptors, the stack of handles and the current main screen. Opening links a descriptor,
 * creates its window, then stacks it and disables the one beneath; closing takes these steps back
 * and clears the layer's pointers before freeing the descriptor. A descriptor pointer is therefore
 * dead after CloseTextWindow or ResetWindowLayer. Each descriptor also owns a fixed array of
 * control entries, kept without gaps, which the writing, clearing and scrolling code shares with
 * the lookup and removal functions here.
 */
#include "winclient/text_window.h"

#include <algorithm>
#include <new>

#include "core/fatal_error.h"
#include "core/hooks.h"
#include "core/program_state.h"
#include "platform/winsys/gdi.h"
#include "platform/winsys/menu.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "winclient/busy_cursor.h"
#include "winclient/cell_metrics.h"
#include "winclient/client_state.h"
#include "winclient/commands.h"
#include "winclient/field_list.h"
#include "winclient/menus.h"
#include "winclient/status_line.h"
#include "winclient/window_layer.h"
#include "winclient/window_placement.h"

namespace ql::winclient {
namespace {

using namespace winsys;

// Handed to the list hook for a lookup list with a button bar; other list windows pass 0.
constexpr int kListHookBarMode = 22;

// Descriptors and control lists hold pointers, so they come from the host heap, where they
// are aligned (the guarded allocator's blocks are byte buffers).
TextWindow* NewDescriptor() {
  // The nothrow form returns null on failure, so the shortage reaches FatalError instead of
  // becoming an exception.
  TextWindow* w = new (std::nothrow) TextWindow();
  if (w == nullptr) core::FatalError(core::kErrorCreatingWindow);
  return w;
}

void FreeDescriptor(TextWindow* w) {
  // Releases memory and nothing else: a single window must be unlinked first. A controls pointer
  // that is still null is fine for delete[].
  delete[] w->controls;
  delete w;
}

void Link(TextWindow* w) {
  WindowLayer& layer = Layer();
  // New windows go to the tail, so last is the newest. The descriptor's next must still be null,
  // as it is in a fresh one.
  w->previous = layer.last;
  if (layer.last != nullptr) layer.last->next = w;
  else layer.first = w;
  layer.last = w;
}

void Unlink(TextWindow* w) {
  WindowLayer& layer = Layer();
  // A missing neighbour means the window is at that end of the list, so the layer's first or last
  // takes the change instead; for a sole window both become null.
  if (w->previous != nullptr) w->previous->next = w->next;
  else layer.first = w->next;
  if (w->next != nullptr) w->next->previous = w->previous;
  else layer.last = w->previous;
  w->next = w->previous = nullptr;
}

// Child windows other than main screens keep only Move and Close in their system menu.
void TrimSystemMenu(HWND hwnd, int type) {
  if (!(GetWindowLong(hwnd, GWL_STYLE) & WS_SYSMENU)) return;
  HMENU menu = GetSystemMenu(hwnd, 0);
  for (UINT item : {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE, SC_TASKLIST}) DeleteMenu(menu, item, MF_BYCOMMAND);
  // Counted after the deletions, which can leave a separator as the bottom item.
  const int count = GetMenuItemCount(menu);
  if (count > 0 && (GetMenuState(menu, static_cast<UINT>(count - 1), MF_BYPOSITION) & MF_SEPARATOR))
    DeleteMenu(menu, static_cast<UINT>(count - 1), MF_BYPOSITION);
  if (type == kNoCloseWindow) EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
}

void LayOutBarsOfFrame() {
  const HWND frame = Layer().frame;
  if (frame == 0) return;
  RECT client;
  GetClientRect(frame, &client);
  // The bars stack up from the bottom edge: the status line first, the next/previous bar directly
  // above it.
  LayoutStatusLine(client.bottom - kStatusLineHeight, client.right, true);
  LayoutNextPrevBar(client.bottom - kStatusLineHeight - kNextPrevBarHeight, client.right, true);
}

}  // namespace

WindowLayer& Layer() {
  // Built on the first call and shared by all callers. ResetWindowLayer assigns over it, so
  // references taken earlier stay valid.
  static WindowLayer layer;
  return layer;
}

winsys::HWND MainScreenHandle() { return Layer().mainScreen != nullptr ? Layer().mainScreen->window : 0; }

void ResetWindowLayer() {
  WindowLayer& layer = Layer();
  for (TextWindow* w = layer.first; w != nullptr;) {
    // Read before the descriptor is freed, since w cannot be followed afterwards. No DestroyWindow
    // is called on this path.
    TextWindow* next = w->next;
    FreeFields(w);
    FreeDescriptor(w);
    w = next;
  }
  layer = WindowLayer();
  ResetCellMetrics();
  ResetCommandTable();
}

TextWindow* OpenTextWindow(int column, int row, int height, int width, int type) {
  WindowLayer& layer = Layer();
  const int state = ProgramState();
  // Runs ahead of the first main screen and not again while one exists; state -8 leaves it out.
  if (type == kMainScreen && state != -8 && !layer.mainScreenExists) core::hooks::ApplyScreenPreferences();
  // Must precede the clamps below: a width over 80 would give them a negative upper bound under a
  // lower bound of 0.
  if (height < 1 || height > kGridRows || width < 1 || width > kGridColumns) core::FatalError(core::kErrorCreatingWindow);

  TextWindow* w = NewDescriptor();
  w->width = width;
  w->height = height;
  // Column 70 with width 20 moves to 60, so that the right edge ends on column 80.
  w->left = std::clamp(column, 0, kGridColumns - width);
  w->top = std::clamp(row, 0, kGridRows - height);
  w->type = type;
  w->currentRow = 1;
  Link(w);

  if (type == kMainScreen && layer.frame != 0) SetMenu(layer.frame, BuildMenuBar(layer.frame));

  const WindowClassAndStyle cs = ClassAndStyleOf(type);
  w->style = cs.style;
  // Allocated once at full size, so adding entries never moves those already there.
  w->controls = new (std::nothrow) ControlEntry[kMaxControls]();
  if (w->controls == nullptr) {
    // Unlinked before being freed, or the layer's list would keep a dangling pointer.
    Unlink(w);
    FreeDescriptor(w);
    core::FatalError(core::kOutOfMemory);
  }
  layer.controlBytes += static_cast<long>(kMaxControls * sizeof(ControlEntry));
  // Row 0 of such a main screen is stored as -1 and falls above the client area, so row 1 is the
  // first one inside it.
  if (type == kMainScreen && state != 41) w->rowOffset = -1;
  // Added after the size check and the clamp, so a window of 25 rows may reach 26; it must come
  // before PlaceNewWindow, which reads the descriptor.
  if (type == kScreen12 && state == 41) ++w->height;

  const Placement p = PlaceNewWindow(*w, cs.child);
  w->window = CreateWindow(cs.className, "", w->style, p.x, p.y, p.width, p.height, p.parent, 0, GetProgramInstance());
  if (w->window == 0) {
    Unlink(w);
    FreeDescriptor(w);
    core::FatalError(core::kErrorCreatingWindow);
  }
  if (type != kBottomPopup) BringWindowToTop(w->window);
  // Draws the caption as active; a child window does not get this from the system when it is
  // activated.
  SendMessage(w->window, WM_NCACTIVATE, 1, 0);
  if (type != kMainScreen) TrimSystemMenu(w->window, type);

  if (type != kUnstackedWindow) layer.stack.push_back(w->window);
  if (state != -8) SetFocus(w->window);
  if (type == kMainScreen) {
    // Tested before the flag is set below, so the hook runs when no main screen existed before.
    if (!layer.mainScreenExists && state == 16) core::hooks::OnProfileScreenCreated();
    layer.mainScreenExists = true;
    layer.mainScreen = w;
    core::SetCurrentScreenWindow(w->window);
    CreateStatusLine();
    if (state == 16) CreateNextPrevBar();
    // The bars are created first, then laid out against the frame's current client size.
    LayOutBarsOfFrame();
    RefreshCommandState(true);
    if (layer.frame != 0) SetWindowText(layer.frame, ClientTitle());
  }
  if (type == kLookupList || type == kListScreen) {
    const bool bar = type == kLookupList && layer.lookupButtonBar;
    // The answer is kept in the descriptor because CloseTextWindow must hand it back to restore
    // the earlier hook.
    w->savedListHook = core::hooks::AttachListWindowHook(w->window, 0, bar ? kListHookBarMode : 0);
    if (bar) core::hooks::OnSubWindowCreated(w->window);
  }
  if (state == 41 && (type == kMainScreen || type == kScreen12)) ShowRowButtons(w, true, type);
  // The new handle was pushed above, so the second from the end is the window beneath: with A and
  // B open, opening C disables B, and A is disabled already.
  if (layer.stack.size() > 1) EnableWindow(layer.stack[layer.stack.size() - 2], 0);
  return w;
}

TextWindow* ReopenTextWindow(TextWindow* old, int column, int row, int height, int width, int type) {
  SetBusyCursor(kBusyBegin);
  // The old descriptor is freed here, so callers must go on with the returned pointer. A null old
  // simply opens a window.
  if (old != nullptr) CloseTextWindow(old);
  TextWindow* w = OpenTextWindow(column, row, height, width, type);
  SetBusyCursor(kBusyEnd);
  return w;
}

void CloseTextWindow(TextWindow* w) {
  if (w == nullptr) return;
  WindowLayer& layer = Layer();
  // Done while the window and its descriptor still exist, as are the field and hook steps that
  // follow.
  if (ProgramState() == 41) ShowRowButtons(w, false, w->type);
  FreeFields(w);

  auto& stack = layer.stack;
  // The handle is searched for rather than popped, so a window that is not on top can be closed
  // too. An unstacked window is not found and leaves the stack as it is.
  const auto at = std::find(stack.begin(), stack.end(), w->window);
  if (at != stack.end()) {
    stack.erase(at);
    // Enabled before the closing window is destroyed, so that there is a window able to take
    // input.
    if (!stack.empty()) EnableWindow(stack.back(), 1);
  }
  if (w->type == kLookupList || w->type == kListScreen) {
    core::hooks::RestoreListWindowHook(w->savedListHook);
    core::hooks::AfterListWindowDestroyed();
  }
  DestroyWindow(w->window);
  if (layer.mainScreen == w) {
    DestroyStatusLine();
    DestroyNextPrevBar();
    layer.mainScreen = nullptr;
    layer.mainScreenExists = false;
    core::SetCurrentScreenWindow(0);
  }
  if (layer.frame != 0) InvalidateRect(layer.frame, nullptr, 1);
  // The layer's remaining pointers to this descriptor are cleared before it is freed;
  // CurrentTextWindow then falls back to the newest window.
  if (layer.currentWindow == w) layer.currentWindow = nullptr;
  if (layer.listWindow == w) layer.listWindow = nullptr;
  if (layer.fieldWindow == w) {
    layer.fieldWindow = nullptr;
    layer.field = nullptr;
  }
  Unlink(w);
  FreeDescriptor(w);
}

void SetTextWindowCursor(TextWindow* w, int column, int row) {
  if (w == nullptr) return;
  w->cursorColumn = column;
  // The offset is applied here once, so cursorRow and the entries made from it hold shifted rows:
  // on a main screen with offset -1, row 5 is stored as 4.
  w->cursorRow = row + w->rowOffset;
}

void MoveWindowCursor(TextWindow*) {}

void ShowTextWindow(TextWindow* w) {
  if (w == nullptr) return;
  // The bar buttons are refreshed before the main screen appears.
  if (w == Layer().mainScreen) UpdateBarButtons();
  ShowWindow(w->window, SW_SHOW);
  UpdateWindow(w->window);
}

void HideTextWindow(TextWindow* w) {
  if (w != nullptr) ShowWindow(w->window, SW_HIDE);
}

void UpdateTextWindow(TextWindow* w) {
  if (w == nullptr) return;
  InvalidateRect(w->window, nullptr, 1);
  UpdateWindow(w->window);
}

void SetTextWindowTitle(TextWindow* w, const std::string& text) {
  if (w == nullptr) return;
  // With a frame present, the main screen's title is shown on the frame and not on the window
  // itself.
  if (w == Layer().mainScreen && Layer().frame != 0) SetWindowText(Layer().frame, text);
  else SetWindowText(w->window, text);
}

TextWindow* FindTextWindow(HWND hwnd) {
  // A descriptor is linked before its window exists and holds handle 0 until then, so a search for
  // 0 could match it.
  if (hwnd == 0) return nullptr;
  for (TextWindow* w = Layer().first; w != nullptr; w = w->next)
    if (w->window == hwnd) return w;
  return nullptr;
}

ControlEntry* FindControlEntry(TextWindow* w, HWND control) {
  // Absent companions are stored as 0, so without this test a null control would match the first
  // entry lacking one.
  if (w == nullptr || control == 0) return nullptr;
  for (int i = 0; i < w->controlCount; ++i) {
    ControlEntry& e = w->controls[i];
    if (e.control == control || e.companion1 == control || e.companion2 == control) return &e;
  }
  return nullptr;
}

int FindControlField(TextWindow* w, HWND control) {
  if (w == nullptr) w = CurrentTextWindow();
  const ControlEntry* e = FindControlEntry(w, control);
  return e != nullptr && e->field != nullptr ? e->field->fieldId : -1;
}

// A row above the grid (the title row of a main screen) lies above the client area; its count
// is given as positive so that it is not taken for a special request.
int RowTop(TextWindow* w, int row) { return row >= 0 ? RowsToPixels(row, w) : -RowsToPixels(-row, w); }

RECT CurrentRowBand(TextWindow* w) {
  // A linesPerRecord of 0 counts as one line.
  const int lines = std::max(1, w->linesPerRecord);
  RECT band;
  // currentRow counts from 1. With 2 lines per record, currentRow 3, firstDataRow 4 and no offset,
  // the band starts at row 8.
  band.top = RowTop(w, lines * (w->currentRow - 1) + w->firstDataRow + w->rowOffset);
  band.bottom = band.top + RowsToPixels(lines, w) + 1;
  RECT client;
  GetClientRect(w->window, &client);
  band.left = 0;
  band.right = client.right - (w->type == kLookupList || w->type == kListScreen ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  return band;
}

void InvertCurrentRow(TextWindow* w) {
  if (w == nullptr || w->window == 0) return;
  const RECT band = CurrentRowBand(w);
  HDC dc = GetDC(w->window);
  // Inverting twice restores the pixels, so the highlight is removed by a second call, made before
  // currentRow changes.
  InvertRect(dc, &band);
  ReleaseDC(w->window, dc);
  SendMessage(w->window, WM_SETREDRAW, 1, 0);
}

void RemoveControlEntry(TextWindow* w, int index) {
  if (w == nullptr || index < 0 || index >= w->controlCount) return;
  ControlEntry& e = w->controls[index];
  // IsWindow passes over handles whose window is already gone, for instance destroyed along with
  // its parent.
  for (HWND h : {e.companion1, e.companion2, e.control})
    if (h != 0 && IsWindow(h)) DestroyWindow(h);
  // Shifting keeps the entries in the order they were added, which EntryAtCursor relies on to find
  // the newest. Removing index 1 of 5 moves 2 to 4 down to 1 to 3.
  for (int i = index; i + 1 < w->controlCount; ++i) w->controls[i] = w->controls[i + 1];
  --w->controlCount;
  // Clears the vacated last slot, which still holds a copy of the handles just moved.
  w->controls[w->controlCount] = ControlEntry();
}

std::string StripFirstAmpersand(const std::string& text) {
  std::string out = text;
  // "&File" gives "File" and "A&&B" gives "A&B"; later ampersands stay.
  const std::size_t at = out.find('&');
  if (at != std::string::npos) out.erase(at, 1);
  return out;
}

TextWindow* FirstTextWindow() { return Layer().first; }
TextWindow* NewestTextWindow() { return Layer().last; }
// Null when no window is open and none has been set.
TextWindow* CurrentTextWindow() { return Layer().currentWindow != nullptr ? Layer().currentWindow : Layer().last; }
void SetCurrentTextWindow(TextWindow* w) { Layer().currentWindow = w; }
int StackedWindowCount() { return static_cast<int>(Layer().stack.size()); }

}  // namespace ql::winclient
