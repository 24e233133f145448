// The common open and save dialogs over the real directories of the DOS file namespace
// (platform/dosfs), answered by the UI script ("file PATH" types PATH into the file-name edit
// and presses OK; "file cancel" presses Cancel; the other actions reach its controls).
//
// The dialog has the standard controls with their usual ids, so a program's hook procedure
// finds what it expects: 1090 the "File Name" label, 1152 the file-name edit, 1120 the file
// list, 1088 the current directory, 1121 the directory list, 1089 and 1136 the label and
// combo of file types, 1091 and 1137 the label and combo of drives, IDOK, IDCANCEL, 1038 Help
// (OFN_SHOWHELP), 1040 the read-only box (hidden by OFN_HIDEREADONLY), and two labels
// without an id (-1). OK on a directory (or "..") changes into it and stays open; OK on a
// pattern lists it; OK on a file ends the dialog with its full path in lower case, after the
// checks the flags ask for (a failed check shows a message box). A hook procedure
// (OFN_ENABLEHOOK) sees every message first, WM_INITDIALOG after the dialog has filled its
// controls; a non-zero answer means it handled the message.
#pragma once

#include <functional>
#include <string>

#include "platform/winsys/types.h"

namespace ql::winsys {

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_SHOWHELP = 0x00000010;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_NOVALIDATE = 0x00000100;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;

constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

using LPOFNHOOKPROC = std::function<UINT(HWND, UINT, WPARAM, LPARAM)>;

struct OPENFILENAME {
  HWND hwndOwner = 0;
  HINSTANCE hInstance = 0;
  // Pairs of a description and a pattern, each ending in '\0', the list ending in "\0\0".
  std::string lpstrFilter;
  DWORD nFilterIndex = 1;
  char* lpstrFile = nullptr;  // in: the starting name; out: the chosen path
  DWORD nMaxFile = 0;
  std::string lpstrInitialDir;
  std::string lpstrTitle;
  DWORD Flags = 0;
  WORD nFileOffset = 0;
  WORD nFileExtension = 0;
  std::string lpstrDefExt;
  LPARAM lCustData = 0;
  LPOFNHOOKPROC lpfnHook;
};

BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);
// Why the last dialog answered FALSE without Cancel (0 after Cancel).
DWORD CommDlgExtendedError();

}  // namespace ql::winsys
