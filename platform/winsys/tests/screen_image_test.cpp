// The desktop composed into terminal cells from the window model, as the terminal display
// shows it: frames, captions, controls, what shows through, the caret, the focus, menus, the
// hits of the mouse, and the colours and characters of the terminal.
#include "platform/winsys/screen_image.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/winsys/internal.h"
#include "platform/winsys/terminal_palette.h"
#include "platform/winsys/winsys.h"
#include "test_support.h"

namespace ql::winsys {
namespace {

using detail::CellHit;
using detail::ComposeScreen;
using detail::HitArea;
using detail::ScreenImage;

class ScreenImageTest : public testing::WinsysTest {
 protected:
  void SetUp() override {
    // This comes before the base SetUp because resetting the window system is what takes up a
    // changed screen size; a leftover value would alter the layout.
    unsetenv("QL_SCREEN");
    WinsysTest::SetUp();
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    // By the Win32 convention a class may give a system colour plus one in place of a brush
    // handle.
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "Plain";
    RegisterClass(wc);
  }

  // Empties the queue so that pending paint messages are carried out before a screen is composed.
  // Tests call it after each change they want to see, as the image shows what the windows have
  // painted.
  static void PaintAll() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }

  static int RowWith(const ScreenImage& image, const std::string& text) {
    for (int r = 0; r < image.rows; ++r)
      if (image.RowText(r).find(text) != std::string::npos) return r;
    // Callers that go on to use the row assert first that it is not negative.
    return -1;
  }

  // The column of `text` in a row, counted in cells (the row text is UTF-8).
  static int ColOf(const ScreenImage& image, int row, const std::string& text) {
    // A text wider than the image never enters the loop and gives -1.
    for (int c = 0; c + static_cast<int>(text.size()) <= image.cols; ++c) {
      bool all = true;
      // One byte is compared with one cell, so this works for plain ASCII only. A frame character
      // takes several bytes in UTF-8 and has to be looked for with RowWith instead.
      for (std::size_t i = 0; i < text.size() && all; ++i)
        all = image.At(c + static_cast<int>(i), row).glyph == static_cast<unsigned char>(text[i]);
      if (all) return c;
    }
    return -1;
  }

