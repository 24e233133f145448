/*
 * Runs the modal open and save dialogs. RunFileDialog builds a template from the caller's
 * OPENFILENAME, and its dialog procedure fills the controls and passes commands to
 * DefaultHandling. The current drive and directory of dosfs serve as the browsing position:
 * ChangeTo moves it and FillLists must follow to show the new place. A chosen file goes through
 * AcceptFile, which writes the path and its offsets into the caller's structure and ends the
 * dialog with 1, while Cancel and a buffer that is too small end it with 0. The Session lives on
 * RunFileDialog's stack for one run, and the error code is shared by both dialogs and reset at the
 * start of each run.
 */
#include "platform/winsys/file_dialog.h"

#include <cstring>
#include <vector>

#include "platform/dosfs/dosfs.h"
#include "platform/winsys/ansi_text.h"
#include "platform/winsys/dialog.h"
#include "platform/winsys/message_box.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys {

namespace {

constexpr int kFileNameLabel = 1090, kFileName = 1152, kFileList = 1120, kDirText = 1088,
              kDirList = 1121, kTypeLabel = 1089, kTypes = 1136, kDriveLabel = 1091, kDrives = 1137,
              kHelp = 1038, kReadOnly = 1040;
constexpr int kNoId = -1;

// Answers a reference, so callers set the code by assigning to the call.
DWORD& LastError() {
  static DWORD error = 0;
  return error;
}

struct Session {
  OPENFILENAME* ofn = nullptr;
  bool save = false;
  std::vector<std::string> patterns;  // of the filter list
  // Stays "*.*" when the filter list has no entry at the chosen index.
  std::string pattern = "*.*";
  // Counted from 1 for A:, as the letter arithmetic in Restore expects; 3 is C:.
  int startDrive = 0;
  std::string startDirectory;
};

// Splits at each '\0' and stops at the first empty part, so "Text\0*.txt\0\0" gives the one pair
// {"Text", "*.txt"}. A string without the final zeros works too, because its end closes the last
// part.
std::vector<std::pair<std::string, std::string>> FilterPairs(const std::string& filter) {
  std::vector<std::pair<std::string, std::string>> out;
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < filter.size()) {
    std::size_t end = filter.find('\0', i);
    if (end == std::string::npos) end = filter.size();
    if (end == i) break;
    parts.push_back(filter.substr(i, end - i));
    i = end + 1;
  }
  // The bound k + 1 drops a last description that has no pattern after it.
  for (std::size_t k = 0; k + 1 < parts.size(); k += 2) out.push_back({parts[k], parts[k + 1]});
  return out;
}

