/*
 * Starts the rebuild tool and carries its exit code back to the shell. After the usage check, main
 * converts the arguments to the DOS code page, sets the process-wide flavour and program id,
 * registers the services that the table code reaches by callback, and hands over to RebuildMain.
 * Inside the recovery point, that routine creates the window, runs the whole job in one blocking
 * call and then empties the message queue. The window handle is shared through State() and core,
 * and both are set before RunRebuild starts.
 */
#include "rebuild/rebuild_main.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fatal_error.h"
#include "core/flavour.h"
#include "core/program_id.h"
#include "core/program_state.h"
#include "corvanet/standins/network_libraries.h"
#include "fulltext/fulltext_services.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/dialog.h"
#include "platform/winsys/gdi.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/system.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "rebuild/dialog_templates.h"
#include "rebuild/driver.h"
#include "rebuild/rebuild_state.h"
#include "storage/document_events.h"

namespace ql::rebuild {
namespace {

using namespace winsys;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

constexpr int kMaxWidth = 640;
constexpr int kMaxHeight = 480;

// Offers the message to the progress dialog, then to the notice dialog. A handle that is 0 or no
// longer names a window is passed over, so a closed dialog left in State() does no harm. True
// means the dialog has already handled the message, and the caller must not dispatch it again.
bool IsModelessDialogMessage(MSG* msg) {
  for (HWND dialog : {State().progressDialog, State().noticeDialog})
    if (dialog != 0 && IsWindow(dialog) && IsDialogMessage(dialog, msg)) return true;
  return false;
}

}  // namespace

LRESULT MAINWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    // Makes GetMessage in RebuildMain return 0; without it that loop would go on waiting after the
    // window is gone.
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

int RebuildMain(HINSTANCE instance, HINSTANCE previous, int argc, char** argv, int show) {
  return core::RunWithRecoveryPoint([&]() -> int {
    if (previous == 0) {
      WNDCLASS wc;
      wc.lpfnWndProc = MAINWNDPROC;
      wc.hInstance = instance;
      wc.hIcon = LoadIcon(instance, "Mend_Icon");
      wc.hCursor = LoadCursor(0, IDC_ARROW);
      wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
      wc.lpszClassName = "MendQLClass";
      if (RegisterClass(wc) == 0) return 0;
    }
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const int width = std::min(screenWidth, kMaxWidth);
    const int height = std::min(screenHeight, kMaxHeight);
    // Centred across, but with only a quarter of the spare height above it. An 800 by 600 screen
    // gives a 640 by 480 window at x = (800 - 640) / 2 = 80 and y = (600 - 480) / 4 = 30. The size
    // never exceeds the screen, so neither coordinate is negative.
    const HWND window = CreateWindow("MendQLClass", "", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                     (screenWidth - width) / 2, (screenHeight - height) / 4, width,
                                     height, 0, 0, instance);
    if (window == 0) return 0;
    State().mainWindow = window;
    core::SetMainWindow(window);
    ShowWindow(window, show);
    UpdateWindow(window);
    EnableWindow(window, FALSE);

    const int result = RunRebuild(argc, argv);

    EnableWindow(window, TRUE);
    DestroyWindow(window);
    core::SetMainWindow(0);
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) {
      if (IsModelessDialogMessage(&msg)) continue;
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    // The code kept from RunRebuild is returned; nothing the message loop handles can change it.
    return result;
  });
}

}  // namespace ql::rebuild

namespace {

constexpr char kUsage[] =
    "usage: mendqlw datapath=DIR:ID [/MENDQL=FIRST-LAST] [/ASKUSERS] [/ALTQL] [/NOARC]\n"
    "               [/WORKSTATION=ID]\n"
    "  Repairs and rebuilds the dataset in the DOS directory DIR with the database id ID\n"
    "  (C: is / unless QL_DRIVES maps it elsewhere); without datapath= the connection string\n"
    "  is read from the file datapath beside the program. Runs headless from the UI script\n"
    "  QL_UI_SCRIPT and writes what it shows to QL_UI_TRANSCRIPT.\n"
    "  Exit code 0, 1 when the rebuild did not finish, 3 when the UI script left a question\n"
    "  unanswered, 144 after a fatal error.\n";

bool AsksForUsage(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "/?") return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Tested on the raw arguments, so help still appears when another argument could not be
  // converted.
  if (AsksForUsage(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The command line arrives from the host in UTF-8; the tool takes it in the DOS code page.
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    std::string why;
    std::optional<std::string> oem = ql::dosfs::Utf8ToOem(argv[i], &why);
    if (!oem) {
      std::fprintf(stderr, "mendqlw: %s: %s\n", argv[i], why.c_str());
      return ql::rebuild::kRunFailed;
    }
    arguments.push_back(std::move(*oem));
  }
  // These pointers lead into the strings of arguments, so they are collected only once that vector
  // is complete: a push_back that reallocates would move the strings and leave earlier pointers
  // dangling. The vector must stay unchanged until RebuildMain returns.
  std::vector<char*> oemArgv;
  for (std::string& a : arguments) oemArgv.push_back(a.data());
  // The closing null follows the argv convention and is not counted in argc.
  oemArgv.push_back(nullptr);
  ql::core::SetFlavour(ql::core::BuildKind::Windows);
  ql::core::SetProgramId(ql::core::kProgramRebuild);
  // The table operations reach the full-text index and the document events through these.
  ql::fulltext::RegisterFullTextServices();
  ql::storage::RegisterDocumentEvents();
  ql::rebuild::RegisterRebuildTemplates();
  // The network client libraries its document events may load by name.
  ql::corvanet::standins::RegisterNetworkLibraries();
  return ql::rebuild::RebuildMain(ql::winsys::GetProgramInstance(), 0, argc, oemArgv.data(),
                                  ql::winsys::SW_SHOWNORMAL);
}
