/*
 * Keeps one availability byte per command in a single table shared by every function here,
 * together with a flag that says whether commands are enabled. Two passes fill it:
 * ComputeStateCommands resets the table and applies program state and user rights, then
 * ComputeCommandAvailability overwrites the commands that depend on the current list row.
 * RefreshCommandState runs both in that order, which matters because the first pass would wipe the
 * results of the second. IsCommandAllowed turns a byte into a yes or no at the moment of use and
 * asks the focus window and the clipboard afresh for the editing commands.
 */
#include "winclient/commands.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/command_tables.h"
#include "core/data_dictionary.h"
#include "core/document_security.h"
#include "core/hooks.h"
#include "core/localised_words.h"
#include "core/record_fields.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "platform/winsys/ansi_text.h"
#include "platform/winsys/menu.h"
#include "platform/winsys/system.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "winclient/client_services.h"
#include "winclient/client_state.h"
#include "winclient/rights.h"
#include "winclient/screen_record.h"
#include "winclient/status_line.h"
#include "winclient/text_window.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

constexpr int kCommandCount = 256;
constexpr int kReadyTextId = 2293;
constexpr int kInternalStatusId = 3659;
constexpr int kArchivedStatusId = 3661;
constexpr int kCheckedOutId = 3662;
constexpr std::size_t kLongestRecord = 989;
constexpr std::uint32_t kHostOnlyDocuments = 90000000;
constexpr int kProfileInUseField = 30;
constexpr int kProfileStatusField = 31;
constexpr int kProfileHolderField = 29;
constexpr int kProfileCompoundField = 40;
constexpr int kFirstCustomCommand = 44;
constexpr int kLastCustomCommand = 59;
constexpr int kFirstCustomNameField = 188;
// A byte offset into the raw row record, not a field number like the constants above.
constexpr std::size_t kExemptByteOfListState = 74;

struct CommandTable {
  bool allocated = false;
  std::array<std::uint8_t, kCommandCount> bytes{};
  bool enabled = false;
};

CommandTable& Table() {
  static CommandTable table;
  return table;
}

// The bytes the host owns (174 and 175) are never rewritten; at allocation they start as
// "not offered" like every other byte.
void EnsureTable() {
  CommandTable& t = Table();
  if (t.allocated) return;
  // Zeroed bytes would read as kNotNow, so they are filled before the first use. The allocated
  // flag keeps later calls from wiping computed values.
  t.bytes.fill(kNotOffered);
  t.allocated = true;
}

// Ignores a command outside 0..255. It does not call EnsureTable, so callers must have done so, or
// the first fill would overwrite the value.
void Set(int command, int value) {
  if (command >= 0 && command < kCommandCount) Table().bytes[static_cast<std::size_t>(command)] = static_cast<std::uint8_t>(value);
}

bool IsNegativeState(int state) { return state < 0; }

// The rights-table test of the state: bit s % 8 of byte k of entry s / 8; negative states use
// entry 2, bit 0.
bool StateRight(int k, int state) {
  if (state < 0) return TestRightsTable(k, 2, 1) != 0;
  // State 38, for example, is entry 4 (38 / 8) and bit 6 (38 % 8), so the mask is 64.
  return TestRightsTable(k, state / 8, 1 << (state % 8)) != 0;
}

bool CommandRight(int k, int command) { return TestRightsTable(k, command / 8, 1 << (command % 8)) != 0; }

bool UR(int command) { return HasUserRight(command) != 0; }

// An empty string counts as blank too, because the search finds nothing in it.
bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// Commands 44 to 59 map one to one onto control record fields 188 to 203, so command 46 reads
// field 190. The caller must have checked the range.
bool CustomFieldDefined(int command) {
  const auto& control = core::CurrentRequestState().controlRecord;
  const int field = kFirstCustomNameField + (command - kFirstCustomCommand);
  return !IsBlank(core::GetFieldText(std::span<const std::uint8_t>(control.data(), control.size()), field));
}

