/*
 * Runs the client's modal dialogs and keeps the comment editor's surroundings in order. The
 * preferences procedure turns stored setting words into button states when it opens and writes
 * them back only on OK. EditComment hands a CommentBlock to the program's comment hook through
 * lParam, takes the edited text out of it and then restores status line and commands. Read-only
 * edits are subclassed with NEWEDITCTLPROC, which finds each window's former procedure in a shared
 * map.
 */
#include "winclient/client_dialogs.h"

#include <array>
#include <cstring>
#include <map>
#include <string>

#include "core/char_case.h"
#include "core/format_text.h"
#include "core/hooks.h"
#include "core/message_boxes.h"
#include "core/settings_table.h"
#include "core/string_files.h"
#include "platform/winsys/dialog.h"
#include "platform/winsys/help.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "winclient/commands.h"
#include "winclient/hook_forms.h"
#include "winclient/modal_dialog.h"
#include "winclient/status_line.h"
#include "winclient/text_window.h"
#include "winclient/window_helpers.h"
#include "winclient/window_layer.h"
#include "winclient/window_procedures.h"

namespace ql::winclient {
namespace {

using namespace winsys;

constexpr int kConfirmLevelSetting = 12;
constexpr int kThreeKeysSetting = 13;
constexpr int kResizeSetting = 14;
constexpr int kResizeBox = 500;
constexpr int kThreeKeysOff = 501;
constexpr int kThreeKeysOn = 502;
constexpr int kConfirmAlways = 503;
constexpr int kConfirmDataChange = 504;
constexpr int kConfirmNever = 505;
constexpr int kHelpButton = 10;
constexpr DWORD kPreferencesHelpContext = 1020;
constexpr const char* kHelpFile = "rurorera.hlp";
constexpr int kCommentCaptionId = 2033;
constexpr int kCommentEditableId = 2381;
constexpr int kCommentReadOnlyId = 2382;
constexpr int kReadyId = 2293;
constexpr int kCommentCutId = 2383;
constexpr int kBackdropType = 16;

// Former procedure of each subclassed edit, from SubclassReadOnlyEdit until the window's
// WM_DESTROY.
std::map<HWND, WNDPROC>& ReadOnlyEditProcedures() {
  static std::map<HWND, WNDPROC> procedures;
  return procedures;
}

// Set by EditComment while its dialog runs and cleared at its end. There is one flag for the
// process, so comment dialogs must not nest.
bool& CommentReadOnly() {
  static bool readOnly = false;
  return readOnly;
}

// The buffer starts zeroed, so a setting for which nothing is written reads as an empty string,
// and the callers' defaults apply.
std::string Setting(int number) {
  std::array<char, 64> value{};
  core::ReadSetting(number, value.data(), static_cast<int>(value.size()));
  return value.data();
}

// Only the text is raised to capitals, so `word` must be given in capitals. Longer text matches
// too: "Always on" begins with "ALWAYS".
bool BeginsWithNoCase(const std::string& text, const char* word) {
  const std::size_t n = std::strlen(word);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (core::UpperChar(text[i]) != word[i]) return false;
  return true;
}

bool EqualsWordNoCase(const std::string& text, const char* word) {
  return text.size() == std::strlen(word) && BeginsWithNoCase(text, word);
}

// Edit controls break lines at CR LF. "a\nb" becomes "a\r\nb", while a line feed that already
// follows a carriage return is left alone, so a second pass changes nothing.
std::string WithCarriageReturns(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// Drops a carriage return only in front of a line feed; a lone one stays in the text.
std::string WithoutCarriageReturns(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

// Gives RunModalDialog a plain function and passes each message on to the program's hook.
BOOL CommentProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return core::hooks::COMMENTDLGPROC(dialog, message, wParam, lParam);
}

BOOL ResultsProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return core::hooks::PREFRESULTSDLGPROC(dialog, message, wParam, lParam);
}

}  // namespace

BOOL ABOUTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    CentreWindow(dialog);
    core::hooks::DecorateDialog(dialog);
    return 1;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
    EndDialog(dialog, 1);
    return 1;
  }
  return 0;
}

BOOL PREFGENERALDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    CentreWindow(dialog);
    core::hooks::DecorateDialog(dialog);
    // Only the exact word NO clears the box, so a missing setting counts as yes. The 3.0 keys
    // likewise stay on unless the setting is FALSE.
    CheckDlgButton(dialog, kResizeBox, EqualsWordNoCase(Setting(kResizeSetting), "NO") ? BST_UNCHECKED : BST_CHECKED);
    CheckRadioButton(dialog, kThreeKeysOff, kThreeKeysOn,
                     EqualsWordNoCase(Setting(kThreeKeysSetting), "FALSE") ? kThreeKeysOff : kThreeKeysOn);
    const std::string level = Setting(kConfirmLevelSetting);
    // An empty or unknown level shows as DATACHANGE, the same choice OK stores when neither other
    // button is checked.
    int choice = kConfirmDataChange;
    if (BeginsWithNoCase(level, "ALWAYS")) choice = kConfirmAlways;
    else if (BeginsWithNoCase(level, "NEVER")) choice = kConfirmNever;
    // Clears every button from the first id to the last before checking one, so the three ids must
    // stay consecutive.
    CheckRadioButton(dialog, kConfirmAlways, kConfirmNever, choice);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  switch (LOWORD(wParam)) {
    case IDOK: {
      core::WriteSetting(kResizeSetting, IsDlgButtonChecked(dialog, kResizeBox) == BST_CHECKED ? "Yes" : "No");
      const bool keysOff = IsDlgButtonChecked(dialog, kThreeKeysOff) == BST_CHECKED;
      core::WriteSetting(kThreeKeysSetting, keysOff ? "FALSE" : "TRUE");
      // The setting only stores the choice; this call applies it to the running client.
      SetThreeKeys(!keysOff);
      core::ResetConfirmPolicy();
      const char* level = IsDlgButtonChecked(dialog, kConfirmAlways) == BST_CHECKED  ? "ALWAYS"
                          : IsDlgButtonChecked(dialog, kConfirmNever) == BST_CHECKED ? "NEVER"
                                                                                     : "DATACHANGE";
      core::WriteSetting(kConfirmLevelSetting, level);
      EndDialog(dialog, 1);
      return 1;
    }
    case IDCANCEL:
      EndDialog(dialog, 0);
      return 1;
    case kHelpButton: {
      // Help may take the focus, so it is noted first and given back if that window still exists.
      const HWND focus = GetFocus();
      WinHelp(dialog, kHelpFile, HELP_CONTEXT, kPreferencesHelpContext);
      if (focus != 0 && IsWindow(focus)) SetFocus(focus);
      return 1;
    }
    default:
      return 0;
  }
}

