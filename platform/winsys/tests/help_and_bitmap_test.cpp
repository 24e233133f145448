// The help engine's stand-in and bitmap resources: what a program asked for shows in the
// transcript.
#include "platform/winsys/bitmap.h"
#include "platform/winsys/gdi.h"
#include "platform/winsys/help.h"
#include "platform/winsys/tests/test_support.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys::testing {
namespace {

// Adds nothing of its own, so both tests run on the plain WinsysTest setup.
class HelpAndBitmapTest : public WinsysTest {};

TEST_F(HelpAndBitmapTest, HelpRequestsAreRecordedByCommand) {
  EXPECT_TRUE(WinHelp(0, "qlpeekw.hlp", HELP_INDEX, 0));
  EXPECT_TRUE(WinHelp(0, "qlpeekw.hlp", HELP_HELPONHELP, 0));
  // A command without a known name is recorded by its number in decimal, so 0x77 shows as 119,
  // followed by the data 9.
  EXPECT_TRUE(WinHelp(0, "x.hlp", 0x77, 9));
  EXPECT_TRUE(TranscriptHas("help \"qlpeekw.hlp\" index 0"));
  EXPECT_TRUE(TranscriptHas("help \"qlpeekw.hlp\" helponhelp 0"));
  EXPECT_TRUE(TranscriptHas("help \"x.hlp\" 119 9"));
}

TEST_F(HelpAndBitmapTest, OnlyCarriedBitmapsLoadAndDrawingOneIsLogged) {
  WNDCLASS wc;
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "BitmapHost";
  RegisterClass(wc);
  HWND w = CreateWindow("BitmapHost", "", WS_OVERLAPPED, 0, 0, 200, 100, 0, 0, 0);
  // Only number 1086 is registered, with a size of 54 by 18, so loading 1087 must answer 0.
  RegisterBitmap(1086, 54, 18);
  EXPECT_EQ(0u, LoadBitmap(0, 1087));
  HBITMAP b = LoadBitmap(0, 1086);
  ASSERT_NE(0u, b);
  EXPECT_EQ(54, GetBitmapSize(b).cx);
  HDC hdc = GetDC(w);
  ClearDrawLog();
  EXPECT_TRUE(DrawBitmap(hdc, b, 13, 3));
  // Drawing a null bitmap answers false and adds nothing to the log, which is why exactly one
  // entry is expected below.
  EXPECT_FALSE(DrawBitmap(hdc, 0, 13, 3));
  ReleaseDC(w, hdc);
  ASSERT_EQ(1u, DrawLog().size());
  EXPECT_EQ(DrawEntry::Kind::Bitmap, DrawLog()[0].kind);
  // The top at 3 plus the height of 18 gives 21.
  EXPECT_EQ(21, DrawLog()[0].rect.bottom);
  // The transcript names the bitmap by its resource number and not by the handle b.
  EXPECT_TRUE(TranscriptHas("bitmap " + std::to_string(w) + " 13,3 1086"));
}

}  // namespace
}  // namespace ql::winsys::testing
