#include "platform/winsys/bitmap.h"

#include <map>
#include <string>

#include "platform/winsys/internal.h"
#include "platform/winsys/ui_script.h"

namespace ql::winsys {

namespace {

// A handle is the number above a base, so that it never reads as a small number.
constexpr HBITMAP kHandleBase = 0x10000;

std::map<int, SIZE>& Bitmaps() {
  static std::map<int, SIZE> bitmaps;
  return bitmaps;
}

const SIZE* Find(HBITMAP bitmap) {
  if (bitmap <= kHandleBase) return nullptr;
  auto it = Bitmaps().find(static_cast<int>(bitmap - kHandleBase));
  return it == Bitmaps().end() ? nullptr : &it->second;
}

}  // namespace

void RegisterBitmap(int number, int width, int height) {
  if (number > 0) Bitmaps()[number] = SIZE{width, height};
}

HBITMAP LoadBitmap(HINSTANCE, int number) {
  return Bitmaps().count(number) ? kHandleBase + static_cast<HBITMAP>(number) : 0;
}

SIZE GetBitmapSize(HBITMAP bitmap) {
  const SIZE* size = Find(bitmap);
  return size ? *size : SIZE{};
}

BOOL DrawBitmap(HDC hdc, HBITMAP bitmap, int x, int y) {
  const SIZE* size = Find(bitmap);
  const HWND hwnd = WindowFromDC(hdc);
  if (!size || !hwnd) return 0;
  const std::string number = std::to_string(bitmap - kHandleBase);
  DrawEntry e;
  e.kind = DrawEntry::Kind::Bitmap;
  e.hwnd = hwnd;
  e.rect = RECT{x, y, x + size->cx, y + size->cy};
  e.text = number;
  detail::Sys().drawLog.push_back(e);
  WriteTranscript("bitmap " + std::to_string(hwnd) + " " + std::to_string(x) + "," + std::to_string(y) + " " +
                  number);
  return 1;
}

}  // namespace ql::winsys