// Swallows a key by answering 0 without calling the former procedure. A window not in the map gets
// the default handling.
LRESULT NEWEDITCTLPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& procedures = ReadOnlyEditProcedures();
  const auto found = procedures.find(hwnd);
  if (found == procedures.end()) return DefWindowProc(hwnd, message, wParam, lParam);
  // Copied out of the map because the WM_DESTROY branch erases the entry and `found` with it,
  // while the last call still needs the procedure.
  const WNDPROC previous = found->second;
  if (message == WM_CHAR) return 0;
  if (message == WM_KEYDOWN) {
    switch (wParam) {
      case VK_TAB: case VK_RETURN: case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME:
      case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
        break;
      default:
        // Delete works on the key-down message and not as a character, so stopping WM_CHAR alone
        // would let it through.
        return 0;
    }
  }
  // Windows can reuse a handle; an entry left behind would make SubclassReadOnlyEdit skip the new
  // window.
  if (message == WM_DESTROY) procedures.erase(hwnd);
  return CallWindowProc(previous, hwnd, message, wParam, lParam);
}

void SubclassReadOnlyEdit(HWND edit) {
  auto& procedures = ReadOnlyEditProcedures();
  // Subclassing twice would record NEWEDITCTLPROC as its own predecessor, and it would then call
  // itself without end.
  if (edit == 0 || procedures.count(edit) != 0) return;
  procedures[edit] = SubclassWindow(edit, NEWEDITCTLPROC);
}

// True says that the command was recognised, not that the user chose OK; the dialog's result is
// dropped.
bool RunClientDialog(int menuId) {
  switch (menuId) {
    case 1115: RunModalDialog("PrefGeneralDlg", PREFGENERALDLGPROC); return true;
    case 1116: RunModalDialog("PrefResultsDlg", ResultsProcedure); return true;
    case 1165: RunModalDialog("AboutDlg", ABOUTDLGPROC); return true;
    default: return false;
  }
}

int EditComment(int column, int row, int height, int width, std::string& text, bool readOnly) {
  CommentBlock block;
  block.text = WithCarriageReturns(text);
  block.readOnly = readOnly;
  CommentReadOnly() = readOnly;
  TextWindow* backdrop =
      forms::CreateTextWindow(column, row, height, width, kBackdropType, core::StringText(kCommentCaptionId).c_str(), 0);
  RefreshCommandState(false);
  SetStatusText(core::StringText(readOnly ? kCommentReadOnlyId : kCommentEditableId).c_str());

  // The block lives on this stack frame, which is enough because the modal dialog has ended before
  // the call returns.
  const int result = RunModalDialog("CommentDlg", CommentProcedure, reinterpret_cast<LPARAM>(&block));
  if (!readOnly && result == 1) {
    std::string edited = WithoutCarriageReturns(block.text);
    // Measured after the carriage returns are gone, so a line end counts as one character. An
    // edited text of 3010 characters warns with 11 and keeps the first 2999.
    if (edited.size() > kCommentLimit) {
      const std::string warning =
          core::FormatText("%s (%u)", core::StringText(kCommentCutId).c_str(), static_cast<unsigned>(edited.size() - kCommentLimit));
      core::hooks::ShowErrorBox(warning.c_str(), 0);
      edited.resize(kCommentLimit);
    }
    text = edited;
  }

  WindowLayer& layer = Layer();
  if (layer.status.ok != 0) ShowWindow(layer.status.ok, SW_HIDE);
  if (!readOnly && layer.status.cancel != 0) ShowWindow(layer.status.cancel, SW_HIDE);
  CloseTextWindow(backdrop);
  if (layer.mainScreen != nullptr) SetActiveWindow(layer.frame != 0 ? layer.frame : layer.mainScreen->window);
  SetStatusText(core::StringText(kReadyId).c_str());
  RefreshCommandState(true);
  CommentReadOnly() = false;
  // A read-only comment closed with OK also answers kCommentStored, so that answer does not prove
  // that the text changed.
  return result == 1 ? kCommentStored : kCommentLeft;
}

bool IsCommentReadOnly() { return CommentReadOnly(); }

}  // namespace ql::winclient
