#include "winclient/menus.h"

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/string_files.h"
#include "platform/winsys/ansi_text.h"
#include "platform/winsys/gdi.h"
#include "platform/winsys/menu.h"
#include "platform/winsys/winuser.h"
#include "winclient/client_state.h"
#include "winclient/commands.h"
#include "winclient/status_line.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

using namespace winsys;

// Menu tables: a command, or kPopup and the pop-up's string offset n (title string 1745 + n),
// kEndPopup (at the outermost level the end of the table), kSeparator.
constexpr int kPopup = -1;
constexpr int kEndPopup = -2;
constexpr int kSeparator = -3;
constexpr int kPopupStrings = 16;
constexpr int kAcceleratorGap = 8;

std::vector<int> CommonPopups() {
  std::vector<int> t = {kPopup, 6, 169, 170, 171, kEndPopup,
                        kPopup, 3, kPopup, 4, 21, 42, 43, 60, kEndPopup, kPopup, 5};
  for (int c = 44; c <= 59; ++c) t.push_back(c);
  for (int c : {kEndPopup, 19, 23, 22, 20, 24, 35, 36, 30, 41, 62, kEndPopup,
                kPopup, 7, 153, 87, 154, kEndPopup,
                kPopup, 2, 89, 97, 95, kEndPopup,
                kPopup, 1, 91, 92, 27, 31, 17, 33, 26, 80, 32, kEndPopup, kPopup, 10})
    t.push_back(c);
  for (int c = 98; c <= 105; ++c) t.push_back(c);
  for (int c : {kEndPopup, kPopup, 8, 166, kSeparator, 168, 173, kSeparator, 165, kEndPopup, kEndPopup}) t.push_back(c);
  return t;
}

const std::vector<int>& ProfileMenuTable() {
  static const std::vector<int> table = [] {
    std::vector<int> t = {kPopup, 9, 145, 146, 148, 147, kSeparator, 86, 156, 85, 84, kSeparator,
                          161, 38, 90, 162, 163, kSeparator, 82, 83, 81, kSeparator,
                          kPopup, 11, 106, 107, 108, kSeparator, 116, kSeparator, 115, kEndPopup,
                          kSeparator, 144, kEndPopup};
    const std::vector<int> rest = CommonPopups();
    t.insert(t.end(), rest.begin(), rest.end());
    return t;
  }();
  return table;
}

const std::vector<int>& OtherMenuTable() {
  static const std::vector<int> table = [] {
    std::vector<int> t = {kPopup, 9, 145, 146, 148, 147, kSeparator, 155, 81, kSeparator, 16, kEndPopup};
    const std::vector<int> rest = CommonPopups();
    t.insert(t.end(), rest.begin(), rest.end());
    return t;
  }();
  return table;
}

// Shortcut texts shown after the items of these menu ids.
const std::map<int, int>& AcceleratorTexts() {
  static const std::map<int, int> texts = {{1156, 2587}, {1086, 2588}, {1161, 2589}, {1038, 2590},
                                           {1153, 2591}, {1154, 2592}, {1169, 2593}, {1170, 2594},
                                           {1171, 2595}, {1085, 2596}, {1145, 2597}, {1087, 2581}};
  return texts;
}

struct Entry {
  enum class Kind { Item, Separator, Popup } kind = Kind::Item;
  UINT id = 0;
  std::string text;
  HMENU popup = 0;
};

struct OpenPopup {
  int stringOffset = 0;
  char number = '1';
  int widest = 0;
  std::vector<Entry> entries;
};

int SystemFontExtent(const std::string& text) {
  HDC dc = GetDC(0);
  SIZE size;
  GetTextExtentPoint(dc, text, static_cast<int>(text.size()), &size);
  ReleaseDC(0, dc);
  return size.cx;
}

std::string CutAtBar(const std::string& text) { return text.substr(0, text.find('|')); }

std::string WithoutAmpersand(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&') continue;
    out += text[i];
  }
  return out;
}

char NextNumber(char number) { return number == '9' ? 'A' : static_cast<char>(number + 1); }

std::string ItemText(int command, OpenPopup& popup) {
  std::string text = core::StringText(kMenuTextBase + command);
  if (text.find('&') == std::string::npos) {
    text = std::string("&") + popup.number + " " + text;
    popup.number = NextNumber(popup.number);
  }
  return CutAtBar(text);
}

// A title without '&' takes the first of its letters that no pop-up title uses yet.
std::string TitleText(int offset, std::array<char, kPopupStrings>& hot) {
  std::string title = core::StringText(kMenuTextBase + offset);
  if (title.find('&') == std::string::npos) {
    for (std::size_t i = 0; i < title.size(); ++i) {
      const char c = AnsiUpperChar(title[i]);
      if (!std::isalnum(static_cast<unsigned char>(c))) continue;
      bool taken = false;
      for (char h : hot) taken = taken || (h != 0 && h == c);
      if (taken) continue;
      title.insert(i, 1, '&');
      if (offset >= 0 && offset < kPopupStrings) hot[static_cast<std::size_t>(offset)] = c;
      break;
    }
  }
  return CutAtBar(title);
}

