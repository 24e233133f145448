// One button of the bar: its frame, bitmap and label, the click that sends its command, and
// dragging it to another place in customisation.
#include <string>

#include "core/string_files.h"
#include "platform/winsys/winsys.h"
#include "previewer/button_bar.h"
#include "previewer/button_bar_state.h"

namespace ql::previewer {

using namespace winsys;

namespace {

// Fill picks a stock brush by exact value, so these greys must stay equal to the colours of
// LTGRAY_BRUSH and GRAY_BRUSH.
constexpr COLORREF kLightGrey = RGB(192, 192, 192);
constexpr COLORREF kDarkGrey = RGB(128, 128, 128);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr std::size_t kMaxLabel = 40;
constexpr int kLabelTop = 21;
constexpr int kBitmapX = 13;
constexpr int kBitmapY = 3;
constexpr int kSmallScreenWidth = 800;
constexpr int kBigFontPixels = 19;

// Rectangles in one of the frame colours.
void Fill(HDC hdc, const RECT& r, COLORREF colour) {
  switch (colour) {
    case RGB(255, 255, 255): FillRect(hdc, &r, GetStockObject(WHITE_BRUSH)); return;
    case kLightGrey: FillRect(hdc, &r, GetStockObject(LTGRAY_BRUSH)); return;
    case kDarkGrey: FillRect(hdc, &r, GetStockObject(GRAY_BRUSH)); return;
    case RGB(0, 0, 0): FillRect(hdc, &r, GetStockObject(BLACK_BRUSH)); return;
    default: {
      // The stock brushes above are shared and aren't deleted; a brush made here belongs to this
      // call and goes before it returns. kBlue takes this path.
      HBRUSH brush = CreateSolidBrush(colour);
      FillRect(hdc, &r, brush);
      DeleteObject(brush);
    }
  }
}

// A line along one side, one pixel wide.
void Strip(HDC hdc, int left, int top, int right, int bottom, COLORREF colour) {
  Fill(hdc, RECT{left, top, right, bottom}, colour);
}

int PointsToPixels(HDC hdc, int points) { return MulDiv(points, GetDeviceCaps(hdc, LOGPIXELSY), 72); }

// The label font: 6 points of the screen face (style 0) or 5 points of "Small Fonts"
// (style 2), 7 points on a screen of at most 800 pixels or when the font is under 19 pixels.
HFONT LabelFont(HDC hdc, int style) {
  const int points = style == 0 ? 6 : 5;
  const std::string face = style == 0 ? "System" : "Small Fonts";
  // A negative height asks for the height of the characters without internal leading. At 96 dots
  // per inch 6 points give 6 * 96 / 72 = 8, so -8 is passed.
  HFONT font = CreateFont(-PointsToPixels(hdc, points), 0, 400, face);
  TEXTMETRIC tm;
  HGDIOBJ old = SelectObject(hdc, font);
  GetTextMetrics(hdc, &tm);
  SelectObject(hdc, old);
  if (GetSystemMetrics(SM_CXSCREEN) <= kSmallScreenWidth || tm.tmHeight < kBigFontPixels) {
    DeleteObject(font);
    font = CreateFont(-PointsToPixels(hdc, 7), 0, 400, face);
  }
  if (!font) font = GetStockObject(ANSI_VAR_FONT);
  return font;
}

void PaintButton(HWND hwnd, const BarButtonEntry& e) {
  bar::BarState& s = bar::State();
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  const bool pressed = e.state == kButtonPressed;
  // The low 16 bits of the window style hold the frame flags given at creation. Both bevel flags
  // are cleared and one is put back according to the state, so the outline and the other bits
  // survive.
  const unsigned frame = (static_cast<unsigned>(GetWindowLong(hwnd, GWL_STYLE)) & 0xFFFF & ~(kFramePressed | kFrameRaised)) |
                         (pressed ? kFramePressed : kFrameRaised);
  DrawBarFrame(hdc, r, frame);
  const int shift = pressed ? 1 : 0;
  if (s.style == 1 || s.style == 2) {
    // Disabled bitmaps are numbered 1000 higher: command 16 has menu id 1016 and uses bitmap 1016,
    // or 2016 when disabled.
    const int number = e.state == kButtonDisabled ? e.menuId + 1000 : e.menuId;
    if (HBITMAP bitmap = LoadBitmap(GetProgramInstance(), number))
      DrawBitmap(hdc, bitmap, kBitmapX + shift, kBitmapY + shift);
  }
  if (s.style == 0 || s.style == 2) {
    // The text is cut to 40 characters before the part up to '|' is removed, so a long first part
    // shortens the label. Menu id 1016 reads string 1761.
    const std::string label = ButtonLabelText(core::StringText(e.menuId + 745).substr(0, kMaxLabel));
    // One font serves the buttons until DestroyButtonBar deletes it. It is made for the current
    // style, so a change of style needs the bar rebuilt.
    if (!s.labelFont) s.labelFont = LabelFont(hdc, s.style);
    HGDIOBJ old = SelectObject(hdc, s.labelFont);
    SetTextColor(hdc, e.state != kButtonDisabled || bar::Customising() ? RGB(0, 0, 0) : kDarkGrey);
    SetBkColor(hdc, kLightGrey);
    RECT text{r.left + shift, (s.style == 0 ? r.top : kLabelTop) + shift, r.right + shift, r.bottom + shift};
    DrawText(hdc, label, -1, &text, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | (s.style == 0 ? DT_VCENTER : 0));
    SelectObject(hdc, old);
  }
  EndPaint(hwnd, &ps);
}

void SetButtonState(HWND hwnd, BarButtonEntry& e, int state) {
  if (e.state == state) return;
  e.state = state;
  InvalidateRect(hwnd, nullptr, 1);
}

// With the mouse captured the point can lie left of or above the button, so negative values do
// occur. The right and bottom edges count as outside.
bool Inside(HWND hwnd, LPARAM lParam) {
  RECT r;
  GetClientRect(hwnd, &r);
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  return x >= 0 && y >= 0 && x < r.right && y < r.bottom;
}

// Customisation: a button dropped off the bar goes, one dropped on itself stays, else it
// moves by whole button widths counted from its own left edge.
void DropButton(HWND hwnd, LPARAM lParam) {
  bar::BarState& s = bar::State();
  const int position = s.dragFrom;
  s.dragFrom = -1;
  ReleaseCapture();
  SetCursor(LoadCursor(0, IDC_ARROW));
  if (position < 0) return;
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  if (y < 0 || y > s.buttonHeight) {
    RemoveBarButton(position);
    return;
  }
  if (x >= 0 && x < kBarButtonWidth) return;
  // The button lands in front of the one it was dropped on, counted in the list without itself.
  // From position 2, a drop two widths to the right gives 2 + 2 - 1 = 3, and one just left of its
  // own edge gives 2 - 0 - 1 = 1.
  const int target = x >= 0 ? x / kBarButtonWidth + position - 1 : position - (-x) / kBarButtonWidth - 1;
  RECT bar;
  GetClientRect(s.window, &bar);
  if (target < 0 || target > bar.right / kBarButtonWidth) {
    MessageBeep(0);
    return;
  }
  // RemoveBarButton erases this entry and destroys the dragged window, so the menu id is read
  // first and hwnd is no longer a window afterwards.
  const int menuId = s.entries[static_cast<std::size_t>(position)].menuId;
  RemoveBarButton(position);
  AddBarButton(target, menuId);
  (void)hwnd;
}

}  // namespace

// Keeps the text after the first '|', or the whole text without one, then drops each single '&'
// and turns "&&" into '&': "File|&Save" becomes "Save". A lone '&' at the end goes too.
std::string ButtonLabelText(const std::string& menuString) {
  const std::size_t bar = menuString.find('|');
  const std::string text = bar == std::string::npos ? menuString : menuString.substr(bar + 1);
  std::string label;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      label += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '&') {
      label += '&';
      ++i;
    }
  }
  return label;
}

