// Dialogs from templates held in code, modal and modeless, with the dialog manager's
// keyboard handling (IsDialogMessage) and the dialog item helpers.
//
// A template gives the dialog's name (matched without regard to case), style, position and
// client size in dialog units (one unit is 2 pixels each way with the fixed system font),
// caption, and its controls: class ("button", "edit", "static", "listbox", "combobox",
// "scrollbar" or a registered class such as "borshade"), id, text, position, size, style.
// Controls get WS_CHILD, and WS_VISIBLE unless the item is hidden. A position is relative to
// the owner's client area, or to the screen with DS_ABSALIGN or without an owner.
//
// The dialog procedure answers non-zero for a message it handled; WM_INITDIALOG answering
// non-zero puts the focus on the first tab stop. Enter presses the default button (the
// focused push button, else DM_GETDEFID, IDOK to start with), Esc sends IDCANCEL, Tab and
// Shift+Tab walk the tab stops, arrows walk a group, Alt+letter picks the control whose text
// marks that letter with '&'. Each dialog is a transcript line "dialog HWND template=NAME"
// and its end "enddialog HWND RESULT".
#pragma once

#include <string>
#include <vector>

#include "platform/winsys/types.h"

namespace ql::winsys {

struct DialogItem {
  std::string className;
  int id = 0;
  std::string text;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  DWORD style = 0;
  bool hidden = false;
};

struct DialogTemplate {
  std::string name;
  DWORD style = 0;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  std::string caption;
  std::vector<DialogItem> items;
};

// Programs register their templates once at start; a second registration replaces the first.
void RegisterDialogTemplate(DialogTemplate dialogTemplate);
const DialogTemplate* FindDialogTemplate(const std::string& name);

// Modal dialogs answer EndDialog's result, or -1 when the template is unknown or the dialog
// could not be made.
int DialogBox(HINSTANCE instance, const std::string& templateName, HWND owner, DLGPROC proc);
int DialogBoxParam(HINSTANCE instance, const std::string& templateName, HWND owner, DLGPROC proc,
                   LPARAM initParam);
int DialogBoxIndirectParam(HINSTANCE instance, const DialogTemplate& dialogTemplate, HWND owner,
                           DLGPROC proc, LPARAM initParam);
// Modeless dialogs: the program's loop hands their messages to IsDialogMessage.
HWND CreateDialog(HINSTANCE instance, const std::string& templateName, HWND owner, DLGPROC proc);
HWND CreateDialogParam(HINSTANCE instance, const std::string& templateName, HWND owner, DLGPROC proc,
                       LPARAM initParam);
HWND CreateDialogIndirectParam(HINSTANCE instance, const DialogTemplate& dialogTemplate, HWND owner,
                               DLGPROC proc, LPARAM initParam);
BOOL EndDialog(HWND dialog, int result);
BOOL IsDialogMessage(HWND dialog, MSG* msg);
LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// The template name a dialog was made from ("" for other windows).
std::string DialogTemplateName(HWND dialog);
bool IsDialogWindow(HWND hwnd);

HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemText(HWND dialog, int id, const std::string& text);
std::string GetDlgItemText(HWND dialog, int id);
UINT GetDlgItemText(HWND dialog, int id, char* out, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
void MapDialogRect(HWND dialog, RECT* rect);
DWORD GetDialogBaseUnits();

}  // namespace ql::winsys
