// Registration of the built-in control classes and what they share.
#include <cstring>

#include "platform/dosfs/dosfs.h"
#include "platform/winsys/ansi_text.h"
#include "platform/winsys/controls_internal.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys::detail {

namespace {

// Enters the built-in control classes into the shared class table and supplies helpers for the
// controls: an item list, the colour query to the parent, text copying and a simulated click.
// Class names are keyed in upper case, so registration does not depend on letter case. The item
// list adds entries through Insert, which keeps the current selection on the same entry.
void RegisterBuiltIn(const char* name, WNDPROC proc, HBRUSH background, UINT style = 0) {
  ClassRecord rec;
  rec.wc.style = style | CS_GLOBALCLASS;
  rec.wc.lpfnWndProc = std::move(proc);
  rec.wc.lpszClassName = name;
  rec.wc.hbrBackground = background;
  rec.builtIn = true;
  Sys().classes[AnsiUpper(name)] = rec;
}

}  // namespace

void RegisterControlClasses() {
  // A system colour index plus one stands for its brush; the added one keeps colour 0 apart from a
  // null brush.
  const HBRUSH window = static_cast<HBRUSH>(COLOR_WINDOW + 1);
  const HBRUSH face = static_cast<HBRUSH>(COLOR_BTNFACE + 1);
  RegisterBuiltIn("Static", StaticProc, window);
  RegisterBuiltIn("Button", ButtonProc, face);
  RegisterBuiltIn("Edit", EditProc, window);
  RegisterBuiltIn("ListBox", ListBoxProc, window, CS_DBLCLKS);
  RegisterBuiltIn("ComboBox", ComboBoxProc, window, CS_DBLCLKS);
  RegisterBuiltIn("ScrollBar", ScrollBarProc, face);
  RegisterBuiltIn("borshade", BorShadeProc, face);
  RegisterBuiltIn("borbtn", BorButtonProc, face);
  RegisterDialogClass();
}

// The scan passes equal entries, so a duplicate lands after the older ones: "B" added to "a", "b",
// "c" gets index 2.
int ItemList::Add(const std::string& text) {
  if (!sorted) return Insert(-1, text);
  int at = 0;
  while (at < static_cast<int>(items.size()) && CompareNoCase(items[static_cast<std::size_t>(at)].text, text) <= 0) ++at;
  return Insert(at, text);
}

int ItemList::Insert(int index, const std::string& text) {
  if (index < 0 || index > static_cast<int>(items.size())) index = static_cast<int>(items.size());
  Item item;
  item.text = text;
  items.insert(items.begin() + index, item);
  // With current at 2, an insert at 2 or before moves it to 3. No selection (-1) stays, since
  // index is at least 0 here.
  if (current >= index) ++current;
  return index;
}

int ItemList::Remove(int index) {
  if (!Valid(index)) return -1;
  items.erase(items.begin() + index);
  // Removing the selected entry leaves no selection; removing an earlier one shifts it down.
  if (current == index)
    current = -1;
  else if (current > index)
    --current;
  if (top >= static_cast<int>(items.size())) top = items.empty() ? 0 : static_cast<int>(items.size()) - 1;
  return static_cast<int>(items.size());
}

// The search begins behind after, wraps round and tests after itself last: with four items and
// after 2 it visits 3, 0, 1, 2. A value out of range starts at item 0.
int ItemList::Find(int after, const std::string& text, bool exact) const {
  const int n = static_cast<int>(items.size());
  if (n == 0) return -1;
  int start = (after < -1 || after >= n) ? -1 : after;
  for (int k = 1; k <= n; ++k) {
    int i = (start + k) % n;
    const std::string& t = items[static_cast<std::size_t>(i)].text;
    if (exact ? EqualsNoCase(t, text)
              : (t.size() >= text.size() && CompareNoCase(t.substr(0, text.size()), text) == 0))
      return i;
  }
  return -1;
}

// Answers the index of the last entry added, or -1 if nothing was.
int ItemList::AddDirectory(UINT attributes, const std::string& pattern) {
  // DDL_* of LB_DIR: 0x10 directories, 0x4000 drives, 0x8000 only what the other bits name.
  const bool exclusive = attributes & 0x8000;
  int last = -1;
  dosfs::FindData data;
  if (!exclusive) {
    if (dosfs::FindFirst(pattern, static_cast<std::uint8_t>(attributes & 0x07), data)) {
      do {
        if (!(data.attributes & 0x10)) last = Add(AnsiLower(data.name));
      } while (dosfs::FindNext(data));
    }
  }
  if (attributes & 0x10) {
    // Directories ignore the file part of the pattern: "C:\DATA\*.TXT" is searched as
    // "C:\DATA\*.*".
    std::string dirPattern = pattern;
    std::size_t slash = dirPattern.find_last_of("\\/:");
    dirPattern = (slash == std::string::npos ? "" : dirPattern.substr(0, slash + 1)) + "*.*";
    if (dosfs::FindFirst(dirPattern, 0x10, data)) {
      do {
        if (data.attributes & 0x10) last = Add("[" + AnsiLower(data.name) + "]");
      } while (dosfs::FindNext(data));
    }
    // A drive root such as "C:\" is three characters long and has no parent to offer.
    if (auto here = dosfs::TrueName(dirPattern.substr(0, dirPattern.size() - 3) + ".");
        here && here->size() > 3)
      last = Add("[..]");
  }
  if (attributes & 0x4000) {
    // Drives go straight to the end through Insert, even in a sorted list.
    for (int d = 1; d <= 26; ++d)
      if (dosfs::IsDriveMapped(d)) last = Insert(-1, std::string("[-") + static_cast<char>('a' + d - 1) + "-]");
  }
  return last;
}

HBRUSH ControlColours(HWND control, HDC hdc, UINT message) {
  Window* w = Find(control);
  if (!w || !(w->style & WS_CHILD)) return 0;
  return static_cast<HBRUSH>(SendMessage(w->parent, message, hdc, static_cast<LPARAM>(control)));
}

LRESULT CopyText(const std::string& text, char* out, std::size_t size) {
  if (!out) return -1;
  std::size_t n = text.size();
  // The size includes the terminator, so 5 keeps four characters of a longer text; -1 means no
  // limit.
  if (size != static_cast<std::size_t>(-1) && size > 0 && n > size - 1) n = size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<LRESULT>(n);
}

void ClickControl(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  LPARAM at = MAKELPARAM(static_cast<WORD>(r.right / 2), static_cast<WORD>(r.bottom / 2));
  SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessage(hwnd, WM_LBUTTONUP, 0, at);
}

}  // namespace ql::winsys::detail
