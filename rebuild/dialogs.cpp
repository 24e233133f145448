/*
 * Runs the rebuild's dialogs. Their procedures fill the controls when a dialog starts and put what
 * the user picks into the shared State(), where the caller finds it once the modal call returns;
 * the dialog results themselves are not passed on. In the choice dialog a change of mode resets
 * the table boxes, and OK sends the mode and the tables through the same field handlers a form
 * uses. The modeless progress and notice windows have their handles kept in State(), so later
 * calls can update or destroy them.
 */
#include "rebuild/dialogs.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/data_dictionary.h"
#include "core/error_state.h"
#include "core/string_files.h"
#include "platform/winsys/dialog.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "rebuild/field_handlers.h"
#include "rebuild/rebuild_state.h"
#include "winclient/browse.h"
#include "winclient/field_engine.h"

namespace ql::rebuild {

using namespace winsys;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Must match the number of boxes made in the Mend2Dlg template. The choice block has 25 slots, so
// the last two get no box here.
constexpr int kTableBoxes = 23;
constexpr int kFirstTableBox = 206;
constexpr int kAllTablesBox = 205;
constexpr int kModeList = 202;
constexpr int kOptionsButton = 237;
constexpr std::size_t kHelpTextLimit = 1500;
// With a backslash added this makes at most 68 characters, within the 87 that the choice block's
// field holds.
constexpr std::size_t kSecondDirectoryTyped = 67;
constexpr std::size_t kRangeEditTaken = 18;

constexpr std::array<const char*, 5> kBanner = {
    "MendQL for Windows", "Dataset Rebuild and Repair", "Version 4.00",
    "Copyright the MendQL developers", "Built for Linux"};

static std::string S(int id) { return core::StringText(id); }

static void SetCaption(HWND dialog, int id = 4001) { SetWindowText(dialog, S(id)); }

static int RunModal(const char* name, const DLGPROC& proc) {
  return DialogBox(GetProgramInstance(), name, State().mainWindow, proc);
}

static void ShowHelp(HWND owner);

BOOL DIALHLPPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    SetCaption(dialog);
    SetDlgItemText(dialog, 801, HelpText(S(4061)));
    SetDlgItemText(dialog, 1, S(4053));
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  return FALSE;
}

static void ShowHelp(HWND owner) { DialogBox(GetProgramInstance(), "MndHlpDlg", owner, DIALHLPPROC); }

static void SetBanner(HWND dialog, int first) {
  // Takes five numbers from first on, in step with AddBanner of the templates: 103 to 107 or 231
  // to 235.
  for (int i = 0; i < 5; ++i) SetDlgItemText(dialog, first + i, BannerLine(i));
}

BOOL DIALOG1PROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    SetCaption(dialog);
    SetBanner(dialog, 103);
    SetDlgItemText(dialog, 101, State().introText);
    SetDlgItemText(dialog, 1, S(4049));
    SetDlgItemText(dialog, 2, S(4050));
    SetDlgItemText(dialog, 102, S(4051));
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK: State().dialogAnswer = kAnswerOk; EndDialog(dialog, 1); return TRUE;
    case IDCANCEL: State().dialogAnswer = kAnswerCancel; EndDialog(dialog, 2); return TRUE;
    case 102: ShowHelp(dialog); return TRUE;
    default: return FALSE;
  }
}

