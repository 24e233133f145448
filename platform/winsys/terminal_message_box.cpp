// A message box on the terminal: a modal dialog made from a template held here, with the
// text wrapped to the screen, a mark for the icon and the buttons the flags ask for.
#include <algorithm>
#include <vector>

#include "platform/winsys/dialog.h"
#include "platform/winsys/gdi.h"
#include "platform/winsys/terminal_display.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys::detail {

namespace {

// Dialog units of one cell.
constexpr int kUnitsPerCol = 4;
constexpr int kUnitsPerRow = 8;
// Width of a button in cells; two more cells separate it from the next.
constexpr int kButtonCols = 10;

struct BoxButton {
  int id;
  const char* label;
};

// The order is the order on the screen, and the default button is an index into it. Unknown types
// get OK alone, so the list is not empty and its last index is valid.
std::vector<BoxButton> ButtonsFor(UINT flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default: return {{IDOK, "OK"}};
  }
}

// Null when the flags ask for no icon; the box then reserves no columns for it.
const char* IconMark(UINT flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: return "(X)";
    case MB_ICONQUESTION: return "(?)";
    case MB_ICONEXCLAMATION: return "(!)";
    case MB_ICONASTERISK: return "(i)";
    default: return nullptr;
  }
}

// The text in lines of at most `width` characters, broken between words where it can.
std::vector<std::string> WrapText(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  // With <=, an empty text still gives one empty line, and a final line break gives an empty last
  // line.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string rest = text.substr(start, end - start);
    if (!rest.empty() && rest.back() == '\r') rest.pop_back();
    do {
      std::size_t cut = rest.size();
      if (static_cast<int>(cut) > width) {
        // The search includes position width itself, so a word that exactly fills the line stays
        // whole: at width 5, "hello world" is cut at 5 into "hello" and "world".
        cut = rest.rfind(' ', static_cast<std::size_t>(width));
        // A word longer than the line is cut at the width. A space at the very start is no place
        // to break either, as it would put out an empty line.
        if (cut == std::string::npos || cut == 0) cut = static_cast<std::size_t>(width);
      }
      lines.push_back(rest.substr(0, cut));
      rest = rest.substr(cut);
      while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    } while (!rest.empty());
    start = end + 1;
  }
  return lines;
}

}  // namespace

// Lays the box out in cells, turns the cells into dialog units for the template, and returns the
// id that ends the dialog.
int RunTerminalMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
  const SIZE screen = ScreenSize();
  const int screenCols = screen.cx / kCellWidth, screenRows = screen.cy / kCellHeight;
  const std::vector<BoxButton> buttons = ButtonsFor(flags);
  const char* icon = IconMark(flags);
  // Three cells for the mark and two blank ones after it.
  const int iconCols = icon ? 5 : 0;
  // The last button has no gap after it: three buttons take 3 * 12 - 2 = 34 cells.
  const int buttonRow = static_cast<int>(buttons.size()) * (kButtonCols + 2) - 2;
  // On 80 columns with an icon, min(60, 80 - 10 - 5) gives 60; on 50 columns it gives 35.
  std::vector<std::string> lines = WrapText(text, std::max(20, std::min(60, screenCols - 10 - iconCols)));
  const int maxLines = std::max(1, screenRows - 8);
  // Lines beyond what the screen can hold are dropped, which keeps the buttons in view: 24 rows
  // leave room for 16 lines.
  if (static_cast<int>(lines.size()) > maxLines) lines.resize(static_cast<std::size_t>(maxLines));
  int textCols = 0;
  std::string shown;
  for (const std::string& l : lines) {
    textCols = std::max(textCols, static_cast<int>(l.size()));
    shown += (shown.empty() ? "" : "\n") + l;
  }
  const int cols = std::max(iconCols + textCols, buttonRow) + 4;
  // One row above the text, then a blank row, the button row and one below it.
  const int rows = static_cast<int>(lines.size()) + 4;

  DialogTemplate t;
  t.name = "MessageBox";
  // DS_ABSALIGN makes x and y screen coordinates, so the box is centred on the screen and not
  // placed relative to its owner.
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_ABSALIGN;
  t.cx = cols * kUnitsPerCol;
  t.cy = rows * kUnitsPerRow;
  t.x = std::max(0, (screenCols - cols) / 2) * kUnitsPerCol;
  t.y = std::max(1, (screenRows - rows) / 2) * kUnitsPerRow;
  t.caption = caption;
  if (icon) t.items.push_back({"static", -1, icon, 2 * kUnitsPerCol, kUnitsPerRow, 3 * kUnitsPerCol, kUnitsPerRow, SS_LEFT});
  // SS_NOPREFIX shows an & in the message as it is, where it would otherwise mark a mnemonic.
  t.items.push_back({"static", -1, shown, (2 + iconCols) * kUnitsPerCol, kUnitsPerRow, textCols * kUnitsPerCol,
                     static_cast<int>(lines.size()) * kUnitsPerRow, SS_LEFT | SS_NOPREFIX});
  // The flag's number sits in bits 8 and up: MB_DEFBUTTON3 is 0x200 and gives index 2, which a
  // Yes/No box lowers to 1.
  const int defaultAt = std::min(static_cast<int>(buttons.size()) - 1, static_cast<int>((flags & MB_DEFMASK) >> 8));
  int x = (cols - buttonRow) / 2;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const DWORD kind = static_cast<int>(i) == defaultAt ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    t.items.push_back({"button", buttons[i].id, buttons[i].label, x * kUnitsPerCol, (rows - 2) * kUnitsPerRow,
                       kButtonCols * kUnitsPerCol, kUnitsPerRow + 4, kind | WS_TABSTOP});
    x += kButtonCols + 2;
  }

  const bool hasCancel = std::any_of(buttons.begin(), buttons.end(), [](const BoxButton& b) { return b.id == IDCANCEL; });
  const bool okOnly = buttons.size() == 1;
  const int defaultId = buttons[static_cast<std::size_t>(defaultAt)].id;
  // The handler captures locals by reference, which holds because the modal call returns before
  // they go out of scope.
  return DialogBoxIndirectParam(GetProgramInstance(), t, owner,
      [&](HWND dialog, UINT msg, WPARAM wParam, LPARAM) -> BOOL {
        if (msg == WM_INITDIALOG) {
          SendMessage(dialog, DM_SETDEFID, static_cast<WPARAM>(defaultId), 0);
          SetFocus(GetDlgItem(dialog, defaultId));
          // 0 tells the dialog code that the focus has been set here; any other answer would let
          // it choose the control itself.
          return 0;
        }
        if (msg != WM_COMMAND) return 0;
        const int id = LOWORD(wParam);
        // Esc answers Cancel, or OK in a box that has only OK; otherwise it does nothing.
        if (id == IDCANCEL && !hasCancel) {
          if (okOnly) EndDialog(dialog, IDOK);
          return 1;
        }
        // Ids that belong to no button leave the box open.
        for (const BoxButton& b : buttons)
          if (b.id == id) EndDialog(dialog, id);
        return 1;
      },
      0);
}

}  // namespace ql::winsys::detail
