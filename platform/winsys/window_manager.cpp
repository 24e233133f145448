// Classes, windows, geometry, relations, show, enable, focus and activation.
#include <cstring>

#include "platform/winsys/ansi_text.h"
#include "platform/winsys/internal.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/terminal_display.h"
#include "platform/winsys/ui_script.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys {

using detail::Find;
using detail::Sys;
using detail::Window;

namespace detail {

// The state lives in one function-local static built on first use, so it is ready even for calls
// made during static initialisation. ResetWindowSystem empties it in place, so references to it
// stay valid.
System& Sys() {
  static System system;
  return system;
}

// The map owns each Window, so the pointer returned here dies with DestroyWindow. Any message
// handler may destroy a window, which is why callers look the handle up again after SendMessage
// instead of reusing an old pointer.
Window* Find(HWND hwnd) {
  if (hwnd == 0) return nullptr;
  auto& windows = Sys().windows;
  auto it = windows.find(hwnd);
  return it == windows.end() ? nullptr : it->second.get();
}

void EnsureBuiltIns() {
  System& s = Sys();
  if (s.builtInsRegistered) return;
  // The flag is set before the classes are registered because RegisterClass calls EnsureBuiltIns
  // itself. A nested call then returns at once instead of recursing.
  s.builtInsRegistered = true;
  RegisterControlClasses();
}

// Writes left, top, width and height, not the four edges: a rectangle with edges 10, 20, 110, 70
// gives "10,20,100,50".
std::string Rect4(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top);
}

static std::string ShownText(const Window& w) {
  // The class is checked as well as the bit, since the low style bits mean different things for
  // different window classes.
  if (EqualsNoCase(w.className, "edit") && (w.style & ES_PASSWORD))
    return std::string(w.text.size(), '*');  // a password never reaches the transcript
  return w.text;
}

void TranscriptWindowText(const Window& w) {
  WriteTranscript("text " + std::to_string(w.handle) + " " + QuoteUiText(ShownText(w)));
}

static bool IsDialogWindow(const Window& w) { return w.className == "#32770"; }

RECT NonClientInsets(const Window& w) {
  RECT in;
  int frame = 0;
  // The first matching frame wins, so edges are never added together. WS_CAPTION is made of
  // WS_BORDER and WS_DLGFRAME, so a plain captioned window fails the WS_DLGFRAME-without-WS_BORDER
  // test and gets the thin border.
  if (w.style & WS_THICKFRAME)
    frame = GetSystemMetrics(SM_CXFRAME);
  else if ((IsDialogWindow(w) && (w.style & DS_MODALFRAME)) ||
           ((w.style & WS_DLGFRAME) && !(w.style & WS_BORDER)))
    frame = GetSystemMetrics(SM_CXDLGFRAME);
  else if (w.style & WS_BORDER)
    frame = GetSystemMetrics(SM_CXBORDER);
  in.left = in.right = in.top = in.bottom = frame;
  // WS_CAPTION is two bits, so the whole mask is compared; testing for non-zero would give a
  // caption to a window that has just a border.
  if ((w.style & WS_CAPTION) == WS_CAPTION) in.top += GetSystemMetrics(SM_CYCAPTION) - 1;
  // A child has an id where other windows have a menu, so only a non-child window gives up height
  // to a menu bar.
  if (!(w.style & WS_CHILD) && w.menu) in.top += GetSystemMetrics(SM_CYMENU);
  if (w.style & WS_VSCROLL) in.right += GetSystemMetrics(SM_CXVSCROLL);
  if (w.style & WS_HSCROLL) in.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return in;
}

SIZE ClientSize(const Window& w) {
  RECT in = NonClientInsets(w);
  SIZE s;
  s.cx = (w.rect.right - w.rect.left) - in.left - in.right;
  s.cy = (w.rect.bottom - w.rect.top) - in.top - in.bottom;
  // A window smaller than its frame has an empty client area: width 5 with insets of 4 on each
  // side gives -3, stored as 0. ResizeSurface casts the result to an unsigned type, where a
  // negative value would become enormous.
  if (s.cx < 0) s.cx = 0;
  if (s.cy < 0) s.cy = 0;
  return s;
}

// Finds the screen position of the client area's top left corner. A child's rectangle is relative
// to its parent's client area, so each level adds its own offset and inset: a frameless child at
// 10 in a window at 100 with a left inset of 4 starts at 114. The walk ends at the first window
// without WS_CHILD, whose rectangle is already in screen coordinates.
POINT ClientOrigin(HWND hwnd) {
  POINT p;
  Window* w = Find(hwnd);
  while (w) {
    RECT in = NonClientInsets(*w);
    p.x += w->rect.left + in.left;
    p.y += w->rect.top + in.top;
    w = (w->style & WS_CHILD) ? Find(w->parent) : nullptr;
  }
  return p;
}

void ResizeSurface(Window& w) {
  SIZE c = ClientSize(w);
  // Integer division drops a partial cell, so a client area two and a half cells high has two
  // rows.
  std::size_t rows = static_cast<std::size_t>(c.cy / kCellHeight);
  std::size_t cols = static_cast<std::size_t>(c.cx / kCellWidth);
  w.surface.resize(rows);
  // Resizing keeps the characters that still fit and fills new cells with spaces. The style grid
  // below must keep the same shape as the text grid.
  for (std::string& row : w.surface) row.resize(cols, ' ');
  w.cellStyles.resize(rows);
  for (auto& row : w.cellStyles) row.resize(cols);
}

// DeepestChildAt passes over these classes, so a point on a label or a shade goes to a sibling
// under it or to the parent.
bool IsClickThrough(const Window& w) {
  return EqualsNoCase(w.className, "static") || EqualsNoCase(w.className, "borshade");
}

void NotifyParent(HWND child, WORD code) {
  Window* w = Find(child);
  if (!w || !(w->style & WS_CHILD)) return;
  // The id travels in the low word, cut to 16 bits, and the notification code in the high word.
  // The parent runs its handler before this returns and may destroy the child in it.
  SendMessage(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), code),
              static_cast<LPARAM>(child));
}

}  // namespace detail