// The first-pass value of a command in the state's row. Mostly a missing right gives 3 and a right
// that cannot be used now gives 0. The second pass may replace the result if the document table
// lists the command as well.
int StateCommandValue(int c, int state) {
  const int F = ClientMode();
  const bool H = IsHostMode();
  switch (c) {
    case 84: return UR(84) ? (F == 0 ? 1 : 0) : 3;
    case 87: case 89: case 91: case 92: return UR(c) ? 1 : 3;
    // Commands 93 and 94 have no right of their own here: they follow the rights of 85 and 90 and
    // are offered as list movements.
    case 93: return UR(85) ? 2 : 3;
    case 94: return UR(90) ? 2 : 3;
    case 97: return UR(97) ? (H ? 0 : 1) : 3;
    case 115: case 116: return UR(c) ? 1 : 0;
    case 144: case 155: return 1;
    // Negative states skip the rights test. Otherwise, with kClientModeBit2 set, a permitted
    // command is greyed in every state but 38.
    case 145:
      if (IsNegativeState(state)) return 1;
      if (!StateRight(1, state)) return 3;
      return (F & kClientModeBit2) && state != 38 ? 0 : 1;
    case 149: case 150: case 151: case 152: return IsNegativeState(state) || StateRight(0, state) ? 2 : 3;
    case 153: return IsNegativeState(state) || StateRight(0, state) ? 1 : 3;
    case 161: return H ? 0 : 1;
    default:
      // Commands 98 to 105 stand for stored searches 1 to 8. A missing right or a blank search
      // name gives 0 here, not 3.
      if (c >= 98 && c <= 105) return UR(c) && !IsBlank(StoredSearchName(c - 97)) ? 1 : 0;
      return 3;
  }
}

struct RowFacts {
  bool R = false;  // the current list window has rows
  int A = 0;       // the document's access
  char S = 0;      // status letter
  char U = 0;      // in-use letter
  bool L = false;  // states -4 to -7
  std::uint32_t document = 0;
  std::string holder;
  std::uint32_t compound = 0;
  // A true entry holds that command at 0 even when the row and the rights would allow it.
  std::array<bool, kCommandCount> D{};
};

char FirstLetter(int id) { return winsys::AnsiUpperChar(core::LocalisedLetter(id)); }
char Upper(char c) { return winsys::AnsiUpperChar(c); }

// The record the second pass looks at: the current list row's, else a cleared one.
std::vector<std::uint8_t> CurrentRowRecord(RowFacts& f) {
  std::vector<std::uint8_t> record(kLongestRecord, 0);
  const TextWindow* list = Layer().listWindow;
  f.R = list != nullptr && list->rowsInUse > 0;
  // Rows count from 1. Row 1 is accepted even when no rows are in use, so a record can be copied
  // while R stays false; commands that need a real row must test R.
  if (list != nullptr && list->rows != nullptr && list->recordLength > 0 && list->currentRow >= 1 &&
      list->currentRow <= std::max(1, list->rowsInUse)) {
    const std::uint8_t* row = list->rows + static_cast<std::size_t>(list->currentRow - 1) * static_cast<std::size_t>(list->recordLength);
    // Copies at most 989 bytes. A shorter row leaves zeros behind it, so fields past its end read
    // as empty.
    std::copy(row, row + std::min<std::size_t>(static_cast<std::size_t>(list->recordLength), kLongestRecord), record.begin());
  }
  return record;
}

// Reads everything the second pass needs once, so that all commands are judged against the same
// row. The bytes are viewed as a PROFILES record whichever list is showing.
RowFacts GatherRowFacts(int state, std::vector<std::uint8_t>& record) {
  RowFacts f;
  record = CurrentRowRecord(f);
  const std::span<const std::uint8_t> profile(record.data(), core::RecordLength(core::kProfiles));
  f.A = core::CheckDocumentSecurity(profile);
  f.S = Upper(static_cast<char>(core::FieldView(profile, kProfileStatusField)[0]));
  f.U = Upper(static_cast<char>(core::FieldView(profile, kProfileInUseField)[0]));
  f.L = state >= -7 && state <= -4;
  f.document = core::GetFieldNumber(profile, 1);
  f.holder = core::GetFieldText(profile, kProfileHolderField);
  f.compound = core::GetFieldNumber(profile, kProfileCompoundField);
  const int F = ClientMode();
  const bool H = IsHostMode();
  const char exempt = core::ContextExists() ? static_cast<char>(core::GetContextText(core::kCtxSecurityExempt)[0]) : 0;
  // Without a session context the exempt letter is 0, so the user counts as not exempt and the
  // three commands are held back.
  if (state == 31 && record[kExemptByteOfListState] != 'N' && Upper(exempt) != core::YesLetter())
    f.D[155] = f.D[146] = f.D[148] = true;
  if (state == 16) {
    // In host mode document 1200 blocks command 148, while 90000000 and above do not.
    if (H && f.document < kHostOnlyDocuments) f.D[148] = true;
    if ((F & kClientModeBit2) && (F & kClientModeBit4)) f.D[147] = true;
  }
  return f;
}