// Fills the second directory of the choice block. The answer goes to secondAnswer, so the
// dialogAnswer of a choice dialog open beneath it is untouched.
BOOL DIALPATHPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  ChoiceBlock& choice = State().choice;
  if (message == WM_INITDIALOG) {
    SetCaption(dialog);
    SetDlgItemText(dialog, 1001, S(4056));
    SetDlgItemText(dialog, 1003, LineFeedsToBlanks(S(4057)));
    SetDlgItemText(dialog, 1, S(4049));
    SetDlgItemText(dialog, 2, S(4050));
    SetDlgItemText(dialog, 1004, S(4051));
    SetDlgItemText(dialog, 1005, S(4055));
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK: {
      State().secondAnswer = kAnswerOk;
      std::string typed = GetDlgItemText(dialog, 1002).substr(0, kSecondDirectoryTyped);
      // After OK the directory is never empty: nothing typed gives a lone backslash, and C:\OLD
      // gets one added at its end. The choice dialog counts on this when it tests for a missing
      // directory.
      if (typed.empty() || typed.back() != '\\') typed += '\\';
      choice.SetSecondDirectory(typed);
      EndDialog(dialog, 1);
      return TRUE;
    }
    case IDCANCEL: State().secondAnswer = kAnswerCancel; EndDialog(dialog, 2); return TRUE;
    case 1004: ShowHelp(dialog); return TRUE;
    case 1005:
      // The browsed path enters the block at once, before OK, and the edit field then shows it as
      // the block kept it, cut to 87 characters. OK reads the edit field again, so changes typed
      // afterwards count.
      choice.SetSecondDirectory(winclient::BrowseForPath(dialog, choice.SecondDirectory(), winclient::kBrowseDirectory));
      SetDlgItemText(dialog, 1002, choice.SecondDirectory());
      return TRUE;
    default: return FALSE;
  }
}

BOOL DIALOPTPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  std::string& range = State().options.range;
  if (message == WM_INITDIALOG) {
    SetCaption(dialog);
    SetDlgItemText(dialog, 701, S(4059));
    SetDlgItemText(dialog, 703, S(4060));
    SetDlgItemText(dialog, 1, S(4053));
    SetDlgItemText(dialog, 2, S(4054));
    SetDlgItemText(dialog, 705, S(4051));
    long first = 0, last = 0;
    // Both numbers must be there: 100-250 gives 100 and 250, while 100 alone or an empty text
    // gives 0 and 0, as a first number already read is reset.
    if (std::sscanf(range.c_str(), "%ld-%ld", &first, &last) != 2) first = last = 0;
    SetDlgItemText(dialog, 702, std::to_string(first));
    SetDlgItemText(dialog, 704, std::to_string(last));
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK: {
      const std::string first = GetDlgItemText(dialog, 702).substr(0, kRangeEditTaken);
      const std::string last = GetDlgItemText(dialog, 704).substr(0, kRangeEditTaken);
      // The two texts are joined as typed: 100 and 250 give 100-250. Cancel leaves the range as it
      // was.
      range = (first + "-" + last).substr(0, kRangeTextLength);
      EndDialog(dialog, 1);
      return TRUE;
    }
    case IDCANCEL: EndDialog(dialog, 2); return TRUE;
    case 705: ShowHelp(dialog); return TRUE;
    default: return FALSE;
  }
}

static std::string SelectedModeText(HWND dialog) {
  const auto index = SendDlgItemMessage(dialog, kModeList, CB_GETCURSEL, 0, 0);
  if (index < 0) return "";
  // CB_GETLBTEXT takes no buffer size, so a mode text must stay below 128 bytes.
  char text[128] = {};
  SendDlgItemMessage(dialog, kModeList, CB_GETLBTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(text));
  return text;
}

static char SelectedMode(HWND dialog) { return ModeOfText(SelectedModeText(dialog)); }

// The mode letter of the selected entry, set in the choice block by the mode field's handler.
static char CommitSelectedMode(HWND dialog) {
  ChoiceField field(-1, kModeHandler);
  std::strncpy(field.value, SelectedModeText(dialog).c_str(), sizeof field.value - 1);
  // Cleared first, so that the answer is 0, and not the letter of an earlier OK, if the handler
  // sets no mode.
  State().choice.SetMode(0);
  ModeFieldHandler(nullptr, &field.node, field.value, winclient::kOpLeave);
  return State().choice.Mode();
}