  static HWND MakeDialog() {
    DialogTemplate t;
    t.name = "Choose";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;
    t.x = 20;
    t.y = 16;
    t.cx = 200;
    t.cy = 80;
    t.caption = "Choose a name";
    t.items = {{"static", 10, "&Name:", 8, 8, 40, 8, SS_LEFT},
               {"edit", 11, "abc", 52, 8, 100, 8, ES_AUTOHSCROLL | WS_TABSTOP},
               {"button", 12, "&Keep", 8, 30, 80, 8, BS_AUTOCHECKBOX | WS_TABSTOP},
               {"button", IDOK, "OK", 60, 56, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP}};
    // Answering true to WM_INITDIALOG leaves the focus to the dialog manager, which gives it to
    // the first tab stop, here the edit.
    return CreateDialogIndirectParam(0, t, 0, [](HWND, UINT msg, WPARAM, LPARAM) -> BOOL { return msg == WM_INITDIALOG; }, 0);
  }
};

// Follows one dialog through three pictures: as first shown, after typing in the edit, and after
// the focus moves to the check box.
TEST_F(ScreenImageTest, ADialogShowsItsFrameCaptionControlsAndCaret) {
  HWND dialog = MakeDialog();
  ASSERT_NE(0u, dialog);
  PaintAll();
  ScreenImage image = ComposeScreen(80, 25);

  const int caption = RowWith(image, "Choose a name");
  ASSERT_GE(caption, 0);
  EXPECT_NE(std::string::npos, image.RowText(caption).find("[-]"));
  const int name = RowWith(image, "Name:");
  ASSERT_GT(name, caption);
  EXPECT_NE(std::string::npos, image.RowText(name).find("abc")) << image.RowText(name);
  // The ampersand of the caption marks the mnemonic and takes no cell, so the box is followed
  // directly by the word Keep.
  EXPECT_NE(std::string::npos, image.RowText(RowWith(image, "Keep")).find("[ ] Keep"));
  const int ok = RowWith(image, "OK");
  ASSERT_GT(ok, name);
  const std::string okRow = image.RowText(ok);
  // Both offsets come from the same row string, so they can be compared even though they count
  // bytes and not cells.
  EXPECT_LT(okRow.find('['), okRow.find("OK"));
  EXPECT_GT(okRow.find(']'), okRow.find("OK"));
  // The frame closes the dialog on both sides and below.
  const int bottom = RowWith(image, "┘");
  EXPECT_GT(bottom, ok);
  EXPECT_NE(std::string::npos, image.RowText(bottom).find("└"));

  // The edit has the focus: the cursor stands at the end of its text, and follows typing.
  ASSERT_TRUE(image.cursorShown);
  EXPECT_EQ(name, image.cursorRow);
  // The caret stands after three characters, hence three cells to the right of where abc starts.
  EXPECT_EQ(ColOf(image, name, "abc") + 3, image.cursorCol);
  HWND edit = GetDlgItem(dialog, 11);
  // Collapses the selection to the end, so that the d is appended and does not replace selected
  // text.
  SendMessage(edit, EM_SETSEL, 3, 3);
  SendMessage(edit, WM_CHAR, 'd', 1);
  SendMessage(edit, WM_KEYDOWN, VK_HOME, 1);
  PaintAll();
  image = ComposeScreen(80, 25);
  // Home has put the caret before the first character, so the cursor column is now that of the
  // text itself.
  EXPECT_EQ(ColOf(image, name, "abcd"), image.cursorCol);

  // A focused control without a caret shows its row reversed.
  SetFocus(GetDlgItem(dialog, 12));
  PaintAll();
  image = ComposeScreen(80, 25);
  EXPECT_FALSE(image.cursorShown);
  const int keep = RowWith(image, "Keep");
  EXPECT_TRUE(image.At(ColOf(image, keep, "Keep"), keep).attrs & detail::kCellReverse);
  // The row of OK is still the one found in the first image, since the dialog has not moved.
  EXPECT_FALSE(image.At(ColOf(image, ok, "OK"), ok).attrs & detail::kCellReverse);
}

TEST_F(ScreenImageTest, ChildrenAreCountedInTheirParentsCells) {
  // As the previewer's find bar lies: a bar far down a window, with a box at y 3 and a label
  // at y 5 inside it. On the screen the label lies on a half cell, but it shares the box's row.
  HWND main = CreateWindow("Plain", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 50, 620, 350, 0, 0, 0);
  // The client area of the main window starts at 50 + 4 + 19 = 73, so the bar lies at 371, the
  // button at 374 and the label at 376. In rows of 16 that is 23.375 and 23.5, which would round
  // to different rows if each were placed by its screen position.
  HWND bar = CreateWindow("Plain", "", WS_CHILD | WS_VISIBLE, 0, 298, 612, 25, main, 0, 0);
  CreateWindow("button", "Find", WS_CHILD | WS_VISIBLE, 340, 3, 60, 20, bar, 200, 0);
  CreateWindow("static", "Search for:", WS_CHILD | WS_VISIBLE, 7, 5, 120, 16, bar, 1, 0);
  PaintAll();
  const ScreenImage image = ComposeScreen(80, 25);
  const int row = RowWith(image, "Search for:");
  // Stops here if the label was not found, since -1 is no row to read.
  ASSERT_GE(row, 0);
  EXPECT_NE(std::string::npos, image.RowText(row).find("Find"));
}

TEST_F(ScreenImageTest, CellsAControlNeverPaintedLetWhatIsUnderShow) {
  // A drop-down list's window is as tall as its list; closed, it covers only its first row.
  HWND main = CreateWindow("Plain", "Main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 400, 0, 0, 0);
  CreateWindow("static", "Dataset directory:", WS_CHILD | WS_VISIBLE, 16, 48, 200, 16, main, 1, 0);
  // The window runs from y 16 to 112, which is rows 1 to 6, and so lies over the label at y 48,
  // row 3. Closed, it may draw only in row 1.
  HWND combo = CreateWindow("combobox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, 16, 16, 400, 96,
                            main, 2, 0);
  SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Scan tables only"));
  SendMessage(combo, CB_SETCURSEL, 0, 0);
  PaintAll();
  ScreenImage image = ComposeScreen(80, 25);
  EXPECT_EQ(1, RowWith(image, "Scan tables only"));
  // The label lies inside the rectangle of the combo box but shows, because the box painted
  // nothing there.
  EXPECT_EQ(3, RowWith(image, "Dataset directory:"));
  EXPECT_EQ(-1, RowWith(image, "▲")) << "a combo box's bar belongs to its dropped list";

  // Dropped, the list covers what lies below it.
  SendMessage(combo, CB_SHOWDROPDOWN, 1, 0);
  InvalidateRect(combo, nullptr, 1);
  PaintAll();
  image = ComposeScreen(80, 25);
  // Row 1 holds the closed field, so the first entry of the list comes right below it in row 2.
  EXPECT_NE(std::string::npos, image.RowText(2).find("Scan tables only"));
  EXPECT_EQ(-1, RowWith(image, "Dataset directory:"));
}

// Checks that HitAt answers with the window, the area and the position that belong to what is
// drawn in a cell. The meaning of x and y depends on the area: pixels in a client area, cells
// along a scroll bar, an item's index in a menu.
TEST_F(ScreenImageTest, ClicksReachWhatTheCellShows) {
  HWND main = CreateWindow("Plain", "Main", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 0, 0, 640, 400, 0, 0, 0);
  HWND label = CreateWindow("static", "Label", WS_CHILD | WS_VISIBLE, 0, 0, 80, 16, main, 1, 0);
  HWND button = CreateWindow("button", "Go", WS_CHILD | WS_VISIBLE, 160, 32, 64, 16, main, 2, 0);
  // The list is 160 by 80 pixels, so 20 cells wide and 5 rows high; a page is therefore 5 entries.
  HWND list = CreateWindow("listbox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 320, 64, 160, 80, main, 3, 0);
  // Numbering from 10 to 29 keeps the entries equally long and lets no entry's text be found
  // inside another's.
  for (int i = 0; i < 20; ++i)
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("entry " + std::to_string(10 + i)).c_str()));
  PaintAll();
  ScreenImage image = ComposeScreen(80, 25);

  const int goRow = RowWith(image, "Go");
  const CellHit onButton = image.HitAt(ColOf(image, goRow, "Go"), goRow);
  EXPECT_EQ(button, onButton.hwnd);
  EXPECT_EQ(HitArea::Client, onButton.area);
  // The button is 64 pixels wide, so a position within its client area runs from 0 to 63.
  EXPECT_GE(onButton.x, 0);
  EXPECT_LT(onButton.x, 64);
  // A static text lets the click through to its parent.
  const int labelRow = RowWith(image, "Label");
  EXPECT_EQ(main, image.HitAt(ColOf(image, labelRow, "Label"), labelRow).hwnd);
  EXPECT_NE(label, 0u);
  EXPECT_EQ(HitArea::Caption, image.HitAt(40, 0).area);

  // The list's own bar: its cells say where along the bar they lie; paging down moves the
  // entries and the thumb.
  const int firstRow = RowWith(image, "entry 10");
  // Counted from the entry's text, this column still lies within the 20 cells of the list.
  const int barCol = ColOf(image, firstRow, "entry 10") + 18;
  const CellHit top = image.HitAt(barCol, firstRow);
  ASSERT_EQ(HitArea::VScroll, top.area);
  EXPECT_EQ(list, top.hwnd);
  // For a scroll bar x is the cell's place along the bar and y the bar's length, here the first of
  // five.
  EXPECT_EQ(0, top.x);
  EXPECT_EQ(5, top.y);
  // At the top of the list the thumb stands in the second cell of the bar.
  EXPECT_EQ(U'█', image.At(barCol, firstRow + 1).glyph);
  SendMessage(list, WM_VSCROLL, SB_PAGEDOWN, 0);
  // One page down from 0 makes entry 5 the top one, and that entry reads "entry 15".
  EXPECT_EQ(5, SendMessage(list, LB_GETTOPINDEX, 0, 0));
  PaintAll();
  image = ComposeScreen(80, 25);
  EXPECT_EQ(firstRow, RowWith(image, "entry 15"));
  SendMessage(list, WM_VSCROLL, SB_BOTTOM, 0);
  PaintAll();
  image = ComposeScreen(80, 25);
  // With 20 entries and 5 rows the last possible top index is 15, which is "entry 25".
  EXPECT_EQ(firstRow, RowWith(image, "entry 25"));
  // The thumb has reached the fourth of the five cells, the lowest place it takes.
  EXPECT_EQ(U'█', image.At(barCol, firstRow + 3).glyph);
}

TEST_F(ScreenImageTest, AMenuShowsItsBarAndAnOpenPopup) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenu(file, MF_STRING, 101, "&Open\tCtrl+O");
  AppendMenu(file, MF_SEPARATOR, 0, "");
  AppendMenu(file, MF_STRING | MF_GRAYED, 102, "E&xit");
  AppendMenu(bar, MF_POPUP, file, "&File");
  AppendMenu(bar, MF_STRING, 103, "&Help");
  HWND main = CreateWindow("Plain", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 400, 0, bar, 0);
  PaintAll();
  ScreenImage image = ComposeScreen(80, 25);
  int barRow = 0, left = 0;
  ASSERT_TRUE(detail::MenuBarPlace(main, &barRow, &left));
  EXPECT_NE(std::string::npos, image.RowText(barRow).find(" File  Help "));
  EXPECT_EQ(HitArea::MenuBar, image.HitAt(left + 1, barRow).area);
  EXPECT_EQ(0, image.HitAt(left + 1, barRow).x);
  // Each caption has a blank on both sides, so File fills the cells left to left + 5 and left + 7
  // is the H of Help, item 1.
  EXPECT_EQ(1, image.HitAt(left + 7, barRow).x);
  // The mnemonic letter is underlined.
  EXPECT_TRUE(image.At(left + 1, barRow).attrs & detail::kCellUnderline);

