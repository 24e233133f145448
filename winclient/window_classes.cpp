/*
 * Builds a WNDCLASS for each client window kind and registers it with the given instance. The
 * classes share double-click messages, the arrow cursor and the window background; name, procedure
 * and extra bytes set them apart.
 */
#include "winclient/window_classes.h"

#include "platform/winsys/system.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "winclient/window_procedures.h"

namespace ql::winclient {
namespace {

using namespace winsys;

constexpr int kBarExtraBytes = 6 * 4;
constexpr int kBitmapExtraBytes = 4;

bool Register(HINSTANCE instance, const char* name, WNDPROC proc, int extra) {
  WNDCLASS wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = std::move(proc);
  wc.cbWndExtra = extra;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  // The 1 added is the Windows convention for a system colour given in place of a brush.
  wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = name;
  return RegisterClass(wc) != 0;
}

}  // namespace

bool RegisterClientClasses(HINSTANCE instance) {
  bool ok = Register(instance, "QuilsysScreenClass", SCREENWNDPROC, 0);
  // Register stands before && so that it still runs after an earlier failure; ok then stays false.
  ok = Register(instance, "QuilsysSubClass", SUBWNDPROC, 0) && ok;
  ok = Register(instance, "QuilsysLookupClass", SUBWNDPROC, 0) && ok;
  ok = Register(instance, "QuilsysSub2Class", SUBWNDPROC, kBarExtraBytes) && ok;
  ok = Register(instance, "QuilsysBitmapClass", BITMAPWNDPROC, kBitmapExtraBytes) && ok;
  return ok;
}

}  // namespace ql::winclient
