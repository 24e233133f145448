// The client's hand-over of a file to the viewer control: a stand-in viewer library of the
// test, found through SCC.INI in a Windows directory of the test's drive.
#include "winclient/viewer_hookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/fatal_error.h"
#include "core/file_handle_list.h"
#include "core/string_files.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/winsys.h"
#include "winclient/status_line.h"
#include "winclient/tests/client_dataset.h"

namespace {

using namespace ql;
using namespace ql::winsys;

// Plays the viewer library inside the test process and records what the client sends it. The
// registered module's LibMain registers the window class, whose procedure logs each viewer message
// in a shared list and answers it. The client finds the library through the LoadDir that a test
// writes to scc.ini, so that file must exist before the viewer is run. Afterwards the tests
// compare the log, the count of reserved file handles and the status text.
struct ViewerCall {
  UINT message;
  WPARAM wParam;
  std::string path;
};
// The list is static because the window procedure is a plain function and cannot reach the
// fixture. It outlives a test, so SetUp and the loop below clear it.
std::vector<ViewerCall>& ViewerCalls() {
  static std::vector<ViewerCall> calls;
  return calls;
}

// Answers 2024 with 5 for a file whose name holds "LOCKED", else 0.
LRESULT TestViewerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= 2000 && message < 2100) {
    // Only message 2024 carries a path; for the others lParam is not read as a pointer.
    const std::string path = message == 2024 ? reinterpret_cast<const char*>(lParam) : "";
    ViewerCalls().push_back({message, wParam, path});
    return path.find("LOCKED") != std::string::npos ? 5 : 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

BOOL TestViewerMain(HINSTANCE instance) {
  WNDCLASS wc;
  wc.lpfnWndProc = TestViewerProc;
  wc.hInstance = instance;
  wc.lpszClassName = "SCCVIEWER59";
  return RegisterClass(wc) != 0;
}

// The class has to go when the library is unloaded, or registering it at the next load would fail.
int TestViewerExit(int) { return UnregisterClass("SCCVIEWER59", 0); }

class ViewerHookup : public ql::winclient::testing::ClientDatasetTest {
 protected:
  void SetUp() override {
    ClientDatasetTest::SetUp();
    ViewerCalls().clear();
    // The code comes from this registration; the sc59vw.dll written below is mere text in the
    // folder that LoadDir names.
    RegisterModule("SC59VW", {{"LibMain", 0, AsFarProc(&TestViewerMain)}, {"WEP", 0, AsFarProc(&TestViewerExit)}});
    windows_ = HostFile("C:\\WIN");
    std::filesystem::create_directories(windows_);
    ::setenv("QL_WINDIR", windows_.c_str(), 1);
    std::filesystem::create_directories(HostFile("C:\\VIEWER"));
    std::ofstream(HostFile("C:\\VIEWER") + "/sc59vw.dll") << "stand-in";
    frame_ = OpenFrame(16);
    winclient::CreateStatusLine();
  }
  // The variable and the module are registered for the whole process, so both are withdrawn before
  // the base class cleans up.
  void TearDown() override {
    ::unsetenv("QL_WINDIR");
    UnregisterModule("SC59VW");
    ClientDatasetTest::TearDown();
  }
  static std::string HostFile(const std::string& dos) { return dosfs::HostPath(dos).value(); }
  void WriteSccIni(const std::string& loadDir) {
    std::ofstream(windows_ + "/scc.ini") << "[SCCVIEWER59]\r\nLoadDir=" << loadDir << "\r\n";
  }
  // Tests compare this count before and after a run, so reservations made elsewhere do not matter.
  static long Reservations() {
    const auto& e = core::CurrentFileHandleList().entries;
    return std::count(e.begin(), e.end(), core::kReservation);
  }
  std::string windows_;
  HWND frame_ = 0;
};

TEST_F(ViewerHookup, TheViewerTakesTheFileAndActsWithTheFrameAsOwner) {
  // The folder is accepted with or without a closing backslash and in either case.
  for (const std::string loadDir : {"C:\\VIEWER", "c:\\viewer\\"}) {
    ViewerCalls().clear();
    WriteSccIni(loadDir);
    const long before = Reservations();
    winclient::RunViewerOnFile("C:\\DOCS\\REPORT.TXT");
    // The order is fixed: three messages of preparation, the file, then the action. The size is
    // asserted because the lines below index the list.
    ASSERT_EQ(ViewerCalls().size(), 5u) << loadDir;
    EXPECT_EQ(ViewerCalls()[0].message, 2056u);
    EXPECT_EQ(ViewerCalls()[0].wParam, 2000u);
    EXPECT_EQ(ViewerCalls()[1].wParam, 2u);
    EXPECT_EQ(ViewerCalls()[2].wParam, 0xE001u);
    EXPECT_EQ(ViewerCalls()[3].path, "C:\\DOCS\\REPORT.TXT");
    EXPECT_EQ(ViewerCalls()[4].message, 2049u);
    EXPECT_EQ(ViewerCalls()[4].wParam, static_cast<WPARAM>(frame_));
    EXPECT_EQ(Reservations(), before);
    EXPECT_EQ(GetModuleHandle("SC59VW"), 0u) << "unloaded again";
    EXPECT_EQ(winclient::StatusText(), core::StringText(2293));
  }
}

TEST_F(ViewerHookup, AFileTheViewerRefusesIsReportedAndTheReservationsGoBack) {
  WriteSccIni("C:\\VIEWER");
  // The 5 is the answer of TestViewerProc to a LOCKED path. The backslashes are escaped twice,
  // once for C++ and once for the script.
  LoadUiScriptText("box ok \"'C:\\\\DOCS\\\\LOCKED.TXT': 5\"\n");
  const long before = Reservations();
  winclient::RunViewerOnFile("C:\\DOCS\\LOCKED.TXT");
  // The three preparations and the file are sent, but the closing 2049 is not.
  ASSERT_EQ(ViewerCalls().size(), 4u) << "nothing is acted on";
  EXPECT_EQ(Reservations(), before);
  EXPECT_EQ(winclient::StatusText(), core::StringText(2293));
}

TEST_F(ViewerHookup, AViewerThatCannotBeLoadedEndsTheRun) {
  for (const std::string loadDir : {"", "C:\\NOWHERE"}) {
    WriteSccIni(loadDir);
    // Caught by hand because the code inside the exception is checked as well as its type.
    try {
      winclient::LoadClientViewer();
      ADD_FAILURE() << "loaded from \"" << loadDir << "\"";
    } catch (const core::FatalUnwind& unwind) {
      EXPECT_EQ(unwind.code, core::kFatalWithText);
    }
  }
}

}  // namespace
