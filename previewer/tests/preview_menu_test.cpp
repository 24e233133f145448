// The viewer-control previewer's menu bar: hot letters, item numbers, texts cut at '|' and
// accelerator texts lined up after the widest item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/string_files.h"
#include "platform/winsys/tests/test_support.h"
#include "platform/winsys/winsys.h"
#include "previewer/preview_menu.h"

namespace ql::previewer {
namespace {

using namespace winsys;

class PreviewMenuTest : public winsys::testing::WinsysTest {
 protected:
  void SetUp() override {
    WinsysTest::SetUp();
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "MenuHost";
    RegisterClass(wc);
    window_ = CreateWindow("MenuHost", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, 0, 0, 0);
  }
  void TearDown() override {
    core::CloseStringFiles();
    WinsysTest::TearDown();
  }

  static std::vector<std::string> Items(HMENU popup) {
    std::vector<std::string> items;
    for (int i = 0; i < GetMenuItemCount(popup); ++i) items.push_back(GetMenuString(popup, static_cast<UINT>(i), MF_BYPOSITION));
    return items;
  }

  HWND window_ = 0;
};

// With texts that carry no '&' ("S<n>"), every item gets its number as its hot letter and each
// title takes the first character that no title before it took.
TEST_F(PreviewMenuTest, TextsWithoutHotLettersAreNumberedAndTitlesAvoidTakenLetters) {
  core::OpenStringFiles(QL_NUMBERED_STRINGS_DIR "/quilsys.ctx");
  const HMENU bar = BuildPreviewMenu(window_);
  ASSERT_EQ(4, GetMenuItemCount(bar));
  const std::vector<std::string> titles = Items(bar);
  EXPECT_EQ((std::vector<std::string>{"&S1754", "S&1751", "S1&752", "S17&53"}), titles);
  // Command 86 carries Ctrl+O: one blank takes it 8 pixels past the widest item.
  EXPECT_EQ((std::vector<std::string>{"&1 S1831 Ctrl+O", "", "&2 S1841", "&3 S1857", "", "&4 S1889"}),
            Items(GetSubMenu(bar, 0)));
  EXPECT_EQ(1086u, GetMenuItemID(GetSubMenu(bar, 0), 0));
  EXPECT_EQ(1144u, GetMenuItemID(GetSubMenu(bar, 0), 5));
  EXPECT_EQ((std::vector<std::string>{"&1 S1915 Ctrl+Ins", "&2 S1932"}), Items(GetSubMenu(bar, 1)));
  EXPECT_EQ((std::vector<std::string>{"&1 S1911", "&2 S1918", "", "&3 S1910"}), Items(GetSubMenu(bar, 3)));
}

TEST_F(PreviewMenuTest, MenuTextsStopAtTheBarAndKeepTheirOwnHotLetters) {
  core::OpenStringFiles(QL_STRINGS_DIR "/quilsys.ctx");
  const HMENU bar = BuildPreviewMenu(window_);
  const std::vector<std::string> file = Items(GetSubMenu(bar, 0));
  ASSERT_EQ(6u, file.size());
  // "&Open in client|Client": the menu shows what stands before the bar; the widest item is
  // 15 characters, so the accelerator text starts after 16.
  EXPECT_EQ("&Open in client Ctrl+O", file[0]);
  EXPECT_EQ("E&xit", file[5]);
  EXPECT_EQ("&File", GetMenuString(bar, 0, MF_BYPOSITION));
}

}  // namespace
}  // namespace ql::previewer