  // The open popup is passed to the composer in this overlay; the first image was composed without
  // one and shows the bar alone.
  detail::MenuOverlay overlay;
  overlay.window = main;
  overlay.barItem = 0;
  // The popup is placed in the row under the bar. Its frame takes that row, which is why Open is
  // expected at barRow + 2.
  overlay.popups.push_back({file, left, barRow + 1, 0});
  image = ComposeScreen(80, 25, &overlay);
  const int open = RowWith(image, "Open");
  ASSERT_EQ(barRow + 2, open);
  EXPECT_NE(std::string::npos, image.RowText(open).find("Ctrl+O"));
  // Item 0 is the chosen one, so its cells have the highlight colour behind them.
  EXPECT_EQ(detail::PaletteIndex(GetSysColor(COLOR_HIGHLIGHT)), image.At(ColOf(image, open, "Open"), open).bg);
  EXPECT_NE(std::string::npos, image.RowText(open + 1).find("├"));
  const int exitRow = RowWith(image, "Exit");
  EXPECT_EQ(detail::PaletteIndex(GetSysColor(COLOR_GRAYTEXT)), image.At(ColOf(image, exitRow, "Exit"), exitRow).fg);
  const CellHit onExit = image.HitAt(ColOf(image, exitRow, "Exit"), exitRow);
  EXPECT_EQ(HitArea::MenuItem, onExit.area);
  // The separator counts as item 1, so Exit is item 2 although it is only the second that can be
  // read.
  EXPECT_EQ(2, onExit.y);
}

