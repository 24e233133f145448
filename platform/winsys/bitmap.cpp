/*
 * Keeps a table of bitmap sizes by number and turns drawing into a log entry and a transcript line
 * instead of pixels. Names are a layer above it: they map to numbers, so both kinds share one size
 * table and one form of handle. A bitmap has to be registered before it is loaded, since loading
 * and drawing look it up and answer 0 when it is not there.
 */
#include "platform/winsys/bitmap.h"

#include <map>
#include <string>

#include "platform/winsys/ansi_text.h"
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

// Named resources take numbers of their own, above any a resource file gives.
constexpr int kFirstNamedNumber = 0x8000;

struct Names {
  std::map<std::string, int> numbers;  // upper-case names
  std::map<int, std::string> names;
};

Names& NamedBitmaps() {
  static Names names;
  return names;
}

const SIZE* Find(HBITMAP bitmap) {
  // Turns away 0 and small values before the subtraction, which would wrap around in the unsigned
  // type. Handle 0x10005 leads to number 5.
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

void RegisterBitmap(const std::string& name, int width, int height) {
  Names& named = NamedBitmaps();
  const std::string key = AnsiUpper(name);
  auto it = named.numbers.find(key);
  // A name registered again keeps its number, so handles already given out stay valid and show the
  // new size. The first new name gets 0x8000, the next 0x8001.
  const int number = it != named.numbers.end() ? it->second : kFirstNamedNumber + static_cast<int>(named.numbers.size());
  named.numbers[key] = number;
  // Drawing reports the spelling of the latest registration, while lookups go by the upper-case
  // key.
  named.names[number] = name;
  RegisterBitmap(number, width, height);
}

HBITMAP LoadBitmap(HINSTANCE instance, const std::string& name) {
  const auto it = NamedBitmaps().numbers.find(AnsiUpper(name));
  return it == NamedBitmaps().numbers.end() ? 0 : LoadBitmap(instance, it->second);
}

SIZE GetBitmapSize(HBITMAP bitmap) {
  const SIZE* size = Find(bitmap);
  return size ? *size : SIZE{};
}

BOOL DrawBitmap(HDC hdc, HBITMAP bitmap, int x, int y) {
  const SIZE* size = Find(bitmap);
  const HWND hwnd = WindowFromDC(hdc);
  // An unknown bitmap or a DC without a window leaves no trace in the draw log or the transcript.
  if (!size || !hwnd) return 0;
  const int n = static_cast<int>(bitmap - kHandleBase);
  const auto name = NamedBitmaps().names.find(n);
  const bool named = name != NamedBitmaps().names.end();
  const std::string number = named ? name->second : std::to_string(n);
  DrawEntry e;
  e.kind = DrawEntry::Kind::Bitmap;
  e.hwnd = hwnd;
  e.rect = RECT{x, y, x + size->cx, y + size->cy};
  e.text = number;
  detail::Sys().drawLog.push_back(e);
  WriteTranscript("bitmap " + std::to_string(hwnd) + " " + std::to_string(x) + "," + std::to_string(y) + " " +
                  (named ? QuoteUiText(number) : number));
  return 1;
}

}  // namespace ql::winsys