void DrawBarFrame(HDC hdc, const RECT& rect, unsigned flags) {
  FrameRect(hdc, &rect, GetStockObject(flags & kFrameOutline ? BLACK_BRUSH : LTGRAY_BRUSH));
  RECT in = rect;
  if (flags & kFrameOutline) in = RECT{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  const HBRUSH shared = bar::State().host.sharedBrush;
  // Blue wins over the shared brush, and the shared-brush flag without a brush falls through to
  // light grey.
  if (flags & kFrameBlue)
    Fill(hdc, in, kBlue);
  else if ((flags & kFrameSharedBrush) && shared)
    FillRect(hdc, &in, shared);
  else
    Fill(hdc, in, kLightGrey);
  const int bevel = flags & kFrameDoubleBevel ? 2 : 1;
  // Pressed is tested before raised and ends the drawing with one dark line at the top and left,
  // whatever the double-bevel flag says.
  if (flags & kFramePressed) {
    Strip(hdc, in.left, in.top, in.right, in.top + 1, kDarkGrey);
    Strip(hdc, in.left, in.top, in.left + 1, in.bottom, kDarkGrey);
    return;
  }
  const bool raised = flags & kFrameRaised;
  const COLORREF topLeft = raised ? RGB(255, 255, 255) : kDarkGrey;
  const COLORREF bottomRight = raised ? kDarkGrey : RGB(255, 255, 255);
  for (int i = 0; i < bevel; ++i) {
    Strip(hdc, in.left + i, in.top + i, in.right - i, in.top + i + 1, topLeft);
    Strip(hdc, in.left + i, in.top + i, in.left + i + 1, in.bottom - i, topLeft);
    Strip(hdc, in.left + i, in.bottom - i - 1, in.right - i, in.bottom - i, bottomRight);
    Strip(hdc, in.right - i - 1, in.top + i, in.right - i, in.bottom - i, bottomRight);
  }
}

LRESULT BTNBARBUTTONPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Windows sends messages to a button while CreateWindow is still running, before AddBarButton
  // has stored the handle, and during DestroyWindow, after RemoveBarButton has erased the entry.
  // Those go to the default procedure.
  BarButtonEntry* e = bar::EntryOf(hwnd);
  if (!e) return DefWindowProc(hwnd, msg, wParam, lParam);
  bar::BarState& s = bar::State();
  switch (msg) {
    case WM_PAINT:
      PaintButton(hwnd, *e);
      return 0;
    case WM_LBUTTONDOWN:
      if (bar::Customising()) {
        s.dragFrom = bar::PositionOf(hwnd);
        SetCapture(hwnd);
        SetCursor(LoadCursor(GetProgramInstance(), "QLHandCursor"));
      } else if (e->state != kButtonDisabled) {
        SetButtonState(hwnd, *e, kButtonPressed);
        SetCapture(hwnd);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (GetCapture() == hwnd && !bar::Customising() && e->state != kButtonDisabled)
        SetButtonState(hwnd, *e, Inside(hwnd, lParam) ? kButtonPressed : kButtonUp);
      return 0;
    case WM_LBUTTONUP: {
      if (bar::Customising()) {
        // After the drop e may point to an erased entry, so the case returns without touching it.
        if (GetCapture() == hwnd) DropButton(hwnd, lParam);
        return 0;
      }
      if (GetCapture() != hwnd || e->state == kButtonDisabled) return 0;
      ReleaseCapture();
      SetButtonState(hwnd, *e, kButtonUp);
      if (!Inside(hwnd, lParam)) return 0;
      // Shows the button up before the command runs, since SendMessage waits for it to finish. The
      // command may lead to a rebuilt bar, so e and hwnd aren't used after it.
      UpdateWindow(hwnd);
      const int menuId = e->menuId;
      SendMessage(s.window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(menuId), 0), static_cast<LPARAM>(hwnd));
      return 0;
    }
    case kBarGetState:
      return e->state;
    case kBarSetState:
      SetButtonState(hwnd, *e, static_cast<int>(wParam));
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace ql::previewer