namespace {

constexpr HINSTANCE kProgramInstance = 0x0400;

// Climbs through WS_CHILD links only, so an owned pop-up counts as its own top-level window. A
// zero or unknown handle gives 0.
HWND TopLevelOf(HWND hwnd) {
  Window* w = Find(hwnd);
  while (w && (w->style & WS_CHILD) && Find(w->parent)) w = Find(w->parent);
  return w ? w->handle : 0;
}

// The root counts as part of its own subtree, and owned windows do not. A hwnd of 0 is in no
// subtree, so callers can pass an unset focus directly.
bool InSubtree(HWND root, HWND hwnd) {
  for (Window* w = Find(hwnd); w; w = (w->style & WS_CHILD) ? Find(w->parent) : nullptr)
    if (w->handle == root) return true;
  return false;
}

void TranscriptFlag(const char* what, HWND hwnd) {
  WriteTranscript(std::string(what) + " " + std::to_string(hwnd));
}

void InvalidateTree(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, 1);
  for (HWND c : ChildWindows(hwnd)) {
    Window* w = Find(c);
    // A hidden child cuts off its whole branch. The window the walk starts from is not tested for
    // visibility.
    if (w && (w->style & WS_VISIBLE)) InvalidateTree(c);
  }
}

void SendSize(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  SIZE c = detail::ClientSize(*w);
  // Minimised is tested first, so it wins if both style bits are set.
  WPARAM kind = (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED
                : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                          : SIZE_RESTORED;
  SendMessage(hwnd, WM_SIZE, kind, MAKELPARAM(static_cast<WORD>(c.cx), static_cast<WORD>(c.cy)));
}

// Moves a window's rectangle and tells it, as MoveWindow does.
void PlaceWindow(HWND hwnd, const RECT& r, bool repaint) {
  Window* w = Find(hwnd);
  if (!w) return;
  RECT old = w->rect;
  bool moved = old.left != r.left || old.top != r.top;
  bool sized = (old.right - old.left) != (r.right - r.left) || (old.bottom - old.top) != (r.bottom - r.top);
  // An unchanged rectangle sends nothing, so a handler that puts its window back where it already
  // is does not set off another round of messages.
  if (!moved && !sized) return;
  // The rectangle and surface change before any message goes out, so the WM_MOVE and WM_SIZE
  // handlers already see the new geometry.
  w->rect = r;
  detail::ResizeSurface(*w);
  WriteTranscript("move " + std::to_string(hwnd) + " " + detail::Rect4(r));
  if (moved) {
    // WM_MOVE reports the client area's origin, not the window's corner. For a child, subtracting
    // the parent's origin makes it relative to the parent's client area.
    POINT o = detail::ClientOrigin(hwnd);
    if (w->style & WS_CHILD) {
      POINT po = detail::ClientOrigin(w->parent);
      o.x -= po.x;
      o.y -= po.y;
    }
    SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(o.x), static_cast<WORD>(o.y)));
  }
  if (sized) SendSize(hwnd);
  // Either message may have destroyed the window, so it is looked up again before repainting.
  if (repaint && Find(hwnd)) InvalidateTree(hwnd);
}

// Checks that width bytes starting at offset fit in the window's extra bytes. The largest size_t
// value marks failure. With 12 extra bytes and a width of 4, offset 8 is accepted and 9 is
// refused.
std::size_t BoundedOffset(const Window& w, int offset, std::size_t width) {
  if (offset < 0) return static_cast<std::size_t>(-1);
  std::size_t at = static_cast<std::size_t>(offset);
  if (at + width > w.extra.size()) return static_cast<std::size_t>(-1);
  return at;
}

}  // namespace

HINSTANCE GetProgramInstance() { return kProgramInstance; }

ATOM RegisterClass(const WNDCLASS& wc) {
  // The built-in classes must claim their names first, so that a program registering one of those
  // names is refused below.
  detail::EnsureBuiltIns();
  auto& classes = Sys().classes;
  const std::string key = AnsiUpper(wc.lpszClassName);
  // Names are compared in upper case, so "Edit" and "EDIT" are the same class. A second
  // registration fails and leaves the first record as it was.
  if (key.empty() || classes.count(key)) return 0;
  detail::ClassRecord rec;
  rec.wc = wc;
  classes[key] = rec;
  return static_cast<ATOM>(0xC000 + classes.size());
}

BOOL UnregisterClass(const std::string& name, HINSTANCE) {
  auto& classes = Sys().classes;
  auto it = classes.find(AnsiUpper(name));
  if (it == classes.end() || it->second.builtIn) return 0;
  // A class stays while any window uses it, since WM_ERASEBKGND looks up the background brush by
  // class name for as long as the window lives.
  for (auto& [h, w] : Sys().windows)
    if (EqualsNoCase(w->className, name)) return 0;
  classes.erase(it);
  return 1;
}

BOOL GetClassInfo(HINSTANCE, const std::string& name, WNDCLASS* out) {
  detail::EnsureBuiltIns();
  auto it = Sys().classes.find(AnsiUpper(name));
  if (it == Sys().classes.end()) return 0;
  // A caller may pass null to ask only whether the class exists.
  if (out) *out = it->second.wc;
  return 1;
}

