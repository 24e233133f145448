/*
 * Picks a file or a directory with the common open-file dialog and gives back a checked,
 * lower-cased path. BrowseForPath first moves the process's drive and directory to where the given
 * path points, because the dialog is started from the current directory, then runs the dialog with
 * a hook and puts drive and directories back before it looks at the answer. In directory mode
 * DirectoryHook takes over the OK button, writes the chosen directory into BrowseForPath's buffer
 * and ends the dialog itself.
 */
#include "winclient/browse.h"

#include <array>
#include <cstring>
#include <optional>

#include "core/format_text.h"
#include "core/hooks.h"
#include "core/string_files.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/ansi_text.h"
#include "platform/winsys/dialog.h"
#include "platform/winsys/file_dialog.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "winclient/window_helpers.h"

namespace ql::winclient {
namespace {

using namespace winsys;

// Buffers in this code have one byte more than this, so a path of exactly 80 characters survives
// the dialog uncut and is then refused by the kLongestPath test.
constexpr std::size_t kPathLimit = 80;
// What a caller's 80-byte buffer holds: the path with its terminator.
constexpr std::size_t kLongestPath = kPathLimit - 1;
constexpr int kPathTooLongId = 3975;
constexpr int kFileNameLabel = 1090, kFileNameEdit = 1152, kDirectoryList = 1121,
              kDriveList = 1137;
constexpr std::array<int, 4> kHiddenInDirectoryMode = {1089, 1120, 1136, 1088};
// Posted to itself by the directory hook: show the current directory in the name edit
// once the dialog's own OK has changed into the directory typed.
constexpr UINT kRefreshMessage = WM_USER + 77;

constexpr const char* kFileFilter =
    "All Files (*.*)|*.*|Document Files (*.DOC)|*.DOC|Text Files (*.TXT)|*.TXT|Write Files "
    "(*.WRI)|*.WRI|Excel Files (*.XL*)|*.XL*|1-2-3 Files (*.WK*)|*.WK*|dBase Files "
    "(*.DBF)|*.DBF|";

// Drives count from 1, so 3 gives "c:\".
std::string DriveRoot(int drive) { return std::string(1, static_cast<char>('a' + drive - 1)) + ":\\"; }

// Drive 0 stands for the current one. With drive 3 and the directory "DOCS" the answer is
// "c:\docs"; a drive without a readable directory answers an empty string.
std::string CurrentDirectoryOf(int drive) {
  const int d = drive == 0 ? dosfs::CurrentDrive() : drive;
  const std::optional<std::string> dir = dosfs::CurrentDirectory(d);
  if (!dir) return "";
  return AnsiLower(DriveRoot(d) + *dir);
}

// The last character of the list separates its parts; each becomes a terminator.
std::string TerminatedFilter(std::string list) {
  // The list must not be empty, as back() needs a last character.
  const char separator = list.back();
  for (char& c : list)
    if (c == separator) c = '\0';
  // The list already ends in a terminator by now; this second one marks the end of the whole
  // filter.
  return list + '\0';
}

// Answering 0 leaves a message to the dialog's own handling, and 1 keeps it from the dialog.
UINT DirectoryHook(HWND dialog, UINT message, WPARAM wParam, char* fileBuffer) {
  if (message == WM_INITDIALOG) {
    CentreWindow(dialog);
    SetDlgItemText(dialog, kFileNameLabel, core::StringText(3966));
    for (int id : kHiddenInDirectoryMode) {
      EnableWindow(GetDlgItem(dialog, id), 0);
      ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
    }
    if (fileBuffer[0] == '\0') SetDlgItemText(dialog, kFileNameEdit, CurrentDirectoryOf(0));
    return 0;
  }
  if (message == kRefreshMessage) {
    SetDlgItemText(dialog, kFileNameEdit, CurrentDirectoryOf(0));
    SendDlgItemMessage(dialog, kFileNameEdit, EM_SETSEL, 0, -1);
    return 1;
  }
  if (message != WM_COMMAND || LOWORD(wParam) != IDOK) return 0;
  const std::string current = CurrentDirectoryOf(0);
  std::string text = AnsiLower(GetDlgItemText(dialog, kFileNameEdit));
  // Makes "c:\docs\" equal to the current "c:\docs"; the length test spares a root such as "c:\".
  if (text.size() > 3 && text.back() == '\\') text.pop_back();
  const HWND focus = GetFocus();
  // With the focus in a list, OK means opening the highlighted entry, so it never chooses, even
  // when the name edit matches the current directory.
  const bool inLists =
      focus == GetDlgItem(dialog, kDirectoryList) || focus == GetDlgItem(dialog, kDriveList);
  if (inLists || text.substr(0, kPathLimit) != current.substr(0, kPathLimit)) {
    // Posted rather than sent, so that it waits in the queue until the dialog has dealt with the
    // OK that the 0 below lets through.
    PostMessage(dialog, kRefreshMessage, 0, 0);
    return 0;  // the dialog's own OK changes into the directory
  }
  // Needs a buffer of at least 81 bytes: up to 80 characters and the terminator at index 80.
  std::strncpy(fileBuffer, current.c_str(), kPathLimit);
  fileBuffer[kPathLimit] = '\0';
  EndDialog(dialog, 1);
  return 1;
}

}  // namespace

std::string BrowseForPath(HWND owner, const std::string& path, int mode) {
  const int startDrive = dosfs::CurrentDrive();
  const std::string startDirectory = CurrentDirectoryOf(startDrive);
  std::string driveDirectory;  // the given drive's own current directory, when it has one
  std::array<char, kPathLimit + 1> file{};

  if (!path.empty()) {
    std::string p = path;
    if (p.size() >= 2 && p[1] == ':') {
      const int drive = AnsiUpperChar(p[0]) - 'A' + 1;
      // Each drive has a current directory of its own, so the one of the given drive is noted
      // before the steps below change it.
      if (dosfs::SetCurrentDrive(drive)) driveDirectory = CurrentDirectoryOf(drive);
    }
    const bool driveOnly = p.size() >= 2 && p[1] == ':' && (p.size() == 2 || (p.size() == 3 && p[2] == '\\'));
    if (driveOnly) {
      if (p.size() == 3) dosfs::ChangeDirectory(p);  // "C:" alone keeps the drive's own
    } else {
      if (mode == kBrowseFile) {
        const std::size_t cut = p.find_last_of('\\');
        if (cut != std::string::npos) {
          // "c:\docs\a.txt" changes into "c:\docs", but "c:\a.txt" must keep its backslash, as
          // "c:" alone would not name the root.
          dosfs::ChangeDirectory(cut == 2 && p[1] == ':' ? p.substr(0, 3) : p.substr(0, cut));
          p = p.substr(cut + 1);
        }
        std::strncpy(file.data(), p.c_str(), kPathLimit);
      } else {
        if (p.size() > 3 && p.back() == '\\') p.pop_back();
        dosfs::ChangeDirectory(p);
      }
    }
  }

  OPENFILENAME ofn;
  ofn.hwndOwner = owner;
  ofn.hInstance = GetProgramInstance();
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = CurrentDirectoryOf(0);
  ofn.lpstrTitle = core::StringText(3974);
  // OFN_NOCHANGEDIR does not cover the directory changes made above; those are undone after the
  // dialog.
  ofn.Flags = OFN_PATHMUSTEXIST | OFN_ENABLEHOOK | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  char* buffer = file.data();
  if (mode == kBrowseFile) {
    ofn.lpstrFilter = TerminatedFilter(kFileFilter);
    ofn.nFilterIndex = 1;
    ofn.lpfnHook = [](HWND dialog, UINT message, WPARAM, LPARAM) -> UINT {
      if (message == WM_INITDIALOG) CentreWindow(dialog);
      return 0;
    };
  } else {
    // Capturing the bare pointer works because the dialog is modal: the hook is done before `file`
    // goes out of scope.
    ofn.lpfnHook = [buffer](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> UINT {
      return DirectoryHook(dialog, message, wParam, buffer);
    };
  }
  const BOOL chosen = GetOpenFileName(&ofn);

  // Both paths carry their drive letter, which names the drive each one resets; the current drive
  // is switched back last.
  if (!driveDirectory.empty()) dosfs::ChangeDirectory(driveDirectory);
  dosfs::ChangeDirectory(startDirectory);
  dosfs::SetCurrentDrive(startDrive);

  if (!chosen) return "";
  std::string result = AnsiLower(std::string(file.data()));
  // The backslash comes before the length test and counts in it: a directory of 79 characters
  // without one grows to 80 and is refused.
  if (mode == kBrowseDirectory && (result.empty() || result.back() != '\\')) result += '\\';
  if (result.size() > kLongestPath) {
    core::hooks::ShowErrorBox(core::FormatText("%s (%u)", core::StringText(kPathTooLongId).c_str(),
                                               static_cast<unsigned>(kLongestPath)).c_str(), 2);
    return "";
  }
  return result;
}

}  // namespace ql::winclient