bool ResultListHoldsDocuments() { return CurrentResultList().n > 0; }

// The second-pass value of a command. As a rule a missing right gives 3 and an unsuitable row
// gives 0, but 38 and 82 also answer 3 when the document's letters do not fit. Letters are
// compared in upper case on both sides.
int DocumentCommandValue(int c, int state, const RowFacts& f) {
  const char internal = FirstLetter(kInternalStatusId);
  const char archived = FirstLetter(kArchivedStatusId);
  const char yes = core::YesLetter();
  const char no = core::NoLetter();
  const char checkedOut = FirstLetter(kCheckedOutId);
  const bool H = IsHostMode();
  const int F = ClientMode();
  const bool R = f.R;
  const int A = f.A;
  switch (c) {
    case 38:
      if (state == 16 && Upper(ActivitySwitch()) == yes && f.S == internal && f.U != yes && UR(38)) return R ? 1 : 0;
      return 3;
    case 80: return UR(80) ? (R && A == 1 && f.S != archived ? 1 : 0) : 3;
    // The counterpart of 80: it wants an archived document where 80 refuses one. In state 26 any
    // status will do.
    case 81: return UR(81) ? (R && A == 1 && (state == 26 || f.S == archived) ? 1 : 0) : 3;
    case 82: {
      if (!(CommandRight(0, 82) && R && A == 1 && f.U == checkedOut)) return 3;
      const char exempt = core::ContextExists() ? static_cast<char>(core::GetContextText(core::kCtxSecurityExempt)[0]) : 0;
      const std::string user = core::ContextExists() ? core::GetContextText(core::kCtxUserId) : "";
      // A document held by someone else needs the extra right in table 2, unless the user is
      // exempt. The holder and exempt users pass without it.
      if (Upper(exempt) != yes && user != f.holder) return CommandRight(2, 82) ? 1 : 0;
      return 1;
    }
    case 83:
      if (!CommandRight(0, 83)) return 3;
      return f.L || (R && f.U == no && f.S != archived && A == 1) ? 1 : 0;
    case 85: return UR(85) ? (F == 0 && (f.L || (R && f.S != archived)) ? 1 : 0) : 3;
    // Answers 1 only for an internal, free document with access 1. An archived one gives 2, and
    // access 2 gives 0. In host mode outside state 38 any in-use letter but yes counts as free, so
    // a checked-out document does too; elsewhere the letter must be no.
    case 86: {
      if (!UR(86)) return 3;
      if (!f.L && !R) return 0;
      if ((f.S == internal || f.S == archived) && A == 1) {
        const bool free = (H && state != 38) ? f.U != yes : f.U == no;
        return f.S == internal && free ? 1 : 2;
      }
      return A == 2 ? 0 : 2;
    }
    // Access 2 is enough only when the compound number is not zero.
    case 90: return UR(90) ? (R && (A == 1 || (A == 2 && f.compound != 0)) ? 1 : 0) : 3;
    case 95: return UR(95) ? (R && !H && !f.D[95] ? 1 : 0) : 3;
    case 96: case 162: return R ? 1 : 0;
    case 145:
      if (state != 38) return 3;
      return StateRight(1, state) && !f.D[145] && f.U == no && f.S != archived && A == 1 ? 1 : 0;
    case 146:
      if (state >= 0 && !StateRight(2, state)) return 3;
      // Outside states 16 and 38 a row is enough. Both of those also need access 1, and state 16
      // refuses a checked-out document unless in host mode.
      return R && !f.D[146] && ((state != 16 && state != 38) || A == 1) && (state != 16 || H || f.U != checkedOut) ? 1 : 0;
    case 147: return StateRight(1, state) ? (R && state != 38 && !f.D[147] ? 1 : 0) : 3;
    case 148:
      if (state == 16 || state == 38) {
        if (!StateRight(3, state)) return 3;
        return R && !f.D[148] && f.U != checkedOut && A == 1 ? 1 : 0;
      }
      if (StateRight(3, state) || IsNegativeState(state)) return R && !f.D[148] ? 1 : 0;
      return 3;
    // Depends on the result list alone; the current row plays no part.
    case 154: return ResultListHoldsDocuments() ? 1 : 0;
    case 155: return R && !f.D[155] ? 1 : 0;
    case 156:
      if (!StateRight(0, state)) return 3;
      return f.L || (R && f.S == internal && A > 0) ? 1 : 0;
    case 158: case 159: return ResultListHoldsDocuments() ? 2 : 0;
    case 163:
      // Picking a field's value reads the user's screen layout afresh.
      if (!(R && (A == 1 || A == 2) && (H || f.U != checkedOut))) return 0;
      // Working out this value has a side effect: the reload happens whenever the table is
      // recomputed and the tests pass, not only when the command is chosen.
      ReloadScreenRecord();
      return 1;
    default: return 3;
  }
}

