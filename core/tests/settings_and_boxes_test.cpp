// Settings in a real rurorera.ini of the Windows directory, the boxes answered by a UI
// script, the confirmation policy and the library loader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "child_process.h"
#include "core/error_state.h"
#include "core/fatal_error.h"
#include "core/message_boxes.h"
#include "core/program_state.h"
#include "core/recording_hooks.h"
#include "core/session_context.h"
#include "core/settings_table.h"
#include "core/string_files.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/module_loader.h"
#include "platform/winsys/ui_script.h"

namespace ql::core {
namespace {

// Binary mode keeps the carriage returns, so the comparison in the write test covers the exact
// bytes.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test its own empty Windows folder, fresh UI script state and the numbered string
// file. In that file the text of id n is "S" plus n, so an expected box text such as "S3867" shows
// directly which string was used.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dosfs::ReloadEnvironment();  // host paths as DOS paths: C: is the host's root
    windir_ = testing::FreshFolder("windir");
    setenv("QL_WINDIR", windir_.c_str(), 1);
    winsys::ResetUiScriptState();
    // A failure in the UI script becomes an exception, which GoogleTest reports as a failure of
    // the running test.
    winsys::SetRunFailureHandler([](const std::string& reason) { throw std::runtime_error(reason); });
    winsys::OpenUiTranscript("");
    // The policy is kept after its first use, so without this reset a level read by an earlier
    // test would decide the next one.
    ResetConfirmPolicy();
    SetProgramState(0);
    recording::Reset();
    OpenStringFiles(std::string(QL_NUMBERED_STRINGS_DIR) + "/quilsys.ctx");
  }
  void TearDown() override {
    CloseStringFiles();
    winsys::ResetUiScriptState();
    unsetenv("QL_WINDIR");
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next read. Earlier contents of the file are replaced.
  void WriteIni(const std::string& text) { std::ofstream(windir_ + "/rurorera.ini") << text; }
  // The box lines of the transcript.
  std::vector<std::string> Boxes() {
    std::vector<std::string> boxes;
    for (const std::string& line : winsys::TranscriptLines()) {
      if (line.starts_with("box caption")) boxes.push_back(line);
    }
    return boxes;
  }

  std::string windir_;
};

TEST_F(SettingsTest, ReadSettingFollowsTheTableAndNeverFails) {
  char buffer[32] = "untouched";
  EXPECT_EQ(ReadSetting(12, buffer, sizeof buffer), 0);  // no file at all
  EXPECT_STREQ(buffer, "");
  // Section and key are found whatever their case, and the blanks around the equals sign are not
  // part of the value: number 12 yields "Never" with length 5. Number 4 reads DataForeground.
  WriteIni("[general]\r\nconfirmlevel = Never\r\n[Colors]\r\nDataForeground=12\r\n");
  EXPECT_EQ(ReadSetting(12, buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "Never");
  EXPECT_EQ(ReadSetting(4, buffer, 3), 2);  // cut to size - 1
  EXPECT_STREQ(buffer, "12");
  EXPECT_EQ(ReadSetting(13, buffer, sizeof buffer), 0);  // absent key
  EXPECT_STREQ(buffer, "");
  std::strcpy(buffer, "untouched");
  // Numbers outside the table, 21 and -1, leave the buffer as it was, while 20 is accepted and
  // clears it. A caller can't tell these cases apart by the result, which is 0 each time.
  EXPECT_EQ(ReadSetting(21, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_EQ(ReadSetting(-1, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_EQ(ReadSetting(20, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
}

TEST_F(SettingsTest, WriteSettingKeepsTheRestOfTheFileAndRefusesNumbersFrom20) {
  // The comment line and the WindowSize key are there to be preserved. Number 0 must still read "1
  // 2 3 4", seven characters, after number 12 has been added to the same section.
  WriteIni("; ours\r\n[General]\r\nWindowSize=1 2 3 4\r\n");
  EXPECT_NE(WriteSetting(12, "ALWAYS"), 0);
  char buffer[32];
  EXPECT_EQ(ReadSetting(12, buffer, sizeof buffer), 6);
  EXPECT_EQ(ReadSetting(0, buffer, sizeof buffer), 7);
  std::string before = ReadFile(windir_ + "/rurorera.ini");
  EXPECT_EQ(before.find("; ours"), 0u);
  // A refused write returns 0 and must not touch the file, which is why the bytes are compared
  // again afterwards. A null value is refused even for a number below 20.
  EXPECT_EQ(WriteSetting(20, "x"), 0);
  EXPECT_EQ(WriteSetting(25, "x"), 0);
  EXPECT_EQ(WriteSetting(3, nullptr), 0);
  EXPECT_EQ(ReadFile(windir_ + "/rurorera.ini"), before);
}

struct ConfirmCase {
  const char* level;  // nullptr: no key
  int message;
  int programState;
  bool asks;
};

class ConfirmTest : public SettingsTest, public ::testing::WithParamInterface<ConfirmCase> {};

// The script holds a single No. If a box appears, NeedConfirm returns false; if the question is
// skipped, it returns true. The transcript then confirms the same from the other side, with the
// message id as the text.
TEST_P(ConfirmTest, NeedConfirmFollowsConfirmLevel) {
  const ConfirmCase& c = GetParam();
  WriteIni(c.level != nullptr ? std::string("[General]\r\nConfirmLevel=") + c.level + "\r\n"
                              : std::string("[General]\r\n"));
  SetProgramState(c.programState);
  winsys::LoadUiScriptText("box no\n");
  EXPECT_EQ(NeedConfirm(c.message), !c.asks);  // answering No shows whether it asked
  if (c.asks) {
    std::string text = "S" + std::to_string(c.message);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"box caption=\"S3867\" text=\"" + text +
                                                "\" buttons=YESNO icon=QUESTION default=1"});
  } else {
    EXPECT_TRUE(Boxes().empty());
  }
}

// "never" silences 1501 but not 1511. Without a key, 1501 and 1542 ask and 1503 does not, and an
// unknown word such as "sometimes" still lets 1528 ask. Program state 153 silences 1501 when there
// is no key, but not when the level is "always".
INSTANTIATE_TEST_SUITE_P(
    Levels, ConfirmTest,
    ::testing::Values(ConfirmCase{"always", 1234, 0, true}, ConfirmCase{"ALWAYS", 1501, 153, true},
                      ConfirmCase{"Never", 1501, 0, false}, ConfirmCase{"NEVER", 1511, 0, true},
                      ConfirmCase{nullptr, 1501, 0, true}, ConfirmCase{nullptr, 1542, 0, true},
                      ConfirmCase{nullptr, 1503, 0, false}, ConfirmCase{"sometimes", 1528, 0, true},
                      ConfirmCase{nullptr, 1501, 153, false}));

// NeedConfirm returns true all three times, so the results alone prove nothing. The count of one
// box does: the first two calls pass silently under the remembered "never", and only the call
// after the reset sees "always" and asks.
TEST_F(SettingsTest, ThePolicyIsReadOnceUntilReset) {
  WriteIni("[General]\r\nConfirmLevel=never\r\n");
  EXPECT_TRUE(NeedConfirm(1501));
  WriteIni("[General]\r\nConfirmLevel=always\r\n");
  EXPECT_TRUE(NeedConfirm(1501));  // still "never"
  ResetConfirmPolicy();
  winsys::LoadUiScriptText("box yes\n");
  EXPECT_TRUE(NeedConfirm(1501));
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(SettingsTest, AnEmptyQuestionCountsAsYesWithoutABox) {
  EXPECT_TRUE(AskYesNo(""));
  EXPECT_TRUE(AskYesNo(nullptr));
  // TearDown closes the string files again, so a second close has to be harmless.
  CloseStringFiles();
  EXPECT_TRUE(AskYesNoById(1501));  // no strings: no text
  EXPECT_TRUE(Boxes().empty());
}

// The script answers are used in order: cancel for the first box, ok for the other two. Line feeds
// inside the message become blanks, but the break before the added S3615 stays. For ShowErrorBox
// the second argument picks the caption: 2 gives S3607 and 0 gives none.
TEST_F(SettingsTest, RetryCancelAndErrorBoxesShowTheirCaptionsAndFlattenLineFeeds) {
  winsys::LoadUiScriptText("box cancel\nbox ok\nbox ok\n");
  EXPECT_EQ(AskRetryCancel("locked\nfile"), kCancelButton);
  boxes::ShowErrorBox("one\ntwo", 2);
  boxes::ShowErrorBox("plain", 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "box caption=\"S3607\" text=\"locked file\\nS3615\" buttons=RETRYCANCEL "
                         "icon=STOP default=1",
                         "box caption=\"S3607\" text=\"one two\" buttons=OK icon=STOP default=1",
                         "box caption=\"\" text=\"plain\" buttons=OK icon=STOP default=1"}));
}

TEST_F(SettingsTest, Right28IsByte3Bit4OfTheUsersRights) {
  CreateContext(std::vector<std::uint8_t>(ContextSize(), 0));
  EXPECT_FALSE(HasRight28());
  std::vector<std::uint8_t> rights(16, 0);
  // Bytes count from 0, so this is the fourth one, and 0x10 is 1 << 4.
  rights[3] = 0x10;
  SetContextItem(kCtxUserRights, rights);
  EXPECT_TRUE(HasRight28());
  FreeContext();
}

// The loader.
int g_calls = 0;
// Serves as the exported function of the registered modules; the counter shows that a returned
// pointer can really be called.
void Procedure() { ++g_calls; }

class LoaderTest : public SettingsTest {
 protected:
  // A library may have been loaded more than once, so it is freed until its handle is gone.
  // Unregistering comes after that, and leaves the next test to start with none of these modules.
  void TearDown() override {
    for (const char* name : {"CVCALLS", "CVNETAPI", "CVIPXSPX"}) {
      while (winsys::HINSTANCE h = winsys::GetModuleHandle(name)) winsys::FreeLibrary(h);
      winsys::UnregisterModule(name);
    }
    SettingsTest::TearDown();
  }
  // Returns the text of the last error box shown by the call, or an empty string if the call came
  // back normally. The recording is cleared first so that boxes from earlier calls don't count.
  std::string FatalTextOf(const std::function<void()>& call) {
    recording::Reset();
    try {
      call();
    } catch (const FatalUnwind&) {
      return recording::CallsOf("ShowErrorBox").back().args[0];
    }
    return "";
  }
};

TEST_F(LoaderTest, NetworkNamesGoToTheCommonLibraryFirst) {
  winsys::RegisterModule("CVCALLS", {{"Attach", 0, winsys::AsFarProc(Procedure)}});
  winsys::RegisterModule("CVIPXSPX", {{"IpxOpen", 0, winsys::AsFarProc(Procedure)}});
  winsys::HINSTANCE slot = 0;
  EXPECT_NE(LoadLibraryProc(&slot, "CVNETAPI.DLL", "Attach"), nullptr);
  EXPECT_EQ(winsys::GetModuleHandle("CVCALLS"), slot);
  winsys::HINSTANCE ipx = 0;
  EXPECT_NE(LoadLibraryProc(&ipx, "CVIPXSPX.DLL", "IpxOpen"), nullptr);
  EXPECT_EQ(winsys::GetModuleHandle("CVIPXSPX"), ipx);
  // Without a library name the slot's library is used.
  auto attach = reinterpret_cast<void (*)()>(LoadLibraryProc(&slot, nullptr, "Attach"));
  attach();
  EXPECT_EQ(g_calls, 1);
  // With neither a library nor a procedure name the result is null, without a fatal error.
  EXPECT_EQ(LoadLibraryProc(&slot, nullptr, nullptr), nullptr);
}

// CVCALLS is not registered here, so the loader falls back to the name it was given and the slot
// receives that library's handle.
TEST_F(LoaderTest, TheRequestedLibraryIsTriedWhenTheCommonOneIsMissing) {
  winsys::RegisterModule("CVNETAPI", {{"Login", 0, winsys::AsFarProc(Procedure)}});
  winsys::HINSTANCE slot = 0;
  EXPECT_NE(LoadLibraryProc(&slot, "CVNETAPI.DLL", "Login"), nullptr);
  EXPECT_EQ(winsys::GetModuleHandle("CVNETAPI"), slot);
}

TEST_F(LoaderTest, MissingLibrariesAndProceduresAreFatalWithTheirText) {
  // The odd starting value shows that a failed load sets the slot to 0. The text names CVCALLS.DLL
  // although CVNOPE.DLL was requested.
  winsys::HINSTANCE slot = 99;
  EXPECT_EQ(FatalTextOf([&] { LoadLibraryProc(&slot, "CVNOPE.DLL", "X"); }),
            "S514 CVCALLS.DLL: 2");
  EXPECT_EQ(LastErrorText(), "S514 CVCALLS.DLL: 2");
  EXPECT_EQ(slot, 0u);
  winsys::RegisterModule("CVCALLS", {{"Attach", 0, winsys::AsFarProc(Procedure)}});
  EXPECT_EQ(FatalTextOf([&] { LoadLibraryProc(&slot, "CVCALLS.DLL", "Detach"); }),
            "S503 Detach");
  EXPECT_EQ(LastErrorText(), "S503 Detach");
}

}  // namespace
}  // namespace ql::core