// Builds the record, enters it in the map, writes the transcript line, then sends WM_CREATE and
// WM_SIZE before showing the window. The result is 0 if the class or parent is unknown, if
// WM_CREATE answers -1, or if a handler destroys the window along the way.
HWND CreateWindow(const std::string& className, const std::string& title, DWORD style, int x, int y,
                  int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                  LPARAM createParam) {
  detail::EnsureBuiltIns();
  detail::System& s = Sys();
  auto cls = s.classes.find(AnsiUpper(className));
  if (cls == s.classes.end()) return 0;
  if (parent == GetDesktopWindow()) parent = 0;  // a pop-up of the desktop has no owner
  if ((style & WS_CHILD) && !Find(parent)) return 0;
  if (parent && !Find(parent)) return 0;
  const WNDCLASS& wc = cls->second.wc;

  auto w = std::make_unique<Window>();
  Window& win = *w;
  win.handle = s.nextWindow++;
  // The window takes the spelling used at registration, not the caller's, so exact comparisons
  // such as the one with "#32770" do not depend on how the caller wrote it.
  win.className = wc.lpszClassName;
  win.proc = wc.lpfnWndProc;
  win.text = title;
  win.style = style;
  win.instance = instance;
  win.extra.assign(static_cast<std::size_t>(wc.cbWndExtra > 0 ? wc.cbWndExtra : 0), 0);
  // Twelve bytes give a dialog room for three 4-byte values, at offsets 0, 4 and 8, whatever its
  // class asked for.
  if (win.className == "#32770" && win.extra.size() < 12) win.extra.resize(12, 0);
  if (style & WS_CHILD) {
    win.parent = parent;
    // The same argument is a control id for a child and a menu handle for any other window.
    win.id = static_cast<UINT>(menuOrId);
  } else {
    // A pop-up is owned by a top-level window even when the caller names a control inside it as
    // the parent.
    win.owner = TopLevelOf(parent);
    win.menu = menuOrId;
  }
  const SIZE screen = ScreenSize();
  if (!(style & WS_CHILD)) {
    // A default x sets y to 0 as well, and a default width also replaces the height. On a screen
    // 640 units wide the default width is 480. Children take their numbers literally.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
      width = screen.cx * 3 / 4;
      height = screen.cy * 3 / 4;
    }
  }
  win.rect = RECT{x, y, x + width, y + height};
  win.font = 0;
  win.vscroll = win.hscroll = detail::ScrollState{0, 100, 0};
  const HWND handle = win.handle;
  const bool visible = (style & WS_VISIBLE) != 0;
  // The window starts hidden whatever the caller asked for, so that ShowWindow later sees a real
  // change and sends WM_SHOWWINDOW. The transcript line and the CREATESTRUCT still carry the
  // requested style.
  win.style &= ~WS_VISIBLE;
  detail::ResizeSurface(win);
  // The window must be in the map before WM_CREATE, because SendMessage finds it by handle. Moving
  // the unique_ptr does not move the Window, so win stays valid for the transcript line below.
  s.windows[handle] = std::move(w);
  if (Window* p = Find(parent); p && (style & WS_CHILD)) p->children.push_back(handle);

  std::string line = "window " + std::to_string(handle) + " class=" + QuoteUiText(wc.lpszClassName);
  if (style & WS_CHILD) line += " parent=" + std::to_string(parent) + " id=" + std::to_string(win.id);
  if (win.owner) line += " owner=" + std::to_string(win.owner);
  char styleText[16];
  std::snprintf(styleText, sizeof styleText, "0x%08X", static_cast<unsigned>(style));
  line += " rect=" + detail::Rect4(win.rect) + " style=" + styleText;
  line += " text=" + QuoteUiText(win.text);
  WriteTranscript(line);

  CREATESTRUCT cs;
  cs.lpCreateParams = createParam;
  cs.hInstance = instance;
  cs.hMenu = menuOrId;
  cs.hwndParent = parent;
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.style = style;
  cs.lpszName = title;
  cs.lpszClass = className;
  // The CREATESTRUCT is a local variable, so a handler must copy what it wants to keep. An answer
  // of -1 refuses the creation.
  if (SendMessage(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(handle);
    return 0;
  }
  // A WM_CREATE handler can also destroy its own window without answering -1.
  if (!Find(handle)) return 0;
  SendSize(handle);
  if (Find(handle) && visible) {
    if (style & WS_CHILD) {
      Find(handle)->style |= WS_VISIBLE;
      InvalidateTree(handle);
    } else {
      ShowWindow(handle, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
    }
  }
  return Find(handle) ? handle : 0;
}

// Takes down owned pop-ups, then the window's children between WM_DESTROY and WM_NCDESTROY, and
// erases the record last. The window can therefore still be found while its handlers run.
BOOL DestroyWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w || w->destroying) return 0;
  // Handlers below may call DestroyWindow on the same handle again; the flag makes that inner call
  // return 0.
  w->destroying = true;
  detail::System& s = Sys();
  // Owned pop-ups go first, as their owner's life bounds theirs.
  for (HWND other : TopLevelWindows()) {
    Window* o = Find(other);
    if (o && o->owner == hwnd) DestroyWindow(other);
  }
  // Remembered now because the active handle is cleared below, and the last step needs to know
  // whether to activate the owner.
  const bool wasActive = s.active == hwnd;
  const HWND owner = w->owner;
  if (InSubtree(hwnd, s.focus)) s.focus = 0;
  if (wasActive) s.active = 0;
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  if (Window* again = Find(hwnd)) {
    // The list is copied because each child removes itself from its parent's list as it goes.
    std::vector<HWND> kids = again->children;
    for (HWND c : kids) DestroyWindow(c);
  }
  SendMessage(hwnd, WM_NCDESTROY, 0, 0);
  // The focus is checked a second time, since a handler may have set it back into this window
  // during the messages above.
  if (InSubtree(hwnd, s.focus)) s.focus = 0;
  if (s.capture == hwnd) s.capture = 0;
  detail::DropWindowTimers(hwnd);
  w = Find(hwnd);
  if (!w) return 1;
  if (Window* p = Find(w->parent)) {
    auto& kids = p->children;
    for (auto it = kids.begin(); it != kids.end(); ++it)
      if (*it == hwnd) {
        kids.erase(it);
        break;
      }
  }
  TranscriptFlag("destroy", hwnd);
  s.windows.erase(hwnd);
  // The owner is activated only after the record is gone, so the activation messages cannot reach
  // the destroyed window. A hidden or disabled owner is passed over.
  if (wasActive && Find(owner) && IsWindowVisible(owner) && IsWindowEnabled(owner))
    SetActiveWindow(owner);
  return 1;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) != nullptr; }

