// Shared parts of the built-in controls; not for callers.
#pragma once

#include <string>
#include <vector>

#include "platform/winsys/internal.h"
#include "platform/winsys/types.h"

namespace ql::winsys::detail {

// Private messages of the layer, in the range of registered messages so that no program
// number meets them. kTypeText: lParam is the text the script types into the control.
constexpr UINT kTypeText = 0xC101;

LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT BorShadeProc(HWND, UINT, WPARAM, LPARAM);
LRESULT BorButtonProc(HWND, UINT, WPARAM, LPARAM);
void RegisterDialogClass();

// The entries of a list box or of a combo box's list.
struct ItemList {
  struct Item {
    std::string text;
    LPARAM data = 0;
    bool selected = false;  // multiple-selection list boxes
  };
  std::vector<Item> items;
  int current = -1;
  int top = 0;
  bool sorted = false;

  int Add(const std::string& text);       // sorted place or the end
  int Insert(int index, const std::string& text);  // -1: the end
  int Remove(int index);                  // answers the count left, or -1
  int Find(int after, const std::string& text, bool exact) const;
  bool Valid(int index) const { return index >= 0 && index < static_cast<int>(items.size()); }
  // Fills from a directory pattern, as LB_DIR did: files, then "[dir]" and "[-x-]" drives.
  int AddDirectory(UINT attributes, const std::string& pattern);
};

// The brush a control's parent gives for its colours (WM_CTLCOLOR...), applied to hdc.
HBRUSH ControlColours(HWND control, HDC hdc, UINT message);
// Copies text into a caller's buffer, as LB_GETTEXT and WM_GETTEXT do.
LRESULT CopyText(const std::string& text, char* out, std::size_t size);
// A click of a button as the user makes it (down, up); used by the script.
void ClickControl(HWND hwnd);
bool IsPushButton(HWND hwnd);

}  // namespace ql::winsys::detail