bool FocusIsEdit(winsys::HWND* focus) {
  *focus = winsys::GetFocus();
  // The window is handed back through the pointer even when the answer is false, and may be 0.
  return *focus != 0 && winsys::EqualsNoCase(winsys::GetClassName(*focus), "edit");
}

bool IsProtectedField(const FieldNode* node) {
  return node != nullptr && (node->flags & (kFieldHidden | kFieldDisplayOnly | kFieldSkipped)) != 0;
}

bool ClipboardHasText() {
  winsys::OpenClipboard(Layer().frame);
  const bool has = winsys::IsClipboardFormatAvailable(winsys::CF_TEXT) != 0;
  // Closed at once, because other programs cannot open the clipboard while it is held.
  winsys::CloseClipboard();
  return has;
}

// Command 171 needs an edit control and text on the clipboard. The other two need a selection in
// an edit control, and 163 refuses them on a protected field. Outside an edit control only 170 can
// pass, on a filled list in state 16 with no command running.
bool ClipboardCommandAllowed(int c) {
  winsys::HWND focus = 0;
  const bool edit = FocusIsEdit(&focus);
  if (c == 171) return edit && ClipboardHasText();
  if (edit) {
    const winsys::LRESULT selection = winsys::SendMessage(focus, winsys::EM_GETSEL, 0, 0);
    // EM_GETSEL returns the start in the low word and the end in the high word: 2 and 5 is a
    // selection, 4 and 4 only a caret.
    const bool selected = winsys::LOWORD(static_cast<std::uintptr_t>(selection)) != winsys::HIWORD(static_cast<std::uintptr_t>(selection));
    return selected && !(CurrentCommand() == 163 && IsProtectedField(Layer().field));
  }
  const TextWindow* list = Layer().listWindow;
  return c == 170 && ProgramState() == 16 && list != nullptr && list->rowsInUse > 0 && CurrentCommand() == 0;
}

}  // namespace

int CommandAvailability(int command) {
  EnsureTable();
  if (command < 0 || command >= kCommandCount) return kNotOffered;
  return Table().bytes[static_cast<std::size_t>(command)];
}

void SetCommandAvailability(int command, int value) {
  EnsureTable();
  Set(command, value);
}

