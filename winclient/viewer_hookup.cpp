/*
 * Runs one file through a zero-size viewer window driven by sent messages: three settings, the
 * path, then the action with the frame. LoadClientViewer moves to the library's DOS drive and
 * directory for the load and goes back to the starting ones before it looks at the result.
 * RunViewerOnFile wraps this in a file-handle reservation and a status text, and undoes its steps
 * in the order window, library, reservation, status.
 */
#include "winclient/viewer_hookup.h"

#include <optional>

#include "core/char_case.h"
#include "core/code_pages.h"
#include "core/fatal_error.h"
#include "core/file_handle_list.h"
#include "core/format_text.h"
#include "core/string_files.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/winsys.h"
#include "winclient/busy_cursor.h"
#include "winclient/status_line.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

using namespace winsys;

constexpr char kViewerClass[] = "SCCVIEWER59";
constexpr char kViewerLibrary[] = "SC59VW.DLL";
constexpr UINT kSetCommandBase = 2056;
constexpr UINT kSetDisplayMode = 2027;
constexpr UINT kSetOptions = 2032;
constexpr UINT kViewFile = 2024;
constexpr UINT kActWithOwner = 2049;
constexpr WPARAM kCommandBase = 2000;
constexpr WPARAM kDisplayMode = 2;
constexpr WPARAM kOptions = 0xE001;
constexpr int kReservations = 6;
constexpr int kMaxLoadDir = 144;
constexpr HINSTANCE kFirstValidHandle = 32;
constexpr int kCannotLoadId = 514;
constexpr int kViewerRefusedId = 799;
constexpr int kPreparingId = 2415;
constexpr int kReadyId = 2293;

void SetStatus(int id) { SetStatusText(core::StringText(id).c_str()); }

}  // namespace

HINSTANCE LoadClientViewer() {
  SetBusyCursor(1);
  std::string loadDir = GetPrivateProfileString(kViewerClass, "LoadDir", "", "SCC.INI").substr(0, kMaxLoadDir);
  const bool named = !loadDir.empty();
  if (named && loadDir.back() != '\\' && loadDir.back() != '/') loadDir += '\\';
  for (char& c : loadDir) c = core::UpperChar(c);
  const std::string oemDir = core::AnsiToOem(loadDir);
  const int drive = dosfs::CurrentDrive();
  const std::optional<std::string> directory = dosfs::CurrentDirectory(0);
  // Drives count from 1 for A, so a directory on D: gives 'D' - 'A' + 1 = 4.
  if (oemDir.size() >= 2 && oemDir[1] == ':') dosfs::SetCurrentDrive(core::UpperChar(oemDir[0]) - 'A' + 1);
  // The closing separator is cut off except for a drive's root: "C:\VIEW\" becomes "C:\VIEW",
  // while the three characters "C:\" stay whole.
  if (oemDir.size() > 1) dosfs::ChangeDirectory(oemDir.size() == 3 && oemDir[1] == ':' ? oemDir : oemDir.substr(0, oemDir.size() - 1));
  const std::string dosLibrary = core::AnsiToOem(loadDir + kViewerLibrary);
  const std::optional<std::string> host = named ? dosfs::HostPath(dosLibrary, true) : std::nullopt;
  // No SCC.INI, no LoadDir or no library file there: the load fails as for a missing file.
  const HINSTANCE library = host ? LoadLibrary(*host) : HINSTANCE{dosfs::kErrFileNotFound};
  dosfs::SetCurrentDrive(drive);
  // Drive number 3 and directory "WORK" give "C:\WORK".
  if (directory) dosfs::ChangeDirectory(std::string(1, static_cast<char>('A' + drive - 1)) + ":\\" + *directory);
  SetBusyCursor(0);
  // Values below 32 are error codes, not handles. The test waits until drive, directory and cursor
  // are back, so a fatal error starts from the restored state.
  if (library < kFirstValidHandle)
    core::FatalError(core::kFatalWithText, core::FormatText("%s %s: %d", core::StringText(kCannotLoadId).c_str(),
                                                            loadDir.c_str(), static_cast<int>(library)));
  return library;
}

void RunViewerOnFile(const std::string& path) {
  SetStatus(kPreparingId);
  for (int i = 0; i < kReservations; ++i) core::TouchFileHandle(core::kReservation);
  const HINSTANCE library = LoadClientViewer();
  const HWND frame = Layer().frame;
  const HWND viewer = CreateWindow(kViewerClass, "", WS_CHILD, 0, 0, 0, 0, frame, 0, GetProgramInstance());
  if (viewer != 0) {
    SendMessage(viewer, kSetCommandBase, kCommandBase, 0);
    SendMessage(viewer, kSetDisplayMode, kDisplayMode, 0);
    SendMessage(viewer, kSetOptions, kOptions, 0);
    // SendMessage returns after the viewer has handled the message, so the pointer into path stays
    // valid throughout. A nonzero answer is shown to the user and skips the owner message.
    const LRESULT refused = SendMessage(viewer, kViewFile, 0, reinterpret_cast<LPARAM>(path.c_str()));
    if (refused != 0)
      MessageBox(frame, core::FormatText("%s '%s': %ld", core::StringText(kViewerRefusedId).c_str(), path.c_str(),
                                         static_cast<long>(refused)),
                 "", MB_OK | MB_ICONSTOP);
    else
      SendMessage(viewer, kActWithOwner, static_cast<WPARAM>(frame), 0);
    // The window has to go before FreeLibrary, which can unload the code behind its class.
    DestroyWindow(viewer);
  }
  FreeLibrary(library);
  for (int i = 0; i < kReservations; ++i) core::TouchFileHandle(-core::kReservation);
  SetStatus(kReadyId);
}

}  // namespace ql::winclient