// Calls the window's procedure directly and returns its answer, without going through the posted
// queue. An unknown handle gives 0, which a caller cannot tell from a handler's own 0.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  WNDPROC proc = w->proc;  // a procedure may replace itself while it runs
  if (!proc) return DefWindowProc(hwnd, msg, wParam, lParam);
  return proc(hwnd, msg, wParam, lParam);
}

// Lets a replacement procedure pass a message on to the one SubclassWindow returned. If that one
// was empty, the message gets the default handling.
LRESULT CallWindowProc(const WNDPROC& proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) return DefWindowProc(hwnd, msg, wParam, lParam);
  return proc(hwnd, msg, wParam, lParam);
}

WNDPROC SubclassWindow(HWND hwnd, WNDPROC proc) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  WNDPROC old = w->proc;
  w->proc = std::move(proc);
  return old;
}

WNDPROC GetWindowProc(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? w->proc : nullptr;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_SETTEXT: {
      std::string text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      // Unchanged text still reports success but writes no transcript line and causes no repaint.
      // A null lParam sets empty text.
      if (text != w->text) {
        w->text = text;
        detail::TranscriptWindowText(*w);
        InvalidateRect(hwnd, nullptr, 1);
        detail::NoteTextChanged(hwnd);
      }
      return 1;
    }
    case WM_GETTEXT: {
      char* out = reinterpret_cast<char*>(lParam);
      // wParam is unsigned, so a size of 0 must leave here before the subtraction below wraps
      // round.
      if (!out || wParam == 0) return 0;
      std::size_t n = w->text.size();
      // The size includes the terminator: "Hello" with a size of 4 is stored as "Hel", and 3 is
      // returned.
      if (n > wParam - 1) n = wParam - 1;
      std::memcpy(out, w->text.data(), n);
      out[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE:
      // Destruction is just the default answer to WM_CLOSE. A program that handles the message
      // itself can keep the window open.
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are not part of the command, so 0xF063 is still
      // SC_CLOSE, 0xF060.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        case SC_KEYMENU: detail::RunMenuKeyboard(hwnd, static_cast<WPARAM>(lParam)); break;
        default: break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      // Bit 29 of lParam is set while Alt is held. Alt+F4 is posted, not sent, so the key message
      // finishes before closing begins. F10 without Alt goes to the menu if no menu key matched.
      if (wParam == VK_F4 && (lParam & (1 << 29)))
        PostMessage(TopLevelOf(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
      else if (!detail::OpenMenuFromKey(hwnd, msg, wParam) && wParam == VK_F10 && !(lParam & (1 << 29)))
        SendMessage(TopLevelOf(hwnd), WM_SYSCOMMAND, SC_KEYMENU, 0);
      return 0;
    case WM_SYSCHAR:
      // Alt and a letter: the top-level window's menu bar takes it (on a terminal, its menu loop).
      if (!detail::OpenMenuFromKey(hwnd, msg, wParam) && (lParam & (1 << 29)))
        SendMessage(TopLevelOf(hwnd), WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
      return 0;
    case WM_SETCURSOR:
      // A child lets its parent choose first, as the old system did.
      if ((w->style & WS_CHILD) && w->parent) return SendMessage(w->parent, WM_SETCURSOR, wParam, lParam);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(hwnd, &r);
      auto cls = Sys().classes.find(AnsiUpper(w->className));
      // The brush belongs to the class, not the window; if the class record is gone, brush 0 is
      // used.
      HBRUSH brush = cls == Sys().classes.end() ? 0 : cls->second.wc.hbrBackground;
      FillRect(static_cast<HDC>(wParam), &r, brush);
      return 1;
    }
    case WM_ACTIVATE:
      // This is how activation moves the focus to the top-level window. A minimised window becomes
      // active without taking it.
      if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) SetFocus(hwnd);
      return 0;
    case WM_SETFONT:
      w->font = static_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case WM_GETFONT:
      return static_cast<LRESULT>(w->font);
    case WM_QUERYENDSESSION:
    case WM_NCACTIVATE:
    case WM_MOUSEACTIVATE:
      // For these messages 1 means consent. Falling through to the default 0 would refuse the end
      // of the session.
      return 1;
    default:
      return 0;
  }
}

BOOL SetWindowText(HWND hwnd, const std::string& text) {
  // The change goes through the window's procedure, so a control or subclass can treat it in its
  // own way. The pointer is good only during the call.
  return static_cast<BOOL>(SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

std::string GetWindowText(HWND hwnd) {
  if (!Find(hwnd)) return "";
  LRESULT n = SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0);
  if (n < 0) n = 0;
  // One extra byte leaves room for the terminator that WM_GETTEXT writes.
  std::string buf(static_cast<std::size_t>(n) + 1, '\0');
  LRESULT got = SendMessage(hwnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
  if (got < 0) got = 0;
  // The reply comes from a procedure the program may have replaced, so it is limited to the
  // buffer: with a length of 5 the buffer has 6 bytes, and a reply of 9 is cut to 5.
  buf.resize(static_cast<std::size_t>(got) < buf.size() ? static_cast<std::size_t>(got) : buf.size() - 1);
  return buf;
}

int GetWindowText(HWND hwnd, char* out, int size) {
  if (!out || size <= 0) return 0;
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(out)));
}

int GetWindowTextLength(HWND hwnd) { return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

std::string GetClassName(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? w->className : "";
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  if (!Find(hwnd)) return 0;
  PlaceWindow(hwnd, RECT{x, y, x + width, y + height}, repaint != 0);
  return 1;
}

// The second handle, the stacking position, is ignored. The work goes through PlaceWindow, so the
// same messages and transcript line follow as for MoveWindow.
BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  RECT r = w->rect;
  if (!(flags & SWP_NOMOVE)) {
    // The right and bottom edges are worked out while the old left and top are still there: edges
    // 10 to 110 moved to x 30 become 30 to 130.
    r.right = x + (r.right - r.left);
    r.bottom = y + (r.bottom - r.top);
    r.left = x;
    r.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + cx;
    r.bottom = r.top + cy;
  }
  // With both SWP_NOMOVE and SWP_NOSIZE the rectangle is unchanged and PlaceWindow returns early,
  // leaving just the show and hide flags to act.
  PlaceWindow(hwnd, r, !(flags & SWP_NOREDRAW));
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  return 1;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  Window* w = Find(hwnd);
  if (!w || !rect) return 0;
  *rect = w->rect;
  if (w->style & WS_CHILD) {
    // A child's stored rectangle is relative to its parent's client area; adding the parent's
    // origin turns it into screen coordinates.
    POINT o = detail::ClientOrigin(w->parent);
    rect->left += o.x;
    rect->right += o.x;
    rect->top += o.y;
    rect->bottom += o.y;
  }
  return 1;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  Window* w = Find(hwnd);
  if (!rect) return 0;
  if (!w) {
    // The desktop handle has no Window record, so it is answered here with the screen size.
    if (hwnd == GetDesktopWindow()) {
      SIZE s = ScreenSize();
      *rect = RECT{0, 0, s.cx, s.cy};
      return 1;
    }
    return 0;
  }
  SIZE c = detail::ClientSize(*w);
  *rect = RECT{0, 0, c.cx, c.cy};
  return 1;
}

void ClientToScreen(HWND hwnd, POINT* pt) {
  if (!pt || !Find(hwnd)) return;
  POINT o = detail::ClientOrigin(hwnd);
  pt->x += o.x;
  pt->y += o.y;
}

void ScreenToClient(HWND hwnd, POINT* pt) {
  if (!pt || !Find(hwnd)) return;
  POINT o = detail::ClientOrigin(hwnd);
  pt->x -= o.x;
  pt->y -= o.y;
}

// Converts each point in place by way of screen coordinates. A handle of 0 on either side stands
// for the screen and skips that half.
void MapWindowPoints(HWND from, HWND to, POINT* points, int count) {
  for (int i = 0; i < count; ++i) {
    if (from) ClientToScreen(from, &points[i]);
    if (to) ScreenToClient(to, &points[i]);
  }
}

namespace {

bool Contains(const RECT& r, POINT p) {
  // The right and bottom edges lie outside, so a point on the border between two adjoining windows
  // belongs to one of them.
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}


// The first visible child that contains the point is chosen and the search goes on inside it;
// later siblings are not tried. Disabled children are still found. With no match the parent itself
// is the answer.
HWND DeepestChildAt(HWND parent, POINT screenPt) {
  for (HWND c : ChildWindows(parent)) {
    Window* w = Find(c);
    if (!w || !(w->style & WS_VISIBLE) || detail::IsClickThrough(*w)) continue;
    RECT r;
    GetWindowRect(c, &r);
    if (Contains(r, screenPt)) return DeepestChildAt(c, screenPt);
  }
  return parent;
}

}  // namespace

HWND WindowFromPoint(POINT screenPoint) {
  std::vector<HWND> tops = TopLevelWindows();
  HWND active = Sys().active;
  std::vector<HWND> order;
  // The active window is tried first, then the others in reverse of the TopLevelWindows order,
  // which stands in for a stacking order.
  if (active) order.push_back(active);
  for (auto it = tops.rbegin(); it != tops.rend(); ++it)
    if (*it != active) order.push_back(*it);
  for (HWND t : order) {
    Window* w = Find(t);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    if (Contains(w->rect, screenPoint)) return DeepestChildAt(t, screenPoint);
  }
  return 0;
}

HWND ChildWindowFromPoint(HWND parent, POINT clientPoint) {
  POINT sp = clientPoint;
  ClientToScreen(parent, &sp);
  // Only direct children are tried, and unlike DeepestChildAt this includes hidden and
  // click-through ones.
  for (HWND c : ChildWindows(parent)) {
    RECT r;
    GetWindowRect(c, &r);
    if (Contains(r, sp)) return c;
  }
  RECT cr;
  GetClientRect(parent, &cr);
  return Contains(cr, clientPoint) ? parent : 0;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL hasMenu) {
  if (!rect) return 0;
  // A temporary Window that is never entered in the map lets the insets come from the same rules
  // real windows use. It has no class name, so the dialog-class frame case cannot apply.
  Window probe;
  probe.style = style;
  probe.menu = hasMenu ? 1 : 0;
  RECT in = detail::NonClientInsets(probe);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return 1;
}

// Returns whether the window was visible before the call, not whether the call succeeded. Any
// state change comes first, then visibility, then activation.
BOOL ShowWindow(HWND hwnd, int command) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  const bool wasVisible = (w->style & WS_VISIBLE) != 0;
  detail::System& s = Sys();
  if (command == SW_HIDE) {
    if (!wasVisible) return 0;
    w->style &= ~WS_VISIBLE;
    SendMessage(hwnd, WM_SHOWWINDOW, 0, 0);
    TranscriptFlag("hide", hwnd);
    // Checked after WM_SHOWWINDOW, as the handler may have moved the focus. It is cleared
    // directly, so no WM_KILLFOCUS is sent.
    if (InSubtree(hwnd, s.focus)) s.focus = 0;
    if (s.active == hwnd) {
      s.active = 0;
      Window* again = Find(hwnd);
      if (again && Find(again->owner) && IsWindowVisible(again->owner) && IsWindowEnabled(again->owner))
        SetActiveWindow(again->owner);
    }
    return 1;
  }
  const SIZE screen = ScreenSize();
  auto keepNormal = [&](Window* x) {
    // The rectangle is saved only from the normal state. If a window is maximised and then
    // minimised, the second step keeps the first saved rectangle, so restoring brings back the
    // original size.
    if (!(x->style & (WS_MAXIMIZE | WS_MINIMIZE))) {
      x->normalRect = x->rect;
      x->hasNormalRect = true;
    }
  };
  switch (command) {
    case SW_SHOWMAXIMIZED:
      keepNormal(w);
      w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
      if (!(w->style & WS_CHILD)) {
        // The program may move or limit the maximised size (WM_GETMINMAXINFO).
        MINMAXINFO mm;
        mm.ptMaxSize = POINT{screen.cx, screen.cy};
        mm.ptMaxTrackSize = mm.ptMaxSize;
        mm.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
        SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
        // The WM_GETMINMAXINFO handler may have destroyed the window, so the pointer is fetched
        // again before its rectangle is written.
        if (!(w = Find(hwnd))) return 0;
        w->rect = RECT{mm.ptMaxPosition.x, mm.ptMaxPosition.y, mm.ptMaxPosition.x + mm.ptMaxSize.x,
                       mm.ptMaxPosition.y + mm.ptMaxSize.y};
        detail::ResizeSurface(*w);
        WriteTranscript("move " + std::to_string(hwnd) + " " + detail::Rect4(w->rect));
      }
      SendSize(hwnd);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      keepNormal(w);
      // Minimising changes only the style bits; the rectangle stays, and WM_SIZE with
      // SIZE_MINIMIZED tells the program.
      w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
      SendSize(hwnd);
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      if (w->style & (WS_MAXIMIZE | WS_MINIMIZE)) {
        // Both bits go at once, so a window that was maximised before being minimised returns to
        // its normal size in one step.
        w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
        if (w->hasNormalRect) {
          w->rect = w->normalRect;
          detail::ResizeSurface(*w);
          WriteTranscript("move " + std::to_string(hwnd) + " " + detail::Rect4(w->rect));
        }
        SendSize(hwnd);
      }
      break;
    default:
      break;
  }
  w = Find(hwnd);
  if (!w) return 0;
  if (!wasVisible) {
    // The bit is set before WM_SHOWWINDOW, so IsWindowVisible already reflects the change inside
    // the handler.
    w->style |= WS_VISIBLE;
    SendMessage(hwnd, WM_SHOWWINDOW, 1, 0);
    TranscriptFlag("show", hwnd);
    InvalidateTree(hwnd);
  }
  w = Find(hwnd);
  const bool activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
                        command != SW_SHOWMINNOACTIVE;
  // Children and disabled windows can be shown but are not activated by it.
  if (w && !(w->style & WS_CHILD) && activate && IsWindowEnabled(hwnd)) SetActiveWindow(hwnd);
  return wasVisible ? 1 : 0;
}

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  // One hidden ancestor is enough to make a window invisible. Owners are not consulted, as the
  // walk ends at the top-level window.
  for (; w; w = (w->style & WS_CHILD) ? Find(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE)) return 0;
  return 1;
}

