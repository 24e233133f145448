/*
 * Finds the viewer library through the LoadDir entry of its ini file and loads it with that
 * directory current. Failures up to reading the library file show a box and give 0, while a
 * failure of the load itself ends in FatalError. Names go to the DOS file layer as OEM text but
 * appear in messages as ANSI. The drive and directory are saved before the switch and put back
 * before a message is shown.
 */
#include "previewer/viewer_library.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "core/char_case.h"
#include "core/code_pages.h"
#include "core/fatal_error.h"
#include "core/string_files.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/host_paths.h"
#include "platform/winsys/winsys.h"
#include "previewer/viewer_protocol.h"

namespace ql::previewer {

using namespace winsys;

namespace {

constexpr int kCannotReadText = 512;
constexpr int kCannotLoadText = 514;
constexpr char kIniFile[] = "SCC.INI";
constexpr char kSection[] = "SCCVIEWER59";
constexpr char kLoadDirKey[] = "LoadDir";
constexpr int kMaxLoadDir = 144;
constexpr HINSTANCE kFirstValidHandle = 32;

void ShowLoadBox(const std::string& text) { MessageBox(0, text, "Error", MB_OK); }

std::string LoadText(int id, const std::string& path, const std::string& detail) {
  return core::StringText(id) + " " + path + ": " + detail;
}

// 0 when the host file can be read, else the DOS error number of the failure.
int HostReadError(const std::string& hostPath) {
  const int fd = ::open(hostPath.c_str(), O_RDONLY);
  if (fd >= 0) {
    ::close(fd);
    return 0;
  }
  // The box shows DOS error numbers, so errno is translated; codes without a case of their own
  // become kErrIo.
  switch (errno) {
    case ENOENT: return dosfs::kErrFileNotFound;
    case ENOTDIR: return dosfs::kErrPathNotFound;
    case EACCES: case EPERM: case EISDIR: return dosfs::kErrAccessDenied;
    default: return dosfs::kErrIo;
  }
}

// 0 when the DOS file can be read, else its DOS error number.
int DosReadError(const std::string& dosPath) {
  const int handle = dosfs::Open(dosPath, dosfs::kRead);
  if (handle < 0) return dosfs::LastError();
  dosfs::Close(handle);
  return 0;
}

// The current drive and directory, put back when the load is done whatever happened.
class SavedDirectory {
 public:
  // Drives count from 1 for A, and directory 0 asks for that of the current drive.
  SavedDirectory() : drive_(dosfs::CurrentDrive()), directory_(dosfs::CurrentDirectory(0)) {}
  ~SavedDirectory() {
    dosfs::SetCurrentDrive(drive_);
    // The saved directory has no drive or leading backslash: drive 3 with WINDOWS gives
    // C:\WINDOWS. If it could not be read, only the drive is put back.
    if (directory_) dosfs::ChangeDirectory(std::string(1, static_cast<char>('A' + drive_ - 1)) + ":\\" + *directory_);
  }
  SavedDirectory(const SavedDirectory&) = delete;
  SavedDirectory& operator=(const SavedDirectory&) = delete;

 private:
  int drive_;
  std::optional<std::string> directory_;
};

// Makes LoadDir's drive and directory current, so that the viewer finds its own files there.
void EnterLoadDirectory(const std::string& loadDir) {
  if (loadDir.size() >= 2 && loadDir[1] == ':') dosfs::SetCurrentDrive(loadDir[0] - 'A' + 1);
  std::string dir = loadDir.substr(0, loadDir.size() - 1);
  // Without its backslash, C: would mean the current directory of that drive and not its root.
  if (dir.size() == 2 && dir[1] == ':') dir += '\\';
  if (!dir.empty()) dosfs::ChangeDirectory(dir);
}

}  // namespace

HINSTANCE LoadViewerLibrary() {
  std::string windowsDirectory = WindowsDirectory();
  if (windowsDirectory.empty() || windowsDirectory.back() != '/') windowsDirectory += '/';
  const std::string iniPath = windowsDirectory + kIniFile;
  // Tested first because GetPrivateProfileString returns the same empty default for an unreadable
  // file as for a missing key, and the two get different messages.
  if (const int error = HostReadError(ProfileFilePath(kIniFile))) {
    ShowLoadBox(LoadText(kCannotLoadText, iniPath, std::to_string(error)));
    return 0;
  }
  // The cut comes before a separator is added, so the path can be one character longer than the
  // limit.
  std::string loadDir = GetPrivateProfileString(kSection, kLoadDirKey, "", kIniFile).substr(0, kMaxLoadDir);
  if (loadDir.empty()) {
    ShowLoadBox(LoadText(kCannotReadText, iniPath, kLoadDirKey));
    return 0;
  }
  if (loadDir.back() != '\\' && loadDir.back() != '/') loadDir += '\\';
  for (char& c : loadDir) c = core::UpperChar(c);
  const std::string libraryPath = loadDir + viewer::kViewerLibrary;

  HINSTANCE library = 0;
  int readError = 0;
  {
    const std::string dosPath = core::AnsiToOem(libraryPath);
    // The inner block ends this object's life before the error handling below, so neither the box
    // nor FatalError runs in the viewer's directory.
    SavedDirectory saved;
    EnterLoadDirectory(core::AnsiToOem(loadDir));
    // Opening the file first yields a DOS error number for the box; the library is loaded only
    // when that succeeds.
    readError = DosReadError(dosPath);
    if (readError == 0) library = LoadLibrary(dosfs::HostPath(dosPath).value_or(libraryPath));
  }
  if (readError != 0) {
    ShowLoadBox(LoadText(kCannotLoadText, libraryPath, std::to_string(readError)));
    return 0;
  }
  // Values below 32 are the loader's error codes, and the code goes into the message as the
  // detail.
  if (library < kFirstValidHandle)
    core::FatalError(core::kFatalWithText, LoadText(kCannotLoadText, libraryPath, std::to_string(library)));
  return library;
}

}  // namespace ql::previewer
