// Shared fixture of the client-layer tests: a fresh window system and client layer, the
// English string files, a session context holding every right, the client's classes and a
// frame window of the client's frame procedure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/flavour.h"
#include "core/message_boxes.h"
#include "core/recording_hooks.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "platform/winsys/gdi.h"
#include "platform/winsys/system.h"
#include "platform/winsys/tests/test_support.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "winclient/client_services.h"
#include "winclient/client_state.h"
#include "winclient/field_engine.h"
#include "winclient/field_list.h"
#include "winclient/key_model.h"
#include "winclient/screen_record.h"
#include "winclient/tests/test_handlers.h"
#include "winclient/window_classes.h"
#include "winclient/window_layer.h"
#include "winclient/window_procedures.h"

namespace ql::winclient::testing {

// Puts a client-layer test on freshly reset shared state and takes that state down again
// afterwards. SetUp works from the bottom up: the window system, the flavour and string files, the
// client's own resets, the session context with its rights, and last the window classes that
// OpenFrame needs. A test then calls OpenFrame for a real frame window, narrows the rights with
// SetRights, and looks for effects with RectOf and TranscriptContains. TearDown leaves the window
// system until last.
class ClientTest : public winsys::testing::WinsysTest {
 protected:
  void SetUp() override {
    WinsysTest::SetUp();
    core::recording::Reset();
    core::ResetConfirmPolicy();  // read again from this test's settings
    core::SetFlavour(core::BuildKind::Windows);
    core::OpenStringFiles(std::string(QL_STRINGS_DIR) + "/quilsys.ctx");
    ResetWindowLayer();
    ResetClientState();
    ResetKeyModel();
    ResetExitKeys();
    ResetFieldEngine();
    ReloadScreenRecord();
    TestFieldHandler() = nullptr;
    TestCommentProcedure() = nullptr;
    SetClientServices({});
    std::vector<std::uint8_t> image(core::ContextSize(), 0);
    core::CreateContext(image);
    // Sixteen bytes give 128 right bits and 64 bytes give the rights table; with every bit set
    // nothing is withheld, so a test just clears the bit it is about. The context has to exist
    // before its items are stored.
    SetRights(std::vector<std::uint8_t>(16, 0xFF), std::vector<std::uint8_t>(64, 0xFF));
    RegisterClientClasses(winsys::GetProgramInstance());
    winsys::WNDCLASS frame;
    frame.lpfnWndProc = FrameWndProc;
    frame.lpszClassName = "TestFrame";
    winsys::RegisterClass(frame);
  }
  void TearDown() override {
    // Tests install lambdas that capture the fixture or their own locals, so the handler is
    // dropped first: a field call made while the layer is reset must not reach a lambda whose
    // captures are gone.
    TestFieldHandler() = nullptr;
    ResetWindowLayer();
    SetClientServices({});
    core::FreeContext();
    core::CloseStringFiles();
    WinsysTest::TearDown();
  }

  static void SetRights(const std::vector<std::uint8_t>& rights, const std::vector<std::uint8_t>& table) {
    core::SetContextItem(core::kCtxUserRights, rights);
    core::SetContextItem(core::kCtxRightsTable, table);
  }

  // The frame at the screen's size, made in state -8 and then put in `state`.
  static winsys::HWND OpenFrame(int state) {
    SetProgramState(-8);
    const winsys::SIZE screen = winsys::ScreenSize();
    const winsys::HWND frame = winsys::CreateWindow("TestFrame", "", winsys::WS_OVERLAPPEDWINDOW, 0, 0, screen.cx,
                                                    screen.cy, 0, 0, winsys::GetProgramInstance());
    SetProgramState(state);
    winsys::ShowWindow(frame, winsys::SW_SHOW);
    return frame;
  }

  static winsys::RECT RectOf(winsys::HWND hwnd) {
    winsys::RECT r;
    winsys::GetWindowRect(hwnd, &r);
    return r;
  }

  static bool TranscriptContains(const std::string& piece) {
    // Looks within one line at a time, so a piece that spans two transcript lines is not found.
    for (const std::string& line : winsys::TranscriptLines())
      if (line.find(piece) != std::string::npos) return true;
    return false;
  }
};

}  // namespace ql::winclient::testing
