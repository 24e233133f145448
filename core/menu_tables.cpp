/*
 * Walks a number table once and builds the menus with a stack of open pop-ups. A pop-up marker
 * pushes a level; an end marker pads the top level's items, works out its title and hangs it into
 * the level below, or into the bar when none is left. Padding has to wait for the end marker,
 * because the widest item is known only then. The device context and the list of taken hot letters
 * belong to the Builder and last for one menu bar.
 */
#include "core/menu_tables.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/char_case.h"
#include "core/string_files.h"
#include "platform/winsys/gdi.h"
#include "platform/winsys/menu.h"
#include "platform/winsys/winuser.h"

namespace ql::core {
namespace {

using namespace winsys;

constexpr int kTitleStrings = 16;
constexpr int kShortcutGap = 8;

// The items and the widest extent are gathered while commands are appended and used when the
// pop-up closes; number is the next hot character to give out.
struct OpenPopup {
  HMENU menu = 0;
  int offset = 0;
  char number = '1';
  int widest = 0;
  std::vector<std::pair<int, std::string>> items;  // menu id and text
};

char HotLetter(const std::string& text) {
  const std::size_t amp = text.find('&');
  return amp != std::string::npos && amp + 1 < text.size() ? UpperChar(text[amp + 1]) : 0;
}

// Without a bar find answers npos, which substr takes as the whole text.
std::string CutAtBar(const std::string& text) { return text.substr(0, text.find('|')); }

class Builder {
 public:
  // The callback is held by reference and must outlive the builder. The hot letters of all 16
  // title strings are collected up front, so that an early title does not take a letter that a
  // later one brings along.
  Builder(const std::function<std::string(int)>& shortcutText, HWND window)
      : shortcutText_(shortcutText), window_(window), dc_(GetDC(window)) {
    for (int i = 0; i < kTitleStrings; ++i) hot_[static_cast<std::size_t>(i)] = HotLetter(StringText(kMenuTextIdBase + i));
  }
  // The context goes back with the same window it was taken for; copying is deleted so that it is
  // released once.
  ~Builder() { ReleaseDC(window_, dc_); }
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  BuiltMenu Build(std::span<const int> table) {
    BuiltMenu built;
    built.bar = CreateMenu();
    UINT barPosition = 0;
    std::vector<OpenPopup> open;
    for (std::size_t i = 0; i < table.size(); ++i) {
      const int entry = table[i];
      if (entry == kMenuPopup && i + 1 < table.size()) {
        OpenPopup popup;
        popup.menu = CreatePopupMenu();
        // Takes the number after the marker too, or the title offset would be read as a command.
        popup.offset = table[++i];
        built.popups.push_back(popup.menu);
        open.push_back(std::move(popup));
      } else if (entry == kMenuEndPopup) {
        if (open.empty()) break;
        OpenPopup popup = std::move(open.back());
        open.pop_back();
        PadShortcuts(popup);
        const std::string title = TitleOf(popup.offset);
        // A nested pop-up becomes an item of its parent, but does not enter the parent's item list
        // or widest extent.
        if (open.empty()) InsertMenu(built.bar, barPosition++, MF_BYPOSITION | MF_POPUP, popup.menu, title);
        else AppendMenu(open.back().menu, MF_POPUP, popup.menu, title);
      } else if (!open.empty()) {
        if (entry == kMenuSeparator) AppendMenu(open.back().menu, MF_SEPARATOR, 0, "");
        else AppendCommand(open.back(), entry);
      }
    }
    return built;
  }

 private:
  int Extent(const std::string& text) {
    SIZE size;
    GetTextExtentPoint(dc_, text, -1, &size);
    return size.cx;
  }

  void AppendCommand(OpenPopup& popup, int command) {
    std::string text = StringText(kMenuTextIdBase + command);
    if (text.find('&') == std::string::npos) text = std::string("&") + popup.number + " " + text;
    // The count also moves on for an item with its own '&': if the second item has one, the third
    // still gets 3.
    popup.number = popup.number == '9' ? 'A' : static_cast<char>(popup.number + 1);
    text = CutAtBar(text);
    const int id = kMenuItemIdBase + command;
    AppendMenu(popup.menu, MF_STRING, static_cast<UINT>(id), text);
    popup.widest = std::max(popup.widest, Extent(text));
    popup.items.emplace_back(id, text);
  }

  void PadShortcuts(const OpenPopup& popup) {
    const int blank = Extent(" ");
    for (const auto& [id, text] : popup.items) {
      const std::string shortcut = shortcutText_ ? shortcutText_(id) : "";
      if (shortcut.empty()) continue;
      // With a widest item of 100, a blank of 4 and a text of 90, the gap to 108 is 18; blanks are
      // added at gaps of 18, 14, 10, 6 and 2, and the text ends at 110.
      std::string padded = text;
      while (popup.widest + kShortcutGap - Extent(padded) >= (blank + 1) / 2) padded += ' ';
      ModifyMenu(popup.menu, static_cast<UINT>(id), MF_BYCOMMAND | MF_STRING, static_cast<UINT>(id), padded + shortcut);
    }
  }

  std::string TitleOf(int offset) {
    std::string title = StringText(kMenuTextIdBase + offset);
    if (title.find('&') == std::string::npos) {
      for (std::size_t i = 0; i < title.size(); ++i) {
        const char upper = UpperChar(title[i]);
        // Upper and lower case differ only for letters, so blanks and punctuation are passed over;
        // digits are let in as well.
        const bool letter = std::isdigit(static_cast<unsigned char>(upper)) || upper != LowerChar(upper);
        if (!letter) continue;
        if (std::find(hot_.begin(), hot_.end(), upper) != hot_.end()) continue;
        title.insert(i, 1, '&');
        if (offset >= 0 && offset < kTitleStrings) hot_[static_cast<std::size_t>(offset)] = upper;
        break;
      }
    }
    return CutAtBar(title);
  }

  const std::function<std::string(int)>& shortcutText_;
  HWND window_;
  HDC dc_;
  std::array<char, kTitleStrings> hot_{};
};

}  // namespace

BuiltMenu BuildMenuFromTable(std::span<const int> table, const std::function<std::string(int)>& shortcutText, HWND window) {
  Builder builder(shortcutText, window);
  return builder.Build(table);
}

}  // namespace ql::core