BOOL IsIconic(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && (w->style & WS_MINIMIZE) ? 1 : 0;
}

BOOL IsZoomed(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && (w->style & WS_MAXIMIZE) ? 1 : 0;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  const bool wasDisabled = (w->style & WS_DISABLED) != 0;
  // True when the window is already in the requested state, so nothing is sent. The result is the
  // earlier disabled state: disabling a disabled window returns 1, enabling an enabled one returns
  // 0.
  if (wasDisabled == !enable) return wasDisabled ? 1 : 0;
  if (enable)
    w->style &= ~WS_DISABLED;
  else
    w->style |= WS_DISABLED;
  WriteTranscript("enable " + std::to_string(hwnd) + (enable ? " 1" : " 0"));
  SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
  // A disabled window may not keep the focus, even through a descendant. Going through SetFocus
  // lets the window that loses it receive WM_KILLFOCUS.
  if (!enable && InSubtree(hwnd, Sys().focus)) SetFocus(0);
  InvalidateRect(hwnd, nullptr, 1);
  return wasDisabled ? 1 : 0;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = Find(hwnd);
  // Looks at the window's own bit only, so a control in a disabled parent still counts as enabled.
  return w && !(w->style & WS_DISABLED) ? 1 : 0;
}

HWND SetFocus(HWND hwnd) {
  detail::System& s = Sys();
  if (hwnd && !Find(hwnd)) return 0;
  if (hwnd) {
    HWND top = TopLevelOf(hwnd);
    if (s.active != top) SetActiveWindow(top);  // may move the focus to top itself
  }
  // Read after the activation above, so the old focus may already be the top-level window that
  // WM_ACTIVATE gave it to.
  const HWND old = s.focus;
  if (old == hwnd) return old;
  // Stored before the messages, so GetFocus inside either handler names the new window.
  s.focus = hwnd;
  if (Find(old)) SendMessage(old, WM_KILLFOCUS, hwnd, 0);
  // A WM_KILLFOCUS handler may move the focus elsewhere or destroy the target. WM_SETFOCUS is sent
  // only if neither happened.
  if (hwnd && s.focus == hwnd && Find(hwnd)) SendMessage(hwnd, WM_SETFOCUS, old, 0);
  return old;
}