void ComputeStateCommands(int state) {
  EnsureTable();
  auto& bytes = Table().bytes;
  // Clearing first means that a command named in none of the tables ends as not offered and
  // nothing survives from the previous state.
  for (int c = 0; c < kCommandCount; ++c)
    if (c != 174 && c != 175) bytes[static_cast<std::size_t>(c)] = kNotOffered;
  int count = 0;
  const std::int16_t* row = core::CommandRowOf(core::StateCommandTable(), state, &count);
  for (int i = 0; i < count; ++i) {
    const int c = row[i];
    if (c == 174 || c == 175) continue;
    Set(c, StateCommandValue(c, state));
  }
  const int F = ClientMode();
  // Runs after the state row, so its value wins for a command in both. The order of the tests
  // matters: a missing right gives 3 before mode or state is considered, and in state 38 command
  // 45 is greyed whether or not its field 189 is filled.
  for (const std::int16_t* p = core::RightCommandTable(); *p != core::kCommandRowEnd; ++p) {
    const int c = *p;
    int value = kAvailable;
    if (!UR(c)) value = kNotOffered;
    else if (F != 0 || IsNegativeState(state)) value = kNotNow;
    else if (state == 38) value = c == 16 ? kAvailable : kNotNow;
    else if (c >= kFirstCustomCommand && c <= kLastCustomCommand && !CustomFieldDefined(c)) value = kNotNow;
    Set(c, value);
  }
  for (int c : {165, 166, 168, 173}) Set(c, kAvailable);
  // Set last, so these three end as not offered whatever the loops above gave them.
  for (int c : {37, 18, 39}) Set(c, kNotOffered);
}

// Overwrites only the commands in the state's document row and leaves the other bytes as the first
// pass set them, apart from the clipboard commands.
void ComputeCommandAvailability() {
  EnsureTable();
  const int state = ProgramState();
  std::vector<std::uint8_t> record;
  const RowFacts facts = GatherRowFacts(state, record);
  int count = 0;
  const std::int16_t* row = core::CommandRowOf(core::DocumentCommandTable(), state, &count);
  for (int i = 0; i < count; ++i) Set(row[i], DocumentCommandValue(row[i], state, facts));
  // The first pass leaves these at 3 unless a table names them, and IsCommandAllowed refuses a 3
  // before using its clipboard test.
  for (int c : {169, 170, 171}) Set(c, kAvailable);
}

bool IsCommandAllowed(int c) {
  EnsureTable();
  const int state = ProgramState();
  const int byte = CommandAvailability(c);
  if (c < 165 || c > 173 || c == 167 || c == 172) {
    // The command equal to the current state is refused, so it cannot be started from within
    // itself.
    if (Table().enabled && c != state && (byte == kAvailable || byte == kListMovement)) return true;
    // Command 16 stays allowed in states -7 to -4 even while commands are disabled.
    return c == 16 && state >= -7 && state <= -4;
  }
  bool allowed = true;
  if (c == 169 || c == 170 || c == 171) allowed = ClipboardCommandAllowed(c);
  if (byte == kNotOffered) return false;
  // The answer is written back so that the byte follows the clipboard. A 0 left by an earlier test
  // does not block: once text is available, 171 goes back to 1.
  Set(c, allowed ? kAvailable : kNotNow);
  return allowed;
}

void RefreshCommandState(bool enable) {
  EnsureTable();
  Table().enabled = enable;
  const WindowLayer& layer = Layer();
  const int state = ProgramState();
  if (state != -8 && layer.frame != 0) {
    // Close is enabled only while the main screen's window is on top of the stack, so the frame
    // cannot be closed from its menu under another window.
    const bool topIsMain = layer.mainScreen != nullptr && !layer.stack.empty() && layer.stack.back() == layer.mainScreen->window;
    winsys::EnableMenuItem(winsys::GetSystemMenu(layer.frame, 0), winsys::SC_CLOSE,
                           winsys::MF_BYCOMMAND | (topIsMain && enable ? winsys::MF_ENABLED : winsys::MF_GRAYED));
  }
  // In state 0 the table keeps its earlier bytes. Otherwise the controls and the bar are refreshed
  // after both passes, so anything they read from the table is current.
  if (state != 0) {
    ComputeStateCommands(state);
    ComputeCommandAvailability();
    core::hooks::RefreshFrameControls();
    UpdateBarButtons();
  }
  if (enable) SetStatusText(core::StringText(kReadyTextId).c_str());
}

bool CommandsEnabled() { return Table().enabled; }

// The next access fills the fresh table with kNotOffered again, and commands stay disabled until
// RefreshCommandState enables them.
void ResetCommandTable() { Table() = CommandTable(); }

}  // namespace ql::winclient