void PadAccelerators(OpenPopup& popup) {
  const int blank = SystemFontExtent(" ");
  for (Entry& e : popup.entries) {
    if (e.kind != Entry::Kind::Item) continue;
    const auto accel = AcceleratorTexts().find(static_cast<int>(e.id));
    if (accel == AcceleratorTexts().end()) continue;
    while (popup.widest + kAcceleratorGap - SystemFontExtent(WithoutAmpersand(e.text)) >= (blank + 1) / 2) e.text += ' ';
    e.text += core::StringText(accel->second);
  }
}

HMENU MakePopup(const OpenPopup& popup) {
  HMENU menu = CreatePopupMenu();
  for (const Entry& e : popup.entries) {
    switch (e.kind) {
      case Entry::Kind::Item: AppendMenu(menu, MF_STRING, e.id, e.text); break;
      case Entry::Kind::Separator: AppendMenu(menu, MF_SEPARATOR, 0, ""); break;
      case Entry::Kind::Popup: AppendMenu(menu, MF_POPUP, e.popup, e.text); break;
    }
  }
  return menu;
}

}  // namespace

char HotLetterOf(const char* text) {
  if (text == nullptr || text[0] == '\0') return 0;
  const char* amp = std::strchr(text, '&');
  if (amp != nullptr && amp[1] != '\0') return AnsiUpperChar(amp[1]);
  return AnsiUpperChar(text[0]);
}

void DestroyMenus() {
  WindowLayer& layer = Layer();
  for (HMENU m : layer.popups) DestroyMenu(m);
  layer.popups.clear();
  if (layer.menuBar != 0) {
    if (layer.frame != 0 && GetMenu(layer.frame) == layer.menuBar) SetMenu(layer.frame, 0);
    DestroyMenu(layer.menuBar);
    layer.menuBar = 0;
  }
}

HMENU BuildMenuBar(HWND) {
  DestroyMenus();
  const int state = ProgramState();
  if (state == 17 || state == 27) return 0;
  const std::vector<int>& table = state == 16 ? ProfileMenuTable() : OtherMenuTable();
  std::array<char, kPopupStrings> hot{};
  for (int i = 0; i < kPopupStrings; ++i) {
    const std::string title = core::StringText(kMenuTextBase + i);
    if (title.find('&') != std::string::npos) hot[static_cast<std::size_t>(i)] = HotLetterOf(title.c_str());
  }
  WindowLayer& layer = Layer();
  HMENU bar = CreateMenu();
  std::vector<OpenPopup> open;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const int t = table[i];
    if (t == kPopup) {
      OpenPopup popup;
      popup.stringOffset = table[++i];
      open.push_back(popup);
    } else if (t == kEndPopup) {
      if (open.empty()) break;
      OpenPopup done = std::move(open.back());
      open.pop_back();
      PadAccelerators(done);
      Entry e;
      e.kind = Entry::Kind::Popup;
      e.popup = MakePopup(done);
      e.text = TitleText(done.stringOffset, hot);
      layer.popups.push_back(e.popup);
      if (!open.empty()) open.back().entries.push_back(e);
      else AppendMenu(bar, MF_POPUP, e.popup, e.text);
    } else if (!open.empty()) {
      OpenPopup& popup = open.back();
      Entry e;
      if (t == kSeparator) {
        e.kind = Entry::Kind::Separator;
      } else {
        e.id = static_cast<UINT>(kMenuIdBase + t);
        e.text = ItemText(t, popup);
        popup.widest = std::max(popup.widest, SystemFontExtent(WithoutAmpersand(e.text)));
      }
      popup.entries.push_back(e);
    }
  }
  layer.menuBar = bar;
  return bar;
}

void EnableMenuPopup(HMENU menu, UINT) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      EnableMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | MF_ENABLED);
      EnableMenuPopup(sub, 0);
      continue;
    }
    const UINT id = GetMenuItemID(menu, i);
    if (id < 1000 || id > 1255) continue;
    const bool allowed = IsCommandAllowed(static_cast<int>(id) - kMenuIdBase);
    EnableMenuItem(menu, id, MF_BYCOMMAND | (allowed ? MF_ENABLED : MF_GRAYED));
  }
}

void ShowMenuSelection(HMENU menu, UINT item, UINT flags) {
  if (flags != 0xFFFF && (flags & MF_POPUP)) {
    const std::string title = WithoutAmpersand(GetMenuString(menu, item, MF_BYPOSITION));
    for (int n = 0; n < kPopupStrings; ++n) {
      const std::string candidate = WithoutAmpersand(core::StringText(kMenuTextBase + n));
      if (!title.empty() && candidate.size() >= title.size() && EqualsNoCase(candidate.substr(0, title.size()), title)) {
        SetStatusHelp(core::StringText(kCommandHelpTextBase + n).c_str());
        return;
      }
    }
  } else if (flags != 0xFFFF && item >= 1000 && item <= 1255) {
    SetStatusHelp(core::StringText(static_cast<int>(item) + 45).c_str());
    return;
  }
  SetStatusHelp("");
}

}  // namespace ql::winclient
