// The key model: what each message becomes, time-outs on the clock, and the keys of field
// controls under the "3.0 Keys" setting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/clock/clock.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/ui_script.h"
#include "tools/testsupport/scratch_files.h"
#include "winclient/key_model.h"
#include "winclient/tests/client_test_support.h"
#include "winclient/text_window.h"

namespace {

using namespace ql;
using namespace ql::winclient;
using winsys::HWND;

// Most of these tests post real window messages and read them back through GetKey, so the order of
// the posts is the order in which the codes must appear.
class KeyModel : public ql::winclient::testing::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    frame_ = OpenFrame(0);
  }
  // A window of 0 stands for the frame. The default lParam of 1 is a repeat count of one.
  void Post(winsys::UINT message, winsys::WPARAM wParam, winsys::LPARAM lParam = 1, HWND to = 0) {
    winsys::PostMessage(to != 0 ? to : frame_, message, wParam, lParam);
  }
  // The key-up carries the two top bits that Windows sets on a release, over a repeat count of
  // one. It stays in the queue when a read ends at the key-down.
  void Key(winsys::UINT vk) {
    Post(winsys::WM_KEYDOWN, vk);
    Post(winsys::WM_KEYUP, vk, static_cast<winsys::LPARAM>(0xC0000001u));
  }
  HWND frame_ = 0;
};

