/*
 * Asks the user for a network user name and password and hands the answer back only when it was
 * confirmed. AskNetworkCredentials lays both texts out in one buffer of two 17-byte halves, passes
 * it to the console hook or to the modal dialog, and copies the halves into the caller's strings
 * when the answer is 0. On the dialog path the address of a DialogTexts travels through
 * DialogBoxParam to WM_INITDIALOG, and the dialog procedure keeps it in a static until OK or
 * Cancel. The dialog template is built in memory and has to be registered before the dialog opens.
 */
#include "storage/credential_dialog.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/flavour.h"
#include "core/hooks.h"
#include "platform/winsys/dialog.h"
#include "platform/winsys/gdi.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"

namespace ql::storage {
namespace {

using namespace winsys;

constexpr int kUserEdit = 106;
constexpr int kPasswordEdit = 104;
constexpr std::size_t kServerInCaption = 19;
constexpr const char* kTemplateName = "OamUsrDlg";

// The two pointers lead into the caller's 17-byte texts, so OK writes straight into them; they
// must outlive the dialog.
struct DialogTexts {
  char* user;
  char* password;
  std::string server;
};

// The lookup by name makes repeated calls harmless: the template is added the first time and found
// after that.
void RegisterTemplateOnce() {
  if (FindDialogTemplate(kTemplateName) != nullptr) return;
  const DWORD edit = ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
  DialogTemplate t{kTemplateName, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 170, 68,
                   "Network Login", {}};
  t.items.push_back({"static", -1, "&User name:", 8, 10, 54, 9, SS_LEFT, false});
  t.items.push_back({"edit", kUserEdit, "", 64, 8, 96, 12, edit, false});
  t.items.push_back({"static", -1, "&Password:", 8, 28, 54, 9, SS_LEFT, false});
  t.items.push_back({"edit", kPasswordEdit, "", 64, 26, 96, 12, edit | ES_PASSWORD, false});
  t.items.push_back({"button", IDOK, "OK", 38, 48, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, false});
  t.items.push_back({"button", IDCANCEL, "Cancel", 92, 48, 40, 14, BS_PUSHBUTTON | WS_TABSTOP, false});
  RegisterDialogTemplate(std::move(t));
}

// Cuts to 16 characters and ends with a zero: a text of 20 characters leaves 16 and the zero at
// index 16.
void CopyField(char* out, const std::string& text) {
  const std::size_t n = std::min(text.size(), kCredentialTextSize - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

BOOL OAMUSRDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The dialog is modal: one at a time, its texts given with WM_INITDIALOG.
  static DialogTexts* texts = nullptr;
  switch (message) {
    case WM_INITDIALOG: {
      texts = reinterpret_cast<DialogTexts*>(lParam);
      core::hooks::DecorateDialog(dialog);
      SetWindowText(dialog, GetWindowText(dialog) + " (" + texts->server.substr(0, kServerInCaption) + ")");
      SendDlgItemMessage(dialog, kUserEdit, EM_LIMITTEXT, kCredentialTextSize - 1, 0);
      SendDlgItemMessage(dialog, kPasswordEdit, EM_LIMITTEXT, kCredentialTextSize - 1, 0);
      SetDlgItemText(dialog, kUserEdit, texts->user);
      SetDlgItemText(dialog, kPasswordEdit, texts->password);
      // Centred across the screen, a quarter of its height down less 10 pixels.
      RECT r{};
      GetWindowRect(dialog, &r);
      const int width = r.right - r.left, height = r.bottom - r.top;
      MoveWindow(dialog, (GetSystemMetrics(SM_CXSCREEN) - width) / 2, GetSystemMetrics(SM_CYSCREEN) / 4 - 10,
                 width, height, 0);
      SetFocus(GetDlgItem(dialog, kUserEdit));
      // By the Windows convention, 0 says that the focus was set here; another answer would let
      // the system choose the first control.
      return 0;
    }
    case WM_COMMAND:
      // The pointer is null before WM_INITDIALOG and again after the dialog has ended, so a
      // command arriving then has nowhere to write.
      if (texts == nullptr) return 0;
      if (LOWORD(wParam) == IDOK) {
        CopyField(texts->user, GetDlgItemText(dialog, kUserEdit));
        CopyField(texts->password, GetDlgItemText(dialog, kPasswordEdit));
        EndDialog(dialog, 0);
        texts = nullptr;
        return 1;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, -1);
        texts = nullptr;
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

int RunOamUsrDlg(char* user, char* password, std::string_view server, int) {
  RegisterTemplateOnce();
  DialogTexts texts{user, password, std::string(server)};
  const int answer = DialogBoxParam(0, kTemplateName, 0, OAMUSRDLGPROC, reinterpret_cast<LPARAM>(&texts));
  // An answer other than 0, a dialog that could not be opened included, counts as cancelled.
  return answer == 0 ? 0 : -1;
}

int AskNetworkCredentials(std::string& user, std::string& password, std::string_view server, int mode) {
  std::array<char, 2 * kCredentialTextSize> fields{};
  CopyField(fields.data(), user);
  CopyField(fields.data() + kCredentialTextSize, password);
  int answer;
  if (core::IsDosBuild()) {
    const std::string name(server);
    answer = core::hooks::PromptNetworkLogin(fields.data(), name.c_str(), mode) == 0 ? 0 : -1;
  } else {
    answer = RunOamUsrDlg(fields.data(), fields.data() + kCredentialTextSize, server, mode);
  }
  // Both halves were filled through raw pointers, so their last bytes (index 16 and 33) are set to
  // zero again before they are read as texts.
  fields[kCredentialTextSize - 1] = '\0';
  fields.back() = '\0';
  if (answer == 0) {
    user = fields.data();
    password = fields.data() + kCredentialTextSize;
  }
  // The typed password leaves no copy behind in this buffer.
  std::fill(fields.begin(), fields.end(), '\0');
  return answer;
}

}  // namespace ql::storage
