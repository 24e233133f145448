// The hooks of qlclient: the Windows client's real forms of the text windows, geometry, key
// input, field prompt, waits, busy cursor, rights and field formatting, the error box and the
// input poll, and the host's own system Close, field handlers and dialog procedures; every
// other hook of the client program in its no-op form.
#include "core/hooks.h"
#include "core/input_pending.h"
#include "core/message_boxes.h"
#include "storage/export_files.h"
#include "tools/qlclient/client_host.h"
#include "tools/qlclient/host_dialogs.h"
#include "tools/qlclient/profile_screen.h"
#include "winclient/busy_cursor.h"
#include "winclient/cell_metrics.h"
#include "winclient/format_field.h"
#include "winclient/hook_forms.h"
#include "winclient/prompt_popups.h"
#include "winclient/rights.h"
#include "winclient/text_window.h"
#include "winclient/waits.h"

namespace ql::core {
namespace qlclient_forms {
using namespace noop;
using boxes::ShowErrorBox;
using qlclient::HandleSystemClose;
using storage::WaitForKeyOrTimeout;
using win::IsInputPending;
using winclient::ClearTextWindow;
using winclient::CloseTextWindow;
using winclient::ColumnsToPixels;
using winclient::FormatFieldValue;
using winclient::GetCursorShape;
using winclient::HasUserRight;
using winclient::PixelsToColumns;
using winclient::PixelsToRows;
using winclient::PrepareForLaunch;
using winclient::PumpMessages;
using winclient::ReadMenuKey;
using winclient::RecoverFromLaunch;
using winclient::RowsToPixels;
using winclient::SetBusyCursor;
using winclient::SetTextWindowCursor;
using winclient::ShowFieldPrompt;
using winclient::ShowTextWindow;
using winclient::TestRightsTable;
using winclient::WaitMilliseconds;
using winclient::forms::CreateTextWindow;
using winclient::forms::PrintWindowFormatted;
using winclient::forms::WriteWindowText;
int CallFieldHandler(TextWindow* window, FieldNode* field, char* value, int operation) {
  return qlclient::CallHostFieldHandler(window, field, value, operation);
}
int COMMENTDLGPROC(HookWindow dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  return qlclient::CommentDialogProcedure(dialog, message, wParam, lParam);
}
int DOCSECURITYDLGPROC(HookWindow dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  return qlclient::SecurityDialogProcedure(dialog, message, wParam, lParam);
}
}  // namespace qlclient_forms
#define QL_HOOK_FORM qlclient_forms
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
}  // namespace ql::core