TEST_F(KeyModel, KeysWithoutACharacterFollowTheTable) {
  struct Case {
    unsigned vk;
    bool shift;
    bool ctrl;
    int code;
  };
  // F1 changes from 128 to 153 under Ctrl, while F5 has no code of its own here and keeps its
  // virtual key, 0x74. Shift alone gives 0, no code at all.
  const Case cases[] = {
      {winsys::VK_F1, false, false, 128}, {winsys::VK_F1, false, true, 153}, {winsys::VK_F4, false, true, 154},
      {winsys::VK_TAB, true, false, 143}, {winsys::VK_LEFT, false, true, 155}, {winsys::VK_NEXT, false, true, 158},
      {winsys::VK_HOME, false, false, 140}, {winsys::VK_DELETE, false, false, 152},
      {winsys::VK_NUMPAD0 + 7, false, false, '7'}, {winsys::VK_F5, false, false, 0x74},
      {winsys::VK_SHIFT, true, false, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MapVirtualKey(c.vk, c.shift, c.ctrl), c.code) << "vk " << c.vk;
}

TEST_F(KeyModel, MessagesBecomeCodes) {
  Key(winsys::VK_F3);
  EXPECT_EQ(GetKey(), 130);
  // Shift is held by messages around the Tab, as a user would do it. MapVirtualKey gives 143 for
  // the same pair, but here the translated character arrives and decides.
  Post(winsys::WM_KEYDOWN, winsys::VK_SHIFT);
  Key(winsys::VK_TAB);
  Post(winsys::WM_KEYUP, winsys::VK_SHIFT, static_cast<winsys::LPARAM>(0xC0000001u));
  EXPECT_EQ(GetKey(), 9) << "Shift+Tab makes a tab character, which gives the code";
  Post(winsys::WM_CHAR, 'a');
  EXPECT_EQ(GetKey(), 'a');
  // Closing by the system menu gives the same code as Esc.
  Post(winsys::WM_SYSCOMMAND, winsys::SC_CLOSE, 0);
  EXPECT_EQ(GetKey(), 27);
  Post(winsys::WM_KEYDOWN, winsys::VK_CONTROL);
  Key(winsys::VK_F1);
  EXPECT_EQ(GetKey(), 153) << "Ctrl+F1 is delivered";
}

TEST_F(KeyModel, ClicksOnButtonsGiveNoCodeAndOthersGiveTheirPoint) {
  TextWindow* screen = OpenTextWindow(0, 0, 10, 40, kScreen12);
  const HWND button = winsys::CreateWindow("button", "OK", winsys::WS_CHILD | winsys::WS_VISIBLE, 0, 0, 50, 20,
                                           screen->window, 0, 0);
  // Both clicks are queued before the one GetKey, so the 18 can come from the second click only if
  // the button's click was passed over without a code.
  Post(winsys::WM_LBUTTONDOWN, winsys::MK_LBUTTON, winsys::MAKELPARAM(5, 5), button);
  Post(winsys::WM_LBUTTONDOWN, winsys::MK_LBUTTON, winsys::MAKELPARAM(30, 40), screen->window);
  EXPECT_EQ(GetKey(), 18);
  EXPECT_EQ(LastClick().window, screen->window);
  EXPECT_EQ(LastClick().point.y, 40);
  Post(winsys::WM_LBUTTONDBLCLK, winsys::MK_LBUTTON, winsys::MAKELPARAM(30, 40), screen->window);
  // The double click gives no code on this kind of screen, so F7 is needed to end the wait.
  Key(winsys::VK_F7);
  EXPECT_EQ(GetKey(), 134) << "only lists, main screens and states 41 and 38 take a double click";
}

// The same double click that a kScreen12 window ignores gives 16 in a list.
TEST_F(KeyModel, ADoubleClickChoosesByTheKindOfWindow) {
  TextWindow* list = OpenTextWindow(0, 0, 10, 40, kListScreen);
  Post(winsys::WM_LBUTTONDBLCLK, winsys::MK_LBUTTON, winsys::MAKELPARAM(30, 40), list->window);
  EXPECT_EQ(GetKey(), 16);
}

TEST_F(KeyModel, MenuCommandsInTheListStatesGiveTheirHotLetter) {
  SetProgramState(-5);
  Post(winsys::WM_COMMAND, 1145, 0);
  EXPECT_EQ(GetKey(), 'A') << "string 1890 is \"&Add\"";
  Post(winsys::WM_COMMAND, 1149, 0);
  EXPECT_EQ(GetKey(), 'F') << "no '&': the first character of \"First\"";
  // The program state is still -5, so the change from 'A' to 13 for the same menu command comes
  // from the current command alone.
  SetCurrentCommand(85);
  Post(winsys::WM_COMMAND, 1145, 0);
  EXPECT_EQ(GetKey(), 13);
}

TEST_F(KeyModel, ATimeOutEndsTheWaitWithZeroAndAPassedDeadlineIsNone) {
  // The script moves the clock on. 1000 ms leave a second of the two, and 1500 ms more pass the
  // deadline, which ends the wait with 0.
  SetKeyTimeout(clock::WallSeconds() + 2);
  winsys::LoadUiScriptText("advance 1000\nadvance 1500\n");
  EXPECT_EQ(GetKey(), 0);
  EXPECT_TRUE(TranscriptHas("script advance \"1500\"")) << "the first second is not the deadline yet";

  // A deadline five seconds back would end the wait at once if it counted. It is taken as no
  // deadline, so the advance changes nothing and F7 is what ends the wait.
  SetKeyTimeout(clock::WallSeconds() - 5);
  winsys::LoadUiScriptText("advance 5000\nkey F7\n");
  EXPECT_EQ(GetKey(), 134);
}

TEST_F(KeyModel, TheWaitThatDoesNotWaitEndsOnAnyInput) {
  Key(winsys::VK_F7);
  // The key-down of F7 is taken from the queue, but the answer is 0 and not 134: this form of the
  // wait reports that it ended, not which key ended it.
  EXPECT_EQ(ReadKeyEvent(0), 0);
  EXPECT_EQ(winsys::QueuedMessageCount(), 1) << "only the key-up stays";
}

TEST_F(KeyModel, FieldKeysFollowTheThreeKeysSetting) {
  const std::string windir = testsupport::FreshFolder("winclient_keys");
  setenv("QL_WINDIR", windir.c_str(), 1);
  struct Case {
    const char* setting;  // null: no value
    bool on;
  };
  // A missing value counts as on, and so does "true". "yes" is off, like "FALSE".
  for (const Case& c : {Case{nullptr, true}, Case{"true", true}, Case{"FALSE", false}, Case{"yes", false}}) {
    std::ofstream(windir + "/rurorera.ini") << "[General]\r\n" << (c.setting ? std::string("3.0 Keys=") + c.setting : "") << "\r\n";
    // -1 makes ThreeKeysOn read the file again. Without it the answer of the first case would
    // stand for the other three.
    Layer().threeKeys = -1;
    EXPECT_EQ(ThreeKeysOn(), c.on) << (c.setting ? c.setting : "missing");
    // With the setting on, Tab and Enter keep their codes 9 and 13. With it off, Tab gives Enter's
    // 13 and Enter gives 134, the code of F7.
    EXPECT_EQ(MapFieldKey(winsys::VK_TAB, false, false, false), c.on ? 9 : 13);
    EXPECT_EQ(MapFieldKey(winsys::VK_RETURN, false, false, false), c.on ? 13 : 134);
  }
  // The variable belongs to the whole process, so it is removed before other tests can look in
  // this folder.
  unsetenv("QL_WINDIR");
  EXPECT_EQ(MapFieldKey(winsys::VK_TAB, true, false, false), 143);
  EXPECT_EQ(MapFieldKey(winsys::VK_HOME, false, false, true), 4);
  EXPECT_EQ(MapFieldKey(winsys::VK_HOME, false, false, false), 0);
  EXPECT_EQ(MapFieldKey(winsys::VK_CLEAR, false, false, false), 158);
  // The last case left the setting off, where Tab gives 13 anyway. It has to be on for the single
  // 13 to show that the flag worked.
  SetThreeKeys(true);
  Layer().tabGivesEnterOnce = true;
  EXPECT_EQ(MapFieldKey(winsys::VK_TAB, false, false, false), 13);
  EXPECT_EQ(MapFieldKey(winsys::VK_TAB, false, false, false), 9) << "only once";
}

}  // namespace
