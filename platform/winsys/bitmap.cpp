// Bitmap resources, bitmap drawing and the help engine.
#include "platform/winsys/bitmap.h"

#include <map>

#include "platform/winsys/ansi_text.h"
#include "platform/winsys/internal.h"
#include "platform/winsys/ui_script.h"

namespace ql::winsys {
namespace {

// The program's resources stay for its life, across resets of the window system.
std::map<std::string, SIZE>& Resources() {
  static std::map<std::string, SIZE> resources;
  return resources;
}

}  // namespace

void RegisterBitmapResource(const std::string& name, int width, int height) {
  Resources()[AnsiUpper(name)] = SIZE{width, height};
}

HBITMAP LoadBitmap(HINSTANCE, const std::string& name) {
  const auto it = Resources().find(AnsiUpper(name));
  if (it == Resources().end()) return 0;
  detail::System& s = detail::Sys();
  const HBITMAP handle = s.nextObject++;
  s.bitmaps[handle] = detail::BitmapRecord{name, it->second};
  return handle;
}

BOOL GetBitmapSize(HBITMAP bitmap, SIZE* size) {
  const auto& bitmaps = detail::Sys().bitmaps;
  const auto it = bitmaps.find(bitmap);
  if (it == bitmaps.end() || size == nullptr) return 0;
  *size = it->second.size;
  return 1;
}

std::string BitmapName(HBITMAP bitmap) {
  const auto& bitmaps = detail::Sys().bitmaps;
  const auto it = bitmaps.find(bitmap);
  return it == bitmaps.end() ? "" : it->second.name;
}

BOOL DrawBitmap(HDC hdc, int x, int y, HBITMAP bitmap) {
  const HWND hwnd = WindowFromDC(hdc);
  const auto& bitmaps = detail::Sys().bitmaps;
  const auto it = bitmaps.find(bitmap);
  if (it == bitmaps.end()) return 0;
  DrawEntry e;
  e.kind = DrawEntry::Kind::Bitmap;
  e.hwnd = hwnd;
  e.rect = RECT{x, y, x + it->second.size.cx, y + it->second.size.cy};
  e.text = it->second.name;
  detail::Sys().drawLog.push_back(e);
  WriteTranscript("paint " + std::to_string(hwnd) + " " + std::to_string(x) + "," + std::to_string(y) + " bitmap " +
                  QuoteUiText(it->second.name));
  return 1;
}

BOOL WinHelp(HWND, const std::string& file, UINT command, DWORD data) {
  WriteTranscript("help " + QuoteUiText(file) + " " + std::to_string(command) + " " + std::to_string(data));
  return 1;
}

}  // namespace ql::winsys