// Checks the cells the controls keep of their own painting, without composing a screen. 160 pixels
// make 20 cells, and those past the new text must be blank again.
TEST_F(ScreenImageTest, AShorterTextLeavesNothingOfTheLongerOne) {
  HWND main = CreateWindow("Plain", "Main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 400, 0, 0, 0);
  HWND label = CreateWindow("static", "Searching...", WS_CHILD | WS_VISIBLE, 0, 0, 160, 16, main, 1, 0);
  HWND edit = CreateWindow("edit", "LINE 30", WS_CHILD | WS_VISIBLE, 0, 16, 160, 16, main, 2, 0);
  PaintAll();
  SetWindowText(label, "Found");
  // Selects the whole text, so that the typed character replaces all seven characters of the old
  // line.
  SendMessage(edit, EM_SETSEL, 0, -1);
  SendMessage(edit, WM_CHAR, 'z', 1);
  PaintAll();
  EXPECT_EQ("Found               ", SurfaceRows(label)[0]);
  EXPECT_EQ("z                   ", SurfaceRows(edit)[0]);
}

// These are plain mappings that need no window, so the test does without the fixture.
TEST(TerminalCharacters, ColoursCharactersAndKeysMapToTheTerminals) {
  struct Colour {
    COLORREF colour;
    std::uint8_t index;
  };
  // Six of the colours have an exact entry in the palette; the last, 250, 10, 5, has none and must
  // go to bright red, index 9.
  for (const Colour& c : {Colour{RGB(255, 255, 255), 15}, Colour{RGB(0, 0, 0), 0}, Colour{RGB(0, 0, 128), 4},
                          Colour{RGB(192, 192, 192), 7}, Colour{RGB(128, 128, 128), 8}, Colour{RGB(0, 128, 128), 6},
                          Colour{RGB(250, 10, 5), 9}})
    EXPECT_EQ(c.index, detail::PaletteIndex(c.colour)) << std::hex << c.colour;
  // In Windows-1252 the euro sign is 0x80, a value Unicode gives to a control character, so a
  // plain widening of the byte would be wrong. The é has the same value in both.
  EXPECT_EQ(U'€', detail::AnsiToUnicode(0x80));
  EXPECT_EQ(U'é', detail::AnsiToUnicode(0xE9));
  EXPECT_EQ(0x80, detail::UnicodeToAnsi(U'€'));
  EXPECT_EQ(0xE9, detail::UnicodeToAnsi(U'é'));
  // A frame character has no place in the code page, which is reported as -1 and not as a
  // substitute character.
  EXPECT_EQ(-1, detail::UnicodeToAnsi(U'─'));
  EXPECT_EQ('A', VkKeyScan('a'));
  // The low byte is the virtual key and bit 0x100 says that Shift is needed; the question mark is
  // the shifted key 0xBF.
  EXPECT_EQ(0x100 | 'A', VkKeyScan('A'));
  EXPECT_EQ(0x100 | 0xBF, VkKeyScan('?'));
  EXPECT_EQ(' ', VkKeyScan(' '));
  // No key gives this character, so the answer is -1 seen as 16 bits.
  EXPECT_EQ(0xFFFF, VkKeyScan('\xE9'));
}

}  // namespace
}  // namespace ql::winsys