HWND GetFocus() { return Sys().focus; }

HWND SetActiveWindow(HWND hwnd) {
  detail::System& s = Sys();
  // A child handle activates the top-level window above it. Zero or an unknown handle changes
  // nothing.
  hwnd = TopLevelOf(hwnd);
  if (!hwnd) return 0;
  const HWND old = s.active;
  if (old == hwnd) return old;
  s.active = hwnd;
  // WM_ACTIVATEAPP goes out on the first activation only, until ResetWindowSystem clears the flag.
  if (!s.appActive) {
    s.appActive = true;
    SendMessage(hwnd, WM_ACTIVATEAPP, 1, 0);
  }
  // The old window hears of its loss before the new one hears of its gain; each WM_ACTIVATE names
  // the other window in lParam.
  if (Find(old)) {
    SendMessage(old, WM_NCACTIVATE, 0, 0);
    SendMessage(old, WM_ACTIVATE, MAKEWPARAM(static_cast<WORD>(WA_INACTIVE), 0), static_cast<LPARAM>(hwnd));
  }
  // The old window's handlers may have activated a third window or destroyed this one, and then
  // the second pair of messages must not go out.
  if (s.active == hwnd && Find(hwnd)) {
    SendMessage(hwnd, WM_NCACTIVATE, 1, 0);
    SendMessage(hwnd, WM_ACTIVATE, MAKEWPARAM(static_cast<WORD>(WA_ACTIVE), IsIconic(hwnd) ? 1 : 0),
                static_cast<LPARAM>(old));
  }
  return old;
}