std::string CurrentDosDirectory() {
  const int drive = dosfs::CurrentDrive();
  std::string dir = dosfs::CurrentDirectory(0).value_or("");
  return std::string(1, static_cast<char>('a' + drive - 1)) + ":\\" + AnsiLower(dir);
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Changes drive and directory as the dialog's own OK does; false when it is no directory.
bool ChangeTo(const std::string& path) {
  std::string p = path;
  if (p.size() >= 2 && p[1] == ':') {
    const int drive = AnsiUpperChar(p[0]) - 'A' + 1;
    if (!dosfs::IsDriveMapped(drive)) return false;
    if (p.size() == 2 || (p.size() == 3 && (p[2] == '\\' || p[2] == '/'))) return dosfs::SetCurrentDrive(drive);
    // The directory is changed before the drive, so a path that fails here leaves the current
    // drive as it was.
    if (!dosfs::ChangeDirectory(p)) return false;
    return dosfs::SetCurrentDrive(drive);
  }
  return dosfs::ChangeDirectory(p);
}

// Rereads all three lists from the current drive and directory. Each is emptied first because
// LB_DIR and CB_DIR add to what is already there.
void FillLists(HWND dlg, Session& s) {
  SendDlgItemMessage(dlg, kFileList, LB_RESETCONTENT, 0, 0);
  SendDlgItemMessage(dlg, kFileList, LB_DIR, 0, reinterpret_cast<LPARAM>(s.pattern.c_str()));
  SendDlgItemMessage(dlg, kDirList, LB_RESETCONTENT, 0, 0);
  SendDlgItemMessage(dlg, kDirList, LB_DIR, 0x8010, reinterpret_cast<LPARAM>("*.*"));
  SendDlgItemMessage(dlg, kDrives, CB_RESETCONTENT, 0, 0);
  SendDlgItemMessage(dlg, kDrives, CB_DIR, 0xC000, reinterpret_cast<LPARAM>("*.*"));
  // Drive entries have the form "[-c-]", so drive 3 is looked up under that text; -1 makes the
  // search begin at the first entry.
  std::string drive = std::string("[-") + static_cast<char>('a' + dosfs::CurrentDrive() - 1) + "-]";
  SendDlgItemMessage(dlg, kDrives, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(drive.c_str()));
  SetDlgItemText(dlg, kDirText, CurrentDosDirectory());
}

// Ends the dialog with the file named by text, or answers false after telling why.
bool AcceptFile(HWND dlg, Session& s, const std::string& text) {
  OPENFILENAME* ofn = s.ofn;
  std::optional<std::string> full = dosfs::TrueName(text);
  const DWORD flags = ofn->Flags;
  const std::string caption = ofn->lpstrTitle.empty() ? (s.save ? "Save As" : "Open") : ofn->lpstrTitle;
  if (!full) {
    if (!(flags & OFN_NOVALIDATE)) {
      MessageBox(dlg, text + "\nPath not found.\nPlease verify that the correct path was given.", caption,
                 MB_OK | MB_ICONEXCLAMATION);
      return false;
    }
    // With OFN_NOVALIDATE a name that cannot be resolved goes on as typed, still subject to the
    // checks below.
    full = text;
  }
  std::string path = AnsiLower(*full);
  if ((flags & OFN_FILEMUSTEXIST) && !dosfs::HostPath(path, true)) {
    MessageBox(dlg, path + "\nFile not found.\nPlease verify that the correct file name was given.", caption,
               MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  if (s.save && (flags & OFN_OVERWRITEPROMPT) && dosfs::HostPath(path, true)) {
    if (MessageBox(dlg, path + " already exists.\nDo you want to replace it?", caption,
                   MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
      return false;
  }
  // The buffer must also hold the closing zero: a path of 12 characters needs nMaxFile of at least
  // 13.
  if (!ofn->lpstrFile || path.size() + 1 > ofn->nMaxFile) {
    LastError() = FNERR_BUFFERTOOSMALL;
    if (ofn->lpstrFile && ofn->nMaxFile >= 2) {
      // The needed size goes into the first two bytes, low byte first. A path of 299 characters
      // needs 300 bytes, 0x012C, stored as 0x2C and 0x01.
      ofn->lpstrFile[0] = static_cast<char>((path.size() + 1) & 0xFF);
      ofn->lpstrFile[1] = static_cast<char>(((path.size() + 1) >> 8) & 0xFF);
    }
    // Result 0 makes the caller see failure, and the code set above tells it apart from Cancel.
    // The true answered here only says that the dialog has ended.
    EndDialog(dlg, 0);
    return true;
  }
  std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
  // For "c:\docs\a.txt" the last separator is at 7, so the file offset is 8; the dot is at 9, so
  // the extension offset is 10.
  std::size_t slash = path.find_last_of("\\:");
  ofn->nFileOffset = static_cast<WORD>(slash == std::string::npos ? 0 : slash + 1);
  std::size_t dot = path.rfind('.');
  // A dot in a directory name does not count: in "c:\a.b\file" the dot at 4 lies before file
  // offset 7, so the extension offset becomes 11, the closing zero.
  ofn->nFileExtension = static_cast<WORD>(dot == std::string::npos || dot < ofn->nFileOffset ? path.size() : dot + 1);
  EndDialog(dlg, 1);
  return true;
}

// Changes into the directory (or drive) chosen in the directory list.
void OpenChosenDirectory(HWND dlg, Session& s) {
  int at = static_cast<int>(SendDlgItemMessage(dlg, kDirList, LB_GETCURSEL, 0, 0));
  if (at < 0) return;
  char name[260];
  SendDlgItemMessage(dlg, kDirList, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(name));
  std::string dir(name);
  // Directory entries come in brackets: "[docs]" becomes "docs" and "[..]" becomes "..".
  if (dir.size() > 2 && dir.front() == '[') dir = dir.substr(1, dir.size() - 2);
  if (ChangeTo(dir)) FillLists(dlg, s);
}

// Tries the meanings of the typed text in a fixed order: a pattern, then a directory, then a file.
// The first two keep the dialog open with fresh lists; only a file can end it.
void Ok(HWND dlg, Session& s) {
  // Enter in the directory list opens the directory chosen there, as a double click does.
  if (GetFocus() == GetDlgItem(dlg, kDirList)) {
    OpenChosenDirectory(dlg, s);
    return;
  }
  std::string text = GetDlgItemText(dlg, kFileName);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.empty()) return;
  if (HasWildcard(text)) {
    std::size_t slash = text.find_last_of("\\:");
    if (slash != std::string::npos) {
      // The backslash is cut off but a colon is kept: "c:\docs\*.txt" changes to "c:\docs", and
      // "c:*.txt" changes to "c:". If the change fails, the pattern and lists stay as they were.
      if (!ChangeTo(text.substr(0, text[slash] == ':' ? slash + 1 : slash))) return;
      text = text.substr(slash + 1);
    }
    s.pattern = text;
    FillLists(dlg, s);
    SetDlgItemText(dlg, kFileName, s.pattern);
    return;
  }
  // This must come before AcceptFile, or the name of a directory would be answered as the chosen
  // file.
  if (ChangeTo(text)) {
    FillLists(dlg, s);
    SetDlgItemText(dlg, kFileName, s.pattern);
    return;
  }
  AcceptFile(dlg, s, text);
}

void Restore(const Session& s) {
  dosfs::SetCurrentDrive(s.startDrive);
  // The saved directory has no drive or leading backslash, so both are put back: drive 3 with
  // "DOCS" gives "C:\DOCS".
  std::string back = std::string(1, static_cast<char>('A' + s.startDrive - 1)) + ":\\" + s.startDirectory;
  dosfs::ChangeDirectory(back);
}

// Answers 1 for commands of the controls it knows, even when there was nothing to do, and 0 for
// everything else.
BOOL DefaultHandling(HWND dlg, Session& s, UINT msg, WPARAM wp) {
  if (msg != WM_COMMAND) return 0;
  const int id = LOWORD(wp), code = HIWORD(wp);
  switch (id) {
    case IDOK: Ok(dlg, s); return 1;
    case IDCANCEL: EndDialog(dlg, 0); return 1;
    case kFileList: {
      int at = static_cast<int>(SendDlgItemMessage(dlg, kFileList, LB_GETCURSEL, 0, 0));
      if (at < 0) return 1;
      char name[260];
      SendDlgItemMessage(dlg, kFileList, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(name));
      // The name is copied before a double click calls Ok, since Ok reads its file from this edit.
      SetDlgItemText(dlg, kFileName, name);
      if (code == LBN_DBLCLK) Ok(dlg, s);
      return 1;
    }
    case kDirList: {
      if (code == LBN_DBLCLK) OpenChosenDirectory(dlg, s);
      return 1;
    }
    case kDrives: {
      if (code != CBN_SELCHANGE) return 1;
      std::string drive = GetDlgItemText(dlg, kDrives);
      // The entry "[-c-]" has five characters with the letter at index 2, which turns into "c:".
      // The lists are reread only if the drive could be entered.
      if (drive.size() == 5 && ChangeTo(std::string(1, drive[2]) + ":")) FillLists(dlg, s);
      return 1;
    }
    case kTypes: {
      if (code != CBN_SELCHANGE) return 1;
      int at = static_cast<int>(SendDlgItemMessage(dlg, kTypes, CB_GETCURSEL, 0, 0));
      // The patterns were stored in the order in which the descriptions were added to the combo,
      // so the same index serves both.
      if (at >= 0 && at < static_cast<int>(s.patterns.size())) {
        s.pattern = s.patterns[static_cast<std::size_t>(at)];
        FillLists(dlg, s);
        SetDlgItemText(dlg, kFileName, s.pattern);
      }
      return 1;
    }
    default:
      return 0;
  }
}

DialogTemplate FileTemplate(const OPENFILENAME& ofn, bool save) {
  DialogTemplate t;
  t.name = save ? "FileSave" : "FileOpen";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.x = 36;
  t.y = 24;
  t.cx = 264;
  t.cy = 134;
  t.caption = ofn.lpstrTitle.empty() ? (save ? "Save As" : "Open") : ofn.lpstrTitle;
  const DWORD tab = WS_TABSTOP;
  // The last field of an item is its hidden flag: Help is hidden without OFN_SHOWHELP, Read Only
  // with OFN_HIDEREADONLY.
  t.items = {
      {"static", kFileNameLabel, "File &Name:", 6, 6, 76, 9, SS_LEFT},
      {"edit", kFileName, "", 6, 16, 90, 12, ES_AUTOHSCROLL | ES_OEMCONVERT | WS_BORDER | tab},
      {"listbox", kFileList, "", 6, 32, 90, 68, LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | tab},
      {"static", kNoId, "&Directories:", 110, 6, 92, 9, SS_LEFT},
      {"static", kDirText, "", 110, 18, 92, 9, SS_LEFT | SS_NOPREFIX},
      {"listbox", kDirList, "", 110, 32, 92, 68, LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | tab},
      {"static", kTypeLabel, "List Files of &Type:", 6, 104, 90, 9, SS_LEFT},
      {"combobox", kTypes, "", 6, 114, 90, 36, CBS_DROPDOWNLIST | WS_BORDER | WS_VSCROLL | tab},
      {"static", kDriveLabel, "Dri&ves:", 110, 104, 92, 9, SS_LEFT},
      {"combobox", kDrives, "", 110, 114, 92, 68, CBS_DROPDOWNLIST | WS_BORDER | WS_VSCROLL | tab},
      {"button", IDOK, "OK", 208, 6, 50, 14, BS_DEFPUSHBUTTON | tab},
      {"button", IDCANCEL, "Cancel", 208, 24, 50, 14, BS_PUSHBUTTON | tab},
      {"button", kHelp, "&Help", 208, 46, 50, 14, BS_PUSHBUTTON | tab, !(ofn.Flags & OFN_SHOWHELP)},
      {"button", kReadOnly, "&Read Only", 208, 68, 50, 12, BS_AUTOCHECKBOX | tab, (ofn.Flags & OFN_HIDEREADONLY) != 0},
  };
  return t;
}

BOOL RunFileDialog(OPENFILENAME* ofn, bool save) {
  LastError() = 0;
  if (!ofn) {
    LastError() = CDERR_INITIALIZATION;
    return 0;
  }
  Session s;
  s.ofn = ofn;
  s.save = save;
  // Saved before lpstrInitialDir is applied, so Restore goes back to the caller's place and not to
  // the dialog's first directory.
  s.startDrive = dosfs::CurrentDrive();
  s.startDirectory = dosfs::CurrentDirectory(0).value_or("");
  auto filters = FilterPairs(ofn->lpstrFilter);
  for (auto& f : filters) s.patterns.push_back(f.second);
  // nFilterIndex counts from 1; 0 is treated like 1.
  const std::size_t index = ofn->nFilterIndex >= 1 ? ofn->nFilterIndex - 1 : 0;
  if (index < s.patterns.size()) s.pattern = s.patterns[index];
  if (!ofn->lpstrInitialDir.empty()) ChangeTo(ofn->lpstrInitialDir);
  // strnlen keeps the read within nMaxFile even if the buffer has no closing zero.
  std::string startName = ofn->lpstrFile ? std::string(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile)) : "";

  const bool hooked = (ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook;
  DialogTemplate t = FileTemplate(*ofn, save);
  // The procedure captures locals by reference, which holds because the modal call returns before
  // they go out of scope.
  int result = DialogBoxIndirectParam(ofn->hInstance, t, ofn->hwndOwner,
      [&](HWND dlg, UINT msg, WPARAM wp, LPARAM lp) -> BOOL {
        if (msg == WM_INITDIALOG) {
          for (auto& f : filters)
            SendDlgItemMessage(dlg, kTypes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.first.c_str()));
          if (!filters.empty()) SendDlgItemMessage(dlg, kTypes, CB_SETCURSEL, index < filters.size() ? index : 0, 0);
          FillLists(dlg, s);
          SetDlgItemText(dlg, kFileName, startName.empty() ? s.pattern : startName);
          // For this message the hook gets the OPENFILENAME as its lParam, and its answer, not the
          // dialog's, decides about the first focus.
          if (hooked) return static_cast<BOOL>(ofn->lpfnHook(dlg, msg, wp, reinterpret_cast<LPARAM>(ofn)));
          return 1;
        }
        if (hooked && ofn->lpfnHook(dlg, msg, wp, lp)) return 1;
        return DefaultHandling(dlg, s, msg, wp);
      },
      reinterpret_cast<LPARAM>(ofn));
  // Without this flag the directory browsed to stays current after the dialog, also after Cancel.
  if (ofn->Flags & OFN_NOCHANGEDIR) Restore(s);
  if (result < 0) LastError() = CDERR_INITIALIZATION;
  // Only a result of exactly 1 counts as success, so a hook that ends the dialog with another
  // value makes the call answer 0.
  return result == 1 ? 1 : 0;
}

}  // namespace

BOOL GetOpenFileName(OPENFILENAME* ofn) { return RunFileDialog(ofn, false); }
BOOL GetSaveFileName(OPENFILENAME* ofn) { return RunFileDialog(ofn, true); }
DWORD CommDlgExtendedError() { return LastError(); }

}  // namespace ql::winsys
