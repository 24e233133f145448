// The menu table: kOpenPopup is followed by the popup's string number counted from 1745;
// kClosePopup ends a popup, and at the outermost level the table; kSeparator is a separator
// line; any other value is a command.
//
//   string 1754: 86 hand back, 96 print, 112 print set-up, 144 exit
//   string 1751: 170 copy, 187 select all
//   string 1752: 153 find, 186 find next
//   string 1753: 166 help index, 173 help on help, 165 about
#include "previewer/preview_menu.h"

#include <string>
#include <vector>

#include "core/char_case.h"
#include "core/string_files.h"
#include "platform/winsys/winsys.h"

namespace ql::previewer {

using namespace winsys;

namespace {

constexpr int kOpenPopup = -1;
constexpr int kClosePopup = -2;
constexpr int kSeparator = -3;

constexpr int kMenuTable[] = {
    kOpenPopup, 9, 86, kSeparator, 96, 112, kSeparator, 144, kClosePopup,
    kOpenPopup, 6, 170, 187, kClosePopup,
    kOpenPopup, 7, 153, 186, kClosePopup,
    kOpenPopup, 8, 166, 173, kSeparator, 165, kClosePopup,
    kClosePopup,
};

// The popup titles whose hot letters new titles avoid: strings 1745 to 1760.
constexpr int kTitleStrings = 16;

struct AcceleratorText {
  int menuId;
  const char* text;
};
constexpr AcceleratorText kAcceleratorTexts[] = {
    {1086, "Ctrl+O"}, {1153, "Ctrl+S"}, {1186, "Ctrl+N"}, {1170, "Ctrl+Ins"}};

// The extent by which an item with an accelerator text is wider than the widest item.
constexpr int kAcceleratorGap = 8;

struct OpenPopup {
  HMENU menu = 0;
  int stringId = 0;
  char number = '1';
  int widest = 0;
  std::vector<std::pair<int, std::string>> items;  // menu id and text
};

// The upper-cased character after the first '&', or 0.
char HotLetter(const std::string& text) {
  const std::size_t amp = text.find('&');
  return amp != std::string::npos && amp + 1 < text.size() ? core::UpperChar(text[amp + 1]) : 0;
}

std::string CutAtBar(const std::string& text) { return text.substr(0, text.find('|')); }

int Extent(HDC hdc, const std::string& text) {
  SIZE size;
  GetTextExtentPoint(hdc, text, -1, &size);
  return size.cx;
}

const char* AcceleratorTextOf(int menuId) {
  for (const AcceleratorText& a : kAcceleratorTexts)
    if (a.menuId == menuId) return a.text;
  return nullptr;
}

// The title gets a hot letter of its own when its string has none.
std::string TitleOf(int stringId, char (&hot)[kTitleStrings]) {
  std::string title = core::StringText(stringId);
  if (title.find('&') == std::string::npos) {
    for (std::size_t i = 0; i < title.size(); ++i) {
      const char upper = core::UpperChar(title[i]);
      bool taken = false;
      for (char h : hot) taken = taken || (h != 0 && h == upper);
      if (taken) continue;
      title.insert(i, 1, '&');
      const int own = stringId - kMenuTextBase;
      if (own >= 0 && own < kTitleStrings) hot[own] = upper;
      break;
    }
  }
  return CutAtBar(title);
}

void AppendCommand(HDC hdc, OpenPopup& popup, int command) {
  std::string text = core::StringText(kMenuTextBase + command);
  if (text.find('&') == std::string::npos) text = std::string("&") + popup.number + " " + text;
  popup.number = popup.number == '9' ? 'A' : static_cast<char>(popup.number + 1);
  text = CutAtBar(text);
  const int id = kMenuIdBase + command;
  AppendMenu(popup.menu, MF_STRING, static_cast<UINT>(id), text);
  popup.widest = std::max(popup.widest, Extent(hdc, text));
  popup.items.emplace_back(id, text);
}

void PadAcceleratorItems(HDC hdc, const OpenPopup& popup) {
  for (const auto& [id, text] : popup.items) {
    const char* accelerator = AcceleratorTextOf(id);
    if (!accelerator) continue;
    std::string padded = text;
    while (Extent(hdc, padded) < popup.widest + kAcceleratorGap) padded += ' ';
    ModifyMenu(popup.menu, static_cast<UINT>(id), MF_BYCOMMAND | MF_STRING, static_cast<UINT>(id),
               padded + accelerator);
  }
}

}  // namespace

HMENU BuildPreviewMenu(HWND window) {
  char hot[kTitleStrings];
  for (int i = 0; i < kTitleStrings; ++i) hot[i] = HotLetter(core::StringText(kMenuTextBase + i));

  HDC hdc = GetDC(window);
  const HMENU bar = CreateMenu();
  UINT barPosition = 0;
  std::vector<OpenPopup> open;
  constexpr std::size_t kEntries = sizeof kMenuTable / sizeof kMenuTable[0];
  for (std::size_t i = 0; i < kEntries; ++i) {
    const int entry = kMenuTable[i];
    if (entry == kOpenPopup && i + 1 < kEntries) {
      OpenPopup popup;
      popup.menu = CreatePopupMenu();
      popup.stringId = kMenuTextBase + kMenuTable[++i];
      open.push_back(std::move(popup));
    } else if (entry == kClosePopup) {
      if (open.empty()) break;
      OpenPopup popup = std::move(open.back());
      open.pop_back();
      PadAcceleratorItems(hdc, popup);
      const std::string title = TitleOf(popup.stringId, hot);
      if (open.empty())
        InsertMenu(bar, barPosition++, MF_BYPOSITION | MF_POPUP, popup.menu, title);
      else
        AppendMenu(open.back().menu, MF_POPUP, popup.menu, title);
    } else if (!open.empty()) {
      if (entry == kSeparator)
        AppendMenu(open.back().menu, MF_SEPARATOR, 0, "");
      else
        AppendCommand(hdc, open.back(), entry);
    }
  }
  ReleaseDC(window, hdc);
  return bar;
}

}  // namespace ql::previewer
