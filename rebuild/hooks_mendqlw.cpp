// The hooks of mendqlw: the error box and the input poll of the Windows build, the
// file-access module's wait for a key, the key input (the menu-key reader of the client's key
// model) and the field prompt, the waits, message pump, busy cursor, launch state, formatting
// and rights of the Windows client, and the tool's own field handlers; every other hook in its
// no-op form (the tool never shows the client's screens, so its text windows are none and the
// prompt returns at once).
#include "core/hooks.h"
#include "core/input_pending.h"
#include "core/message_boxes.h"
#include "rebuild/field_handlers.h"
#include "storage/export_files.h"
#include "winclient/busy_cursor.h"
#include "winclient/format_field.h"
#include "winclient/prompt_popups.h"
#include "winclient/rights.h"
#include "winclient/waits.h"

namespace ql::core {
namespace mendqlw_forms {
using namespace noop;
using boxes::ShowErrorBox;
using storage::WaitForKeyOrTimeout;
using win::IsInputPending;
using winclient::FormatFieldValue;
using winclient::GetCursorShape;
using winclient::HasUserRight;
using winclient::PrepareForLaunch;
using winclient::PumpMessages;
using winclient::ReadMenuKey;
using winclient::RecoverFromLaunch;
using winclient::SetBusyCursor;
using winclient::ShowFieldPrompt;
using winclient::TestRightsTable;
using winclient::WaitMilliseconds;
int CallFieldHandler(TextWindow* window, FieldNode* field, char* value, int operation) {
  return rebuild::CallRebuildFieldHandler(window, field, value, operation);
}
}  // namespace mendqlw_forms
#define QL_HOOK_FORM mendqlw_forms
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
}  // namespace ql::core