HWND GetActiveWindow() { return Sys().active; }

BOOL BringWindowToTop(HWND hwnd) {
  if (!Find(hwnd)) return 0;
  if (!(Find(hwnd)->style & WS_CHILD)) SetActiveWindow(hwnd);
  return 1;
}

HWND SetCapture(HWND hwnd) {
  HWND old = Sys().capture;
  // A handle of 0 or an unknown one releases the capture.
  Sys().capture = Find(hwnd) ? hwnd : 0;
  return old;
}

void ReleaseCapture() { Sys().capture = 0; }

HWND GetCapture() { return Sys().capture; }

HWND GetParent(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  // For a window without WS_CHILD the answer is its owner, so a pop-up reports the window it
  // belongs to.
  return (w->style & WS_CHILD) ? w->parent : w->owner;
}

HWND SetParent(HWND child, HWND newParent) {
  Window* w = Find(child);
  if (!w) return 0;
  HWND old = w->parent;
  if (Window* p = Find(old)) {
    auto& kids = p->children;
    for (auto it = kids.begin(); it != kids.end(); ++it)
      if (*it == child) {
        kids.erase(it);
        break;
      }
  }
  // Only the links change. A child's rectangle keeps its numbers and from now on is measured from
  // the new parent's client area.
  w->parent = newParent;
  if (Window* p = Find(newParent)) p->children.push_back(child);
  return old;
}

std::vector<HWND> ChildWindows(HWND parent) {
  Window* w = Find(parent);
  if (!w) return {};
  // The list is returned by value, so callers can walk it while handlers create or destroy
  // windows. They must still check each handle with Find.
  return w->children;
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> out;
  for (auto& [h, w] : Sys().windows)
    if (!(w->style & WS_CHILD)) out.push_back(h);
  return out;
}

HWND GetWindow(HWND hwnd, UINT relation) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  if (relation == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
  if (relation == GW_OWNER) return w->owner;
  std::vector<HWND> siblings = (w->style & WS_CHILD) ? ChildWindows(w->parent) : TopLevelWindows();
  if (siblings.empty()) return 0;
  // If the window is not among its siblings, i ends at the list's size and both the next and
  // previous relations give 0.
  std::size_t i = 0;
  while (i < siblings.size() && siblings[i] != hwnd) ++i;
  switch (relation) {
    case GW_HWNDFIRST: return siblings.front();
    case GW_HWNDLAST: return siblings.back();
    case GW_HWNDNEXT: return i + 1 < siblings.size() ? siblings[i + 1] : 0;
    case GW_HWNDPREV: return (i > 0 && i < siblings.size()) ? siblings[i - 1] : 0;
    default: return 0;
  }
}

HWND GetTopWindow(HWND hwnd) {
  if (hwnd == 0) {
    std::vector<HWND> tops = TopLevelWindows();
    // Without an active window, the last entry of TopLevelWindows counts as the top, in line with
    // the reverse order in WindowFromPoint.
    return Sys().active ? Sys().active : (tops.empty() ? 0 : tops.back());
  }
  return GetWindow(hwnd, GW_CHILD);
}

BOOL IsChild(HWND parent, HWND hwnd) {
  // InSubtree counts the root itself, so the equal case has to be excluded first.
  if (parent == hwnd) return 0;
  return InSubtree(parent, hwnd) ? 1 : 0;
}

// A fixed handle with no record behind it. It lies below 0x20, where window handles start after a
// reset.
HWND GetDesktopWindow() { return 0x10; }

HWND FindWindow(const std::string& className, const std::string& title) {
  for (HWND h : TopLevelWindows()) {
    Window* w = Find(h);
    // An empty class or title matches everything. The class is compared without regard to case,
    // the title exactly.
    if ((className.empty() || EqualsNoCase(w->className, className)) &&
        (title.empty() || w->text == title))
      return h;
  }
  return 0;
}

BOOL EnumWindows(const WNDENUMPROC& proc, LPARAM lParam) {
  for (HWND h : TopLevelWindows())
    if (Find(h) && !proc(h, lParam)) return 0;
  return 1;
}

BOOL EnumChildWindows(HWND parent, const WNDENUMPROC& proc, LPARAM lParam) {
  for (HWND c : ChildWindows(parent)) {
    if (!Find(c)) continue;
    if (!proc(c, lParam)) return 0;
    // Each child is reported before its own descendants, and a 0 from any depth stops the whole
    // walk.
    if (!EnumChildWindows(c, proc, lParam)) return 0;
  }
  return 1;
}

BOOL EnumTaskWindows(HINSTANCE, const WNDENUMPROC& proc, LPARAM lParam) { return EnumWindows(proc, lParam); }

WORD GetWindowWord(HWND hwnd, int offset) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (offset) {
    case GWW_ID: return static_cast<WORD>(w->id);
    case GWW_HWNDPARENT: return static_cast<WORD>(GetParent(hwnd));
    case GWW_HINSTANCE: return static_cast<WORD>(w->instance);
    default: break;
  }
  std::size_t at = BoundedOffset(*w, offset, 2);
  if (at == static_cast<std::size_t>(-1)) return 0;
  // The low byte is stored first: bytes 0x34 and 0x12 read as 0x1234. SetWindowWord writes them in
  // the same order.
  return static_cast<WORD>(w->extra[at] | (w->extra[at + 1] << 8));
}

WORD SetWindowWord(HWND hwnd, int offset, WORD value) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  // The id is the one named field that can be changed here; other offsets must fall within the
  // extra bytes or the result is 0.
  if (offset == GWW_ID) {
    WORD old = static_cast<WORD>(w->id);
    w->id = value;
    return old;
  }
  std::size_t at = BoundedOffset(*w, offset, 2);
  if (at == static_cast<std::size_t>(-1)) return 0;
  WORD old = static_cast<WORD>(w->extra[at] | (w->extra[at + 1] << 8));
  w->extra[at] = static_cast<std::uint8_t>(value & 0xFF);
  w->extra[at + 1] = static_cast<std::uint8_t>(value >> 8);
  return old;
}