static void SetTableBoxes(HWND dialog, bool checked, bool enabled) {
  for (int k = 0; k < kTableBoxes; ++k) {
    CheckDlgButton(dialog, kFirstTableBox + k, checked ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(GetDlgItem(dialog, kFirstTableBox + k), enabled);
  }
}

static void ShowSecondDirectory(HWND dialog) {
  SetDlgItemText(dialog, 230, State().choice.SecondDirectory());
  SetDlgItemText(dialog, 236, S(4056));
}

static void RunPathDialog(HWND dialog) {
  DialogBox(GetProgramInstance(), "MndPathDlg", dialog, DIALPATHPROC);
  // Done after Cancel too, and shows whatever directory the block then holds.
  ShowSecondDirectory(dialog);
}

// Puts the controls into the starting state of a mode: A checks every table, N none, S and D only
// the first. S also locks the other tables and is the one mode with the options button. An unknown
// mode, 0 included, just clears the two second-directory texts. The order counts: SetTableBoxes
// sets all boxes alike, and the exceptions follow it.
static void ApplyMode(HWND dialog, char mode) {
  SetDlgItemText(dialog, 230, "");
  SetDlgItemText(dialog, 236, "");
  const HWND all = GetDlgItem(dialog, kAllTablesBox);
  const HWND options = GetDlgItem(dialog, kOptionsButton);
  switch (mode) {
    case 'A':
      SetTableBoxes(dialog, true, true);
      CheckDlgButton(dialog, kAllTablesBox, BST_CHECKED);
      EnableWindow(all, TRUE);
      EnableWindow(options, FALSE);
      break;
    case 'N':
      SetTableBoxes(dialog, false, true);
      CheckDlgButton(dialog, kAllTablesBox, BST_UNCHECKED);
      EnableWindow(all, TRUE);
      EnableWindow(options, FALSE);
      break;
    case 'S':
      SetTableBoxes(dialog, false, false);
      CheckDlgButton(dialog, kFirstTableBox, BST_CHECKED);
      EnableWindow(GetDlgItem(dialog, kFirstTableBox), TRUE);
      CheckDlgButton(dialog, kAllTablesBox, BST_UNCHECKED);
      EnableWindow(all, FALSE);
      EnableWindow(options, TRUE);
      break;
    case 'D':
      SetTableBoxes(dialog, false, true);
      CheckDlgButton(dialog, kFirstTableBox, BST_CHECKED);
      CheckDlgButton(dialog, kAllTablesBox, BST_UNCHECKED);
      EnableWindow(all, TRUE);
      EnableWindow(options, FALSE);
      // Comes last, because the nested dialog blocks here until it is closed, and the controls
      // behind it are already set by then.
      RunPathDialog(dialog);
      break;
    default: break;
  }
}

// The tables chosen go into their slots through the table fields' handler, as a form's would.
static void AcceptChoices(HWND dialog) {
  ChoiceBlock& choice = State().choice;
  std::string dir = choice.DatasetDirectory();
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  choice.SetDatasetDirectory(dir);
  // The handler runs only for checked boxes, so slots left from earlier are cleared first. With
  // boxes 206 and 209 checked it then runs for tables 0 and 3.
  choice.FillSlots(-1);
  for (int k = 0; k < kTableBoxes; ++k) {
    if (IsDlgButtonChecked(dialog, kFirstTableBox + k) != BST_CHECKED) continue;
    ChoiceField field(TableSlotField(k), kTableHandler);
    std::strncpy(field.value, S(core::TableLabelId(k)).c_str(), sizeof field.value - 1);
    TableFieldHandler(nullptr, &field.node, field.value, winclient::kOpLeave);
  }
  EndDialog(dialog, 1);
}

BOOL DIALOG2PROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    SetCaption(dialog);
    SetBanner(dialog, 231);
    SetDlgItemText(dialog, 201, S(4005));
    SetDlgItemText(dialog, 203, S(4004));
    SetDlgItemText(dialog, 238, S(4007));
    for (const winclient::PickEntry& mode : ModeEntries())
      SendDlgItemMessage(dialog, kModeList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mode.text.c_str()));
    // Index 2 is the third entry in sorted order, not the third one added. The message sends no
    // CBN_SELCHANGE, so ApplyMode does not run and the boxes start unchecked; the options button
    // therefore has to be disabled separately below.
    SendDlgItemMessage(dialog, kModeList, CB_SETCURSEL, 2, 0);
    SetDlgItemText(dialog, 204, State().choice.DatasetDirectory());
    SetDlgItemText(dialog, kAllTablesBox, S(4052));
    SetDlgItemText(dialog, 1, S(4053));
    SetDlgItemText(dialog, 2, S(4054));
    SetDlgItemText(dialog, 239, S(4051));
    SetDlgItemText(dialog, kOptionsButton, S(4058));
    for (int t = 0; t < kTableBoxes; ++t)
      SetDlgItemText(dialog, kFirstTableBox + t, S(core::TableLabelId(t)));
    EnableWindow(GetDlgItem(dialog, kOptionsButton), FALSE);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  const int id = LOWORD(wParam);
  if (id == kAllTablesBox && HIWORD(wParam) == BN_CLICKED) {
    // The box has already toggled itself, so this reads the new state, which is then copied to
    // every table box.
    const bool on = IsDlgButtonChecked(dialog, kAllTablesBox) == BST_CHECKED;
    for (int k = 0; k < kTableBoxes; ++k)
      CheckDlgButton(dialog, kFirstTableBox + k, on ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
  }
  if (id == kModeList) {
    if (HIWORD(wParam) == CBN_SELCHANGE) ApplyMode(dialog, SelectedMode(dialog));
    return TRUE;
  }
  switch (id) {
    case IDOK: {
      // Set even if the dialog stays open below; a later Cancel overwrites it.
      State().dialogAnswer = kAnswerOk;
      const char mode = CommitSelectedMode(dialog);
      // Mode D without a directory opens the path dialog and leaves this one open. The user has to
      // press OK again, and by then the directory is filled unless the path dialog was cancelled.
      if (mode == 'D' && State().choice.SecondDirectory().empty()) {
        RunPathDialog(dialog);
        return TRUE;
      }
      AcceptChoices(dialog);
      return TRUE;
    }
    case IDCANCEL: State().dialogAnswer = kAnswerCancel; EndDialog(dialog, 2); return TRUE;
    case kOptionsButton:
      DialogBox(GetProgramInstance(), "MndOptDlg", dialog, DIALOPTPROC);
      return TRUE;
    case 239: ShowHelp(dialog); return TRUE;
    default: return FALSE;
  }
}

