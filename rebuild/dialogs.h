// The dialog procedures of mendqlw and the calls that run them. The answers land in
// State(): dialogAnswer (MEND1DLG, MEND2DLG, MEND5DLG), secondAnswer (MEND9DLG, MNDPATHDLG).
#pragma once

#include <string>

#include "platform/winsys/types.h"

namespace ql::rebuild {

void RunIntroductionDialog();  // MEND1DLG
void RunChoiceDialog();        // MEND2DLG
void RunResultDialog();        // MEND5DLG with LastErrorText
void RunOtherUsersDialog();    // MEND9DLG with State().otherUsersText

// The modeless progress dialog MEND3DLG, made visible; the handle is kept in State().
winsys::HWND CreateProgressDialog();
// The merge's count dialog MEND4DLG, in the place of the progress dialog.
winsys::HWND CreateMergeDialog();
// The modeless notice MEND6DLG showing `text`; the handle is kept in State().
winsys::HWND CreateNoticeDialog(const std::string& text);
// Sets a text of the progress (or merge) dialog when it is open.
void ShowProgressText(int id, const std::string& text);
// Destroys the progress and notice dialogs when they are open.
void DestroyProgressDialog();
void DestroyNoticeDialog();

// The dialog procedures, exported under these names: MEND1DLG, MEND2DLG, MEND3DLG, MEND4DLG,
// MEND5DLG, MEND6DLG, MNDOPTDLG, MNDHLPDLG, MEND9DLG, MNDPATHDLG.
winsys::BOOL DIALOG1PROC(winsys::HWND dialog, winsys::UINT message, winsys::WPARAM wParam, winsys::LPARAM lParam);
winsys::BOOL DIALOG2PROC(winsys::HWND dialog, winsys::UINT message, winsys::WPARAM wParam, winsys::LPARAM lParam);
winsys::BOOL DIALOG3PROC(winsys::HWND dialog, winsys::UINT message, winsys::WPARAM wParam, winsys::LPARAM lParam);
winsys::BOOL DIALOG4PROC(winsys::HWND dialog, winsys::UINT message, winsys::WPARAM wParam, winsys::LPARAM lParam);
winsys::BOOL DIALOG5PROC(winsys::HWND dialog, winsys::UINT message, winsys::WPARAM wParam, winsys::LPARAM lParam);
winsys::BOOL DIALOG6PROC(winsys::HWND dialog, winsys::UINT message, winsys::WPARAM wParam, winsys::LPARAM lParam);
winsys::BOOL DIALOPTPROC(winsys::HWND dialog, winsys::UINT message, winsys::WPARAM wParam, winsys::LPARAM lParam);
winsys::BOOL DIALHLPPROC(winsys::HWND dialog, winsys::UINT message, winsys::WPARAM wParam, winsys::LPARAM lParam);
winsys::BOOL DIALOG9PROC(winsys::HWND dialog, winsys::UINT message, winsys::WPARAM wParam, winsys::LPARAM lParam);
winsys::BOOL DIALPATHPROC(winsys::HWND dialog, winsys::UINT message, winsys::WPARAM wParam, winsys::LPARAM lParam);

// The mode letter of a mode list text (strings 4010 to 4013), 0 for another text.
char ModeOfText(const std::string& text);

// The help text of string 4061: a line feed not followed by another becomes a blank.
std::string HelpText(std::string text);

// The five banner lines of the introduction and choice dialogs.
const char* BannerLine(int i);

}  // namespace ql::rebuild
