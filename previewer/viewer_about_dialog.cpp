// The About dialog of the viewer-control previewer: the program's icon and title, the
// notices of the program and of the viewer it hosts, and OK.
#include "core/string_files.h"
#include "platform/winsys/winsys.h"
#include "previewer/viewer_host.h"

namespace ql::previewer::viewerhost {

using namespace winsys;

void RegisterAboutDialog() {
  DialogTemplate t;
  t.name = "ABOUTDLG";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.x = 40;
  t.y = 30;
  t.cx = 200;
  t.cy = 86;
  t.caption = "About";
  t.items = {
      {"static", -1, "QuilsysIcon", 8, 8, 16, 16, SS_ICON},
      {"static", 101, "", 32, 8, 160, 8, SS_LEFT},
      {"static", -1, "Part of the document-management system; licensed to its users.", 32, 20, 160, 16, SS_LEFT},
      {"static", -1, "The document viewer it hosts is licensed separately by its makers.", 32, 40, 160, 16,
       SS_LEFT},
      {"button", IDOK, "OK", 80, 64, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
  };
  RegisterDialogTemplate(t);
}

BOOL ABOUTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      SetDlgItemText(dialog, 101, core::StringText(kCaptionText));
      return 1;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 1);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace ql::previewer::viewerhost