BOOL DIALOG5PROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    SetCaption(dialog);
    // Taken when the dialog starts, so the text has to be in LastErrorText before RunResultDialog
    // is called.
    SetDlgItemText(dialog, 501, core::LastErrorText());
    SetDlgItemText(dialog, 1, S(4049));
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
    State().dialogAnswer = kAnswerOk;
    EndDialog(dialog, 1);
    return TRUE;
  }
  return FALSE;
}

// The text in otherUsersText must be set before the dialog runs. The answer goes to secondAnswer,
// apart from the one of the choice dialog.
BOOL DIALOG9PROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    SetCaption(dialog);
    SetDlgItemText(dialog, 901, State().otherUsersText);
    SetDlgItemText(dialog, 1, S(4049));
    SetDlgItemText(dialog, 2, S(4050));
    SetDlgItemText(dialog, 902, S(4051));
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK: State().secondAnswer = kAnswerOk; EndDialog(dialog, 1); return TRUE;
    case IDCANCEL: State().secondAnswer = kAnswerCancel; EndDialog(dialog, 2); return TRUE;
    case 902: ShowHelp(dialog); return TRUE;
    default: return FALSE;
  }
}

// The modeless dialogs take commands and ignore them; their steps set the texts.
static BOOL ModelessProc(HWND dialog, UINT message, int captionId) {
  if (message == WM_INITDIALOG) {
    SetCaption(dialog, captionId);
    return TRUE;
  }
  return message == WM_COMMAND ? TRUE : FALSE;
}

BOOL DIALOG3PROC(HWND dialog, UINT message, WPARAM, LPARAM) { return ModelessProc(dialog, message, 4001); }
BOOL DIALOG4PROC(HWND dialog, UINT message, WPARAM, LPARAM) { return ModelessProc(dialog, message, 4013); }
BOOL DIALOG6PROC(HWND dialog, UINT message, WPARAM, LPARAM) { return ModelessProc(dialog, message, 4001); }