std::intptr_t GetWindowLong(HWND hwnd, int offset) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (offset) {
    case GWL_STYLE: return static_cast<std::intptr_t>(w->style);
    case GWL_EXSTYLE: return static_cast<std::intptr_t>(w->exStyle);
    case GWW_ID: return static_cast<std::intptr_t>(w->id);
    case GWW_HWNDPARENT: return static_cast<std::intptr_t>(GetParent(hwnd));
    case GWW_HINSTANCE: return static_cast<std::intptr_t>(w->instance);
    default: break;
  }
  std::size_t at = BoundedOffset(*w, offset, 4);
  if (at == static_cast<std::size_t>(-1)) return 0;
  std::uint32_t v = static_cast<std::uint32_t>(w->extra[at]) | (static_cast<std::uint32_t>(w->extra[at + 1]) << 8) |
                    (static_cast<std::uint32_t>(w->extra[at + 2]) << 16) |
                    (static_cast<std::uint32_t>(w->extra[at + 3]) << 24);
  // The value passes through a signed 32-bit type, so four bytes of 0xFF read as -1 and not
  // 4294967295.
  return static_cast<std::intptr_t>(static_cast<std::int32_t>(v));
}

std::intptr_t SetWindowLong(HWND hwnd, int offset, std::intptr_t value) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  if (offset == GWL_STYLE) {
    std::intptr_t old = static_cast<std::intptr_t>(w->style);
    // Only the stored bits change; no message is sent and the surface is not resized.
    w->style = static_cast<DWORD>(value);
    return old;
  }
  if (offset == GWL_EXSTYLE) {
    std::intptr_t old = static_cast<std::intptr_t>(w->exStyle);
    w->exStyle = static_cast<DWORD>(value);
    return old;
  }
  // The old value is read before its bytes are overwritten below.
  std::intptr_t old = GetWindowLong(hwnd, offset);
  std::size_t at = BoundedOffset(*w, offset, 4);
  if (at == static_cast<std::size_t>(-1)) return 0;
  std::uint32_t v = static_cast<std::uint32_t>(value);
  // The low 32 bits are kept, low byte first, which is the order GetWindowLong reads.
  for (int i = 0; i < 4; ++i) w->extra[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  return old;
}

BOOL SetProp(HWND hwnd, const std::string& name, std::uintptr_t value) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  // Property names ignore case, and setting an existing name replaces its value.
  w->props[AnsiUpper(name)] = value;
  return 1;
}

std::uintptr_t GetProp(HWND hwnd, const std::string& name) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  auto it = w->props.find(AnsiUpper(name));
  // A missing property and one stored as 0 give the same answer.
  return it == w->props.end() ? 0 : it->second;
}

std::uintptr_t RemoveProp(HWND hwnd, const std::string& name) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  auto it = w->props.find(AnsiUpper(name));
  if (it == w->props.end()) return 0;
  std::uintptr_t v = it->second;
  w->props.erase(it);
  return v;
}

std::int16_t GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  std::uint8_t k = Sys().keys[vk];
  // The high bit says the key is down and the low bit is its toggle. A stored 0x81 becomes 0x8001,
  // which is negative as a 16-bit number, so callers can test for less than zero.
  return static_cast<std::int16_t>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

std::int16_t GetAsyncKeyState(int vk) { return GetKeyState(vk); }

HHOOK SetWindowsHookEx(int kind, HOOKPROC proc, HINSTANCE, DWORD) {
  if (kind != WH_MSGFILTER || !proc) return 0;
  detail::System& s = Sys();
  detail::Hook h;
  h.handle = s.nextHook++;
  h.proc = std::move(proc);
  // Hooks are kept oldest first. CallMsgFilter starts at the back and CallNextHookEx works towards
  // the front.
  s.hooks.push_back(std::move(h));
  return s.hooks.back().handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  auto& hooks = Sys().hooks;
  for (auto it = hooks.begin(); it != hooks.end(); ++it)
    if (it->handle == hook) {
      hooks.erase(it);
      return 1;
    }
  return 0;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  auto& hooks = Sys().hooks;
  for (std::size_t i = 0; i < hooks.size(); ++i)
    if (hooks[i].handle == hook) {
      if (i == 0) return 0;
      // The next hook in the chain is the older one: with hooks 1, 2 and 3, hook 3 passes on to 2,
      // and hook 1 gets 0. The procedure is copied because it may remove hooks, and so change the
      // list, while it runs.
      HOOKPROC next = hooks[i - 1].proc;
      return next(code, wParam, lParam);
    }
  return 0;
}

bool CallMsgFilter(MSG* msg, int code) {
  auto& hooks = Sys().hooks;
  if (hooks.empty()) return false;
  // Only the newest hook is called, and it decides whether the older ones see the message. The
  // copy keeps the procedure alive if it unhooks itself.
  HOOKPROC newest = hooks.back().proc;
  return newest(code, 0, reinterpret_cast<LPARAM>(msg)) != 0;
}

void ResetWindowSystem() {
  detail::System& s = Sys();
  // The records are dropped without WM_DESTROY or any other message, so no program code runs from
  // here.
  s.windows.clear();
  s.classes.clear();
  // Cleared together with the class table, so the next RegisterClass, GetClassInfo or CreateWindow
  // registers the built-in classes again.
  s.builtInsRegistered = false;
  s.nextWindow = 0x20;
  s.focus = s.active = s.capture = 0;
  s.appActive = false;
  s.posted.clear();
  s.quitPosted = false;
  s.quitCode = 0;
  s.timers.clear();
  s.timerOrder = 0;
  s.nextTimerId = 0x100;
  std::memset(s.keys, 0, sizeof s.keys);
  s.hooks.clear();
  s.nextHook = 1;
  detail::ResetQueueGuards();
  detail::ResetGdi();
  detail::ResetMenus();
  detail::ResetDialogs();
  detail::ResetSystemState();
}

}  // namespace ql::winsys