const char* BannerLine(int i) { return i >= 0 && i < 5 ? kBanner[static_cast<std::size_t>(i)] : ""; }

// Compares whole texts, so the list must be filled from the same ModeEntries. An empty text, which
// SelectedModeText gives when nothing is selected, answers 0.
char ModeOfText(const std::string& text) {
  for (const winclient::PickEntry& mode : ModeEntries())
    if (!text.empty() && text == mode.text) return static_cast<char>(mode.code);
  return 0;
}

// Turns single line breaks into blanks, so lines of a paragraph run together. With LF for a line
// feed, "a LF b LF LF c" keeps only the first LF of the pair; the other two become blanks. The
// test looks only ahead, so blanks already put in do not mislead it.
std::string HelpText(std::string text) {
  text = text.substr(0, kHelpTextLimit);
  // A line feed followed by another stays, so a blank line remains a line break.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && !(i + 1 < text.size() && text[i + 1] == '\n')) text[i] = ' ';
  return text;
}

void RunIntroductionDialog() {
  // Preset, so a dialog that fails to open counts as cancelled.
  State().dialogAnswer = kAnswerCancel;
  RunModal("Mend1Dlg", DIALOG1PROC);
}

void RunChoiceDialog() {
  State().dialogAnswer = kAnswerCancel;
  RunModal("Mend2Dlg", DIALOG2PROC);
}

void RunResultDialog() { RunModal("Mend5Dlg", DIALOG5PROC); }

void RunOtherUsersDialog() {
  State().secondAnswer = kAnswerCancel;
  RunModal("Mend9Dlg", DIALOG9PROC);
}

// A live window is answered again, and a handle whose window is gone is replaced. The handle is
// shared with CreateMergeDialog, so while that dialog is up this answers it and makes no new
// Mend3Dlg.
HWND CreateProgressDialog() {
  RebuildState& state = State();
  if (state.progressDialog == 0 || !IsWindow(state.progressDialog))
    state.progressDialog =
        CreateDialog(GetProgramInstance(), "Mend3Dlg", state.mainWindow, DIALOG3PROC);
  return state.progressDialog;
}

// Destroys the window in the shared handle before making the new one, because Mend3Dlg and
// Mend4Dlg have different controls.
HWND CreateMergeDialog() {
  RebuildState& state = State();
  if (state.progressDialog != 0 && IsWindow(state.progressDialog)) DestroyWindow(state.progressDialog);
  state.progressDialog = CreateDialog(GetProgramInstance(), "Mend4Dlg", state.mainWindow, DIALOG4PROC);
  return state.progressDialog;
}

HWND CreateNoticeDialog(const std::string& text) {
  RebuildState& state = State();
  if (state.noticeDialog == 0 || !IsWindow(state.noticeDialog))
    state.noticeDialog = CreateDialog(GetProgramInstance(), "Mend6Dlg", state.mainWindow, DIALOG6PROC);
  // Set here and not in DIALOG6PROC, so a notice already on screen gets the new text too.
  if (state.noticeDialog != 0) SetDlgItemText(state.noticeDialog, 601, text);
  return state.noticeDialog;
}

// The number must belong to the dialog now in the handle, 302 to 306 or 402 to 413. Without a live
// dialog the text is dropped, so callers need not test for one.
void ShowProgressText(int id, const std::string& text) {
  const HWND dialog = State().progressDialog;
  if (dialog != 0 && IsWindow(dialog)) SetDlgItemText(dialog, id, text);
}

void DestroyProgressDialog() {
  RebuildState& state = State();
  if (state.progressDialog != 0 && IsWindow(state.progressDialog)) DestroyWindow(state.progressDialog);
  state.progressDialog = 0;
}

void DestroyNoticeDialog() {
  RebuildState& state = State();
  // The window may already have gone with its owner, the main window, so the handle is tested
  // before it is used and zeroed in either case.
  if (state.noticeDialog != 0 && IsWindow(state.noticeDialog)) DestroyWindow(state.noticeDialog);
  state.noticeDialog = 0;
}

}  // namespace ql::rebuild
