/*
 * Paints records into window fields and runs the edit walk over a window's linked list of field
 * nodes. EditRecordFields is the centre: for each node it formats the record bytes, calls the
 * handler, lets EditField take the keys, checks and parses the value back, and moves on by the
 * key; the final check of the whole record follows. Text fields are edited in the record itself,
 * other types in a formatted copy. One shared state holds the stack of list-row places, the last
 * painted record and the start field for the next edit. Every push of a row must be matched by a
 * pop.
 */
#include "winclient/field_engine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/dictionary_ids.h"
#include "core/fatal_error.h"
#include "core/hooks.h"
#include "core/localised_words.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "platform/winsys/message_box.h"
#include "platform/winsys/window.h"
#include "winclient/client_state.h"
#include "winclient/field_entry.h"
#include "winclient/format_field.h"
#include "winclient/key_model.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

// Compared with the low byte of the editor's answer, next to the ordinary keys: these two send the
// walk to the head and the tail of the field list.
constexpr int kFirstFieldCode = 4;
constexpr int kLastFieldCode = 5;
constexpr int kGenericRefusalId = 510;
constexpr int kBadValueId = 610;
constexpr int kYearWildcardId = 531;
constexpr int kRequiredId = 614;
constexpr int kEditCommand = 146;
constexpr int kQueryCommand = 153;
constexpr int kSelectHandler = 22;
constexpr int kDirectoryField = 7;
constexpr int kNotesField = 89;
constexpr int kQueryMarkerField = 44;
constexpr int kRestartCommand = 160;
constexpr int kFocusFailingCommand = 92;

// What EnterListRow changes, saved so that the matching pop can put it back.
struct SavedPlace {
  TextWindow* window;
  int currentRow;
  FieldNode* node;
  int row;
  int column;
};

struct EngineState {
  std::vector<SavedPlace> places;
  // The bytes of the last record painted in the one-row list window. FieldNeedsRepaint compares
  // against them, and while keptValid is false it has every field painted.
  std::array<std::uint8_t, kLongestRecord> kept{};
  bool keptValid = false;
  int lastPaintState = 0;
  bool hasNextStart = false;
  int nextStartField = 0;
  int queryReturnRow = 0;
  RecordCheck check;
};

EngineState& Engine() {
  static EngineState state;
  return state;
}

bool ProfileDirty() { return core::ContextExists() && core::GetContextWord(core::kCtxProfileDirty) != 0; }

std::string PictureForShow(const FieldNode& node) {
  if (node.type == 'D') return std::string(static_cast<std::size_t>(DatePlaces()), '_');
  return node.picture != nullptr ? node.picture : "";
}

// The end of the bytes the window's fields cover: what a record must hold.
int FieldsExtent(const TextWindow& w) {
  // The furthest end wins: fields at 0 with length 10 and at 40 with length 8 give 48. The cap
  // keeps the copy into the kept record inside its buffer.
  int extent = 0;
  for (const FieldNode* n = w.fieldHead; n != nullptr; n = n->next) extent = std::max(extent, n->recordOffset + n->length);
  return std::min(extent, kLongestRecord);
}

bool IsCustomField(int id) { return id >= 10 && id <= 25; }

// A field is skipped only when its bytes equal those painted last and nothing else could have
// changed its look. That needs the one-row list window and state 16 both now and at the last
// paint; in doubt the answer is true.
bool FieldNeedsRepaint(const TextWindow& w, const FieldNode& node, const std::uint8_t* record) {
  const EngineState& e = Engine();
  const bool singleList = w.listRows <= 1 && Layer().listWindow == &w;
  if (!singleList || ProgramState() != 16 || e.lastPaintState != 16) return true;
  if (node.fieldId < 0 || CurrentCommand() == 95 || record == nullptr || !e.keptValid) return true;
  if (IsHostMode() || node.fieldId == 31 || node.fieldId == 7 || node.fieldId == 34) return true;
  if (IsCustomField(node.fieldId)) return true;  // a linked value may have changed with it
  // The kept copy ends here, so bytes beyond it cannot be compared.
  if (node.recordOffset + node.length > kLongestRecord) return true;
  return std::memcmp(record + node.recordOffset, e.kept.data() + node.recordOffset, static_cast<std::size_t>(node.length)) != 0;
}

// Counts from 1, and anything below 1 gives the head. Past the end the answer is null, which
// EditRecordFields replaces by the head.
FieldNode* NodeAt(TextWindow& w, int index1) {
  FieldNode* n = w.fieldHead;
  for (int i = 1; n != nullptr && i < index1; ++i) n = n->next;
  return n;
}

int NodeCount(const TextWindow& w) {
  int count = 0;
  for (const FieldNode* n = w.fieldHead; n != nullptr; n = n->next) ++count;
  return count;
}

void ShowFieldMessage(const FieldNode* node, std::string text) {
  if (text.empty()) text = core::StringText(kGenericRefusalId);
  if (node != nullptr && node->fieldId > 0) {
    const std::string label = core::StringText(core::FieldLabelId(node->fieldId));
    if (!label.empty()) text += " " + label;
  }
  core::hooks::ShowErrorBox(text.c_str(), 7);
}

// A text is blank when there are just spaces before its first zero byte or its end; bytes after
// the zero do not count.
bool IsBlankValue(const FieldNode& node, const std::uint8_t* bytes) {
  if (core::IsTextType(node.type)) {
    for (int i = 0; i < node.length && bytes[i] != 0; ++i)
      if (bytes[i] != ' ') return false;
    return true;
  }
  return IsAllZero(bytes, node.length);
}

// Operation 4 on one node: on the record bytes of a text field, else on a formatted copy (a
// first refusal is taken as a changed value: it is parsed back and checked once more).
int FinalCheckOf(TextWindow* w, FieldNode* node, std::uint8_t* record) {
  std::uint8_t* bytes = record + node->recordOffset;
  SetMessageBuffer("");
  // The handler works on the record's own bytes here, so what it changes is in the record at once.
  if (core::IsTextType(node->type)) return CallNodeHandler(w, node, reinterpret_cast<char*>(bytes), kOpFinalCheck);
  std::array<char, kFieldValueSize> copy{};
  FormatFieldValue(node, reinterpret_cast<char*>(bytes), copy.data(), static_cast<int>(copy.size()));
  if (CallNodeHandler(w, node, copy.data(), kOpFinalCheck) != -1) return 0;
  // The handler may have corrected the copy while refusing. Parsing and formatting it again gives
  // the second call the value as the record now holds it, and that second answer decides.
  ParseFieldText(node, reinterpret_cast<char*>(bytes), copy.data());
  FormatFieldValue(node, reinterpret_cast<char*>(bytes), copy.data(), static_cast<int>(copy.size()));
  SetMessageBuffer("");
  return CallNodeHandler(w, node, copy.data(), kOpFinalCheck);
}

// The final check of every field: 0, or -1 with the failing node (and whether only a
// required field was missing; its message is then in the buffer).
int RunFinalCheck(TextWindow* w, int row, std::uint8_t* record, FieldNode** failing, bool* requiredOnly) {
  *failing = nullptr;
  *requiredOnly = false;
  for (FieldNode* node = w->fieldHead; node != nullptr; node = node->next) {
    const bool required = (node->flags & kFieldRequired) != 0;
    // A node with neither a handler nor the required flag has nothing to check.
    if (node->handlerId == 0 && !required) continue;
    std::uint8_t* bytes = record + node->recordOffset;
    if (ProgramState() == 41 && !required && IsBlankValue(*node, bytes)) continue;
    if (node->handlerId != 0) {
      EnterListRow(w, row, node);
      const int answer = FinalCheckOf(w, node, record);
      // The row is popped before the answer is looked at, so the early return leaves the stack
      // balanced.
      EnterListRow(w, 0, node);
      if (answer == -1) {
        *failing = node;
        return -1;
      }
    }
    // Tested after the handler, which may just have filled in a missing value.
    if (required && IsAllZero(bytes, node->length)) {
      *failing = node;
      *requiredOnly = true;
      SetMessageBuffer(core::StringText(kRequiredId));
      return -1;
    }
  }
  return 0;
}

// The search begins with the node given, so a node that is editable itself is the answer.
FieldNode* NextEditable(FieldNode* from, bool query) {
  for (FieldNode* n = from; n != nullptr; n = n->next)
    if (IsEditableNode(*n, query)) return n;
  return nullptr;
}

}  // namespace

// No handler gives the same 0 as a handler that accepts, so callers need not tell the two apart.
int CallNodeHandler(TextWindow* w, FieldNode* node, char* value, int operation) {
  if (node == nullptr || node->handlerId == 0) return 0;
  return core::hooks::CallFieldHandler(w, node, value, operation);
}

// An empty function takes the callback away again, and HasRecordCheck is then false.
void SetRecordCheck(RecordCheck check) { Engine().check = std::move(check); }
bool HasRecordCheck() { return static_cast<bool>(Engine().check); }

void ShowField(TextWindow* w, FieldNode* node, std::uint8_t* value) {
  if (w == nullptr || node == nullptr || value == nullptr) return;
  std::array<char, kFieldValueSize> copy{};
  char* text = copy.data();
  if (core::IsTextType(node->type)) {
    // For a text field the handler formats the record bytes in place, while for other types it
    // gets the copy. Painting can therefore change the record of a text field.
    if (node->handlerId != 0) CallNodeHandler(w, node, reinterpret_cast<char*>(value), kOpFormat);
    // At most length - 1 characters are taken, and the copy starts zero-filled, so the text is
    // terminated even when the record bytes are not.
    const std::size_t n = strnlen(reinterpret_cast<const char*>(value),
                                  std::min<std::size_t>(static_cast<std::size_t>(std::max(0, node->length - 1)), copy.size() - 1));
    std::memcpy(text, value, n);
  } else {
    FormatFieldValue(node, reinterpret_cast<const char*>(value), text, static_cast<int>(copy.size()));
    CallNodeHandler(w, node, text, kOpFormat);
    copy.back() = '\0';
  }
  // Tested after the handler call on purpose of order: a hidden field still has its format
  // operation run, but nothing is drawn.
  if (node->flags & (kFieldHidden | kFieldSkipped)) return;
  SetTextWindowCursor(w, node->column, node->row);
  const std::string picture = PictureForShow(*node);
  ShowFieldText(w, (node->flags & kFieldPassword) ? "" : text, picture.c_str(), node->fieldId);
}

void ShowRecordFields(TextWindow* w, int row, std::uint8_t* record) {
  if (w == nullptr || row == 0 || record == nullptr) return;
  EngineState& e = Engine();
  // The record is current while it is painted; the record an edit works on is current again
  // after, so that painting a lookup's rows does not take the place of the profile edited.
  std::uint8_t* const savedRecord = Layer().currentRecord;
  Layer().currentRecord = record;
  const int savedState = w->fieldState;
  w->fieldState = 2;
  for (FieldNode* node = w->fieldHead; node != nullptr; node = node->next) {
    if (!FieldNeedsRepaint(*w, *node, record)) continue;
    EnterListRow(w, row, node);
    // Rows past those in use are cleared by painting empty text with the picture, without calling
    // the handlers: with 3 rows in use, row 4 comes out empty. A count of 0 sets no such bound.
    if (w->rowsInUse > 0 && row > w->rowsInUse) {
      if (!(node->flags & (kFieldHidden | kFieldSkipped))) {
        SetTextWindowCursor(w, node->column, node->row);
        const std::string picture = PictureForShow(*node);
        ShowFieldText(w, "", picture.c_str(), node->fieldId);
      }
    } else {
      ShowField(w, node, record + node->recordOffset);
    }
    EnterListRow(w, 0, node);
  }
  w->fieldState = savedState;
  if (savedRecord != nullptr) Layer().currentRecord = savedRecord;
  // Copied after painting, so that changes made by the format handlers are part of it. The buffer
  // is zeroed first because the fields may cover less than a full record.
  if (w->listRows <= 1 && Layer().listWindow == w) {
    e.kept.fill(0);
    std::memcpy(e.kept.data(), record, static_cast<std::size_t>(FieldsExtent(*w)));
    e.keptValid = true;
  }
  e.lastPaintState = ProgramState();
}

void ShowRows(TextWindow* w, std::uint8_t* rows) {
  if (w == nullptr || rows == nullptr) return;
  // The window keeps this pointer and ListRowRecord reads through it later, so the buffer must
  // outlive the call.
  w->rows = rows;
  const int count = std::max(1, w->listRows);
  for (int r = 1; r <= count; ++r)
    ShowRecordFields(w, r, rows + static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(w->recordLength));
  UpdateTextWindow(w);
}

// Places come back in last-in, first-out order. A pop uses the saved window and node and ignores
// the ones passed in.
void EnterListRow(TextWindow* w, int row, FieldNode* node) {
  auto& places = Engine().places;
  if (row > 0) {
    // Pushed even for a null window or node, so that the pop which follows finds its entry.
    places.push_back({w, w != nullptr ? w->currentRow : 0, node, node != nullptr ? node->row : 0,
                      node != nullptr ? node->column : 0});
    if (w == nullptr || node == nullptr) return;
    w->currentRow = row;
    // With two lines per record, row 3 moves the node down by 4. The node itself is changed, so it
    // stays displaced until the pop.
    if (!(w->listFlags & kListFixedRows)) node->row += (row - 1) * std::max(1, w->linesPerRecord);
    return;
  }
  if (places.empty()) core::FatalError(core::kBadParameters);
  const SavedPlace p = places.back();
  places.pop_back();
  if (p.window != nullptr) p.window->currentRow = p.currentRow;
  if (p.node != nullptr) {
    p.node->row = p.row;
    p.node->column = p.column;
  }
}

FieldNode* FieldAtIndex(TextWindow* w, int index, FieldNode* current) {
  if (w == nullptr || index < 0) return current;
  FieldNode* n = w->fieldHead;
  for (int i = 0; n != nullptr && i < index; ++i) n = n->next;
  // A node that may not be edited leaves the caller where it was, just like an index past the end.
  if (n == nullptr || !IsEditableNode(*n, CurrentCommand() == kQueryCommand)) return current;
  return n;
}

// Good for one edit: EditRecordFields clears the request when it reads it, even if no node has
// this id.
void SetNextEditStart(int fieldId) {
  Engine().hasNextStart = true;
  Engine().nextStartField = fieldId;
}

// Unlike the start field, this stays set for later edits until another value replaces it or the
// engine is reset.
void SetQueryReturnRow(int row) { Engine().queryReturnRow = row; }

void SetEditCursor() { core::hooks::SetCursorShape(Layer().insertMode ? 2 : 1); }

void PrintAt(TextWindow* w, int row, int column, const char* text) {
  if (w == nullptr || text == nullptr) return;
  SetTextWindowCursor(w, column, row);
  WriteTextRun(text, w);
}

// Forces the next ShowRecordFields to paint every field. Needed when the screen no longer matches
// what was painted last.
void ClearKeptRecord() {
  Engine().kept.fill(0);
  Engine().keptValid = false;
}

// Rows count from 1: with a record length of 100, row 3 starts at byte 200. The answer points into
// the window's rows buffer and is not a copy.
std::uint8_t* ListRowRecord(TextWindow* w) {
  if (w == nullptr || w->rows == nullptr || w->recordLength <= 0 || w->currentRow < 1) return nullptr;
  return w->rows + static_cast<std::size_t>(w->currentRow - 1) * static_cast<std::size_t>(w->recordLength);
}

void ClearRowFields(TextWindow* w, std::uint8_t* rows, int n) {
  if (w == nullptr || rows == nullptr) return;
  for (int r = 0; r < n; ++r) {
    std::uint8_t* record = rows + static_cast<std::size_t>(r) * static_cast<std::size_t>(std::max(0, w->recordLength));
    // Bytes of the record that no field covers keep their value.
    for (const FieldNode* node = w->fieldHead; node != nullptr; node = node->next)
      std::memset(record + node->recordOffset, 0, static_cast<std::size_t>(node->length));
  }
}

// Stops at the first failure and shows no message. Nodes without a handler are passed over, even
// required ones, whereas RunFinalCheck tests those too.
int ValidateRecordFields(TextWindow* w, std::uint8_t* record) {
  if (w == nullptr || record == nullptr) return 0;
  std::uint8_t* savedRecord = Layer().currentRecord;
  Layer().currentRecord = record;
  int answer = 0;
  for (FieldNode* node = w->fieldHead; node != nullptr && answer == 0; node = node->next) {
    if (node->handlerId == 0) continue;
    const std::uint16_t flags = node->flags & static_cast<std::uint16_t>(~(kFieldLeftWithEsc | kFieldValueChecked));
    // ShowField draws nothing for a hidden field, which keeps the screen still while the handlers
    // run.
    node->flags = flags | kFieldHidden | kFieldValidating;
    if (FinalCheckOf(w, node, record) == -1) answer = -1;
    else if ((flags & kFieldRequired) && IsAllZero(record + node->recordOffset, node->length)) answer = -1;
    // Flag changes made by the handler are dropped here, and the Esc and checked marks stay
    // cleared.
    node->flags = flags;
  }
  Layer().currentRecord = savedRecord;
  return answer;
}

// The outer loop alternates between the walk over the fields and the final check, until the check
// passes or the walk ends in another way. What it sets in the window and the layer is saved first
// and put back at the end, so a handler can run another edit inside this one.
int EditRecordFields(TextWindow* w, int row, int start, std::uint8_t* record) {
  if (w == nullptr || record == nullptr) return key::kEsc | (key::kEsc << 8);
  EngineState& engine = Engine();
  WindowLayer& layer = Layer();
  const bool query = row < 0;
  row = row < 0 ? -row : row;
  if (row == 0) row = 1;
  // A start of 3 begins at field 3 and wraps at the ends; -3 begins there too but runs off the end
  // instead. The final-check value is kept apart before the sign is removed.
  bool finalOnly = start == kFinalCheckOnly;
  const bool wrap = start >= 0;
  if (start < 0 && !finalOnly) start = -start;
  if (start == 0) start = 1;
  // The edit command stands in only when no command is current, and is taken back at the end only
  // if it is still the current one.
  const bool setCommand = CurrentCommand() == 0;
  if (setCommand) SetCurrentCommand(kEditCommand);

  BeginFieldEntry(w);
  const int savedShape = core::hooks::GetCursorShape();
  SetEditCursor();
  TextWindow* savedWindow = layer.currentWindow;
  std::uint8_t* savedRecord = layer.currentRecord;
  FieldNode* savedField = layer.field;
  TextWindow* savedFieldWindow = layer.fieldWindow;
  const int savedRow = w->currentRow;
  const int savedState = w->fieldState;
  SetCurrentTextWindow(w);
  layer.currentRecord = record;
  w->fieldState = 2;
  for (FieldNode* n = w->fieldHead; n != nullptr; n = n->next)
    n->flags &= static_cast<std::uint16_t>(~(kFieldLeftWithEsc | kFieldValueChecked));

  // A return row of 4 starts the query at field 5. A start field set by SetNextEditStart still
  // takes precedence, since it is applied afterwards.
  if (CurrentCommand() == kQueryCommand && engine.queryReturnRow > 0) start = engine.queryReturnRow + 1;
  FieldNode* node = NodeAt(*w, start);
  if (engine.hasNextStart) {
    for (FieldNode* n = w->fieldHead; n != nullptr; n = n->next)
      if (n->fieldId == engine.nextStartField) node = n;
    engine.hasNextStart = false;
  }
  if (node == nullptr) node = w->fieldHead;

  int finalKey = 0;
  int lastEditorKey = key::kEsc;
  // Fields that cannot be edited are passed in the direction of the last move, so Shift+Tab goes
  // backwards over them too.
  int lastMove = key::kTab;
  FieldNode* failedCheck = nullptr;
  bool afterJump = false;
  const int count = NodeCount(*w);
  for (;;) {
    bool ranOff = false;
    bool ended = false;
    int passes = 0;
    while (!finalOnly && !ended) {
      // The walk left the list. Enter on the last field counts as F7; otherwise the last move
      // becomes the final key.
      if (node == nullptr) {
        ranOff = true;
        finalKey = lastMove == key::kEnter ? key::kF7 : lastMove;
        break;
      }
      // Only after a jump is a node that cannot be edited skipped here; in an ordinary walk its
      // enter operation still runs.
      if (afterJump && !IsEditableNode(*node, query)) {
        node = NextEditable(node, query);
        if (node == nullptr) {
          winsys::MessageBeep(0);
          finalKey = key::kEsc;
          break;
        }
      }
      afterJump = false;
      std::uint8_t* bytes = record + node->recordOffset;
      const bool text = core::IsTextType(node->type);
      std::array<char, kFieldValueSize> copy{};
      // For types other than text the record keeps its old bytes until the parse further down, so
      // Esc leaves them as they were.
      char* value = text ? reinterpret_cast<char*>(bytes) : copy.data();
      EnterListRow(w, row, node);
      if (!text) FormatFieldValue(node, reinterpret_cast<char*>(bytes), copy.data(), static_cast<int>(copy.size()));
      if (node->handlerId != 0 && (!query || node->handlerId == kSelectHandler)) {
        SetMessageBuffer("");
        // A refusal on entering is taken as a changed value, as in the final check, and is written
        // back to the record.
        if (CallNodeHandler(w, node, value, kOpEnter) == -1 && !text) {
          ParseFieldText(node, reinterpret_cast<char*>(bytes), copy.data());
          FormatFieldValue(node, reinterpret_cast<char*>(bytes), copy.data(), static_cast<int>(copy.size()));
        }
      }
      // The enter handler can set this mark to end the whole edit. The row is popped before the
      // loop is left.
      if (node->flags & kFieldLeftWithEsc) {
        EnterListRow(w, 0, node);
        finalKey = key::kEsc;
        break;
      }
      const bool editable = IsEditableNode(*node, query);
      int keyWord = lastMove;
      bool stopped = false;
      if (editable) {
        layer.field = node;
        layer.fieldWindow = w;
        w->fieldState = 1;
        ShowField(w, node, bytes);
        const int edited = EditField(w, node, value);
        w->fieldState = 2;
        if (edited != 0) {
          keyWord = edited;
          lastEditorKey = edited & 0xFF;
          stopped = true;
        }
      }
      // A walk that meets no field it can edit (none shown, none with a control) stops.
      if (stopped) {
        passes = 0;
      } else if (++passes > count) {
        EnterListRow(w, 0, node);
        winsys::MessageBeep(0);
        finalKey = key::kEsc;
        break;
      }
      int key = keyWord & 0xFF;
      const int jumpIndex = keyWord >> 8;

      bool check = editable && node->handlerId != 0;
      if (query) check = check && (node->flags & kFieldQueryEditable) && node->handlerId == kSelectHandler;
      // Esc on the field that has just been refused skips the check, so the same message does not
      // come up a second time.
      if (key == key::kEsc && failedCheck == node) check = false;
      if (ProgramState() == 41 && !(node->flags & kFieldRequired) && IsBlankValue(*node, bytes)) check = false;
      if (check) {
        const bool guardDirectory = node->fieldId == kDirectoryField && !(node->flags & kFieldDisplayOnly) &&
                                    (key == key::kShiftTab || key == key::kTab || key == key::kUp || key == key::kDown);
        // The mark is set just for the check, but a refusal leaves it on, and the walk then passes
        // over the field.
        if (guardDirectory) node->flags |= kFieldDisplayOnly;
        SetMessageBuffer("");
        const int answer = CallNodeHandler(w, node, value, kOpLeave);
        if (guardDirectory && answer != -1) node->flags &= static_cast<std::uint16_t>(~kFieldDisplayOnly);
        if (answer == -1) {
          failedCheck = node;
          const bool emptyText = value[0] == '\0';
          // A refusal holds the user on the field for Enter and F7 only; Tab, the arrows and jumps
          // still move on after the message. F7 also goes through when the profile is dirty and
          // the value is empty.
          if (key == key::kEnter || (key == key::kF7 && !(ProfileDirty() && emptyText))) key = 0;
          ShowFieldMessage(node, MessageBuffer());
        } else {
          failedCheck = nullptr;
        }
      }
      // Skipped for Esc and for a refused Enter or F7, so the typed copy does not reach the record
      // then.
      if (key != 0 && key != key::kEsc && editable && !text) {
        const int parsed = ParseFieldText(node, reinterpret_cast<char*>(bytes), copy.data());
        if (parsed != 0 && (key == key::kEnter || key == key::kF7)) {
          key = 0;
          ShowFieldMessage(node, core::StringText(parsed == -2 ? kYearWildcardId : kBadValueId));
        }
      }
      // F7 is not stopped here for a missing value; outside query mode RunFinalCheck catches it.
      if (key == key::kEnter && (node->flags & kFieldRequired) && IsAllZero(bytes, node->length)) {
        key = 0;
        ShowFieldMessage(node, core::StringText(kRequiredId));
      }
      if (node->type == 'D' && editable) ShowField(w, node, bytes);
      // The place must come back before the switch, which replaces the node and may repaint the
      // whole row.
      EnterListRow(w, 0, node);

      switch (key) {
        case kFirstFieldCode:
          node = w->fieldHead;
          lastMove = key::kTab;
          break;
        case kLastFieldCode:
          node = w->fieldTail;
          lastMove = key::kShiftTab;
          break;
        case key::kTab:
        case key::kDown:
          lastMove = key::kTab;
          node = node->next != nullptr ? node->next : (wrap ? w->fieldHead : nullptr);
          break;
        // Enter does not wrap, whatever the start was: after the last node it leads to the final
        // check.
        case key::kEnter:
          lastMove = key::kEnter;
          node = node->next;
          break;
        case key::kShiftTab:
        case key::kUp:
          lastMove = key::kShiftTab;
          node = node->previous != nullptr ? node->previous : (wrap ? w->fieldTail : nullptr);
          break;
        case kJumpKey: {
          FieldNode* target = FieldAtIndex(w, jumpIndex, node);
          // In the query command, a jump away from field 1 ends the edit as if F7 had been
          // pressed.
          if (CurrentCommand() == kQueryCommand && node->fieldId == 1 && target != node) {
            finalKey = key::kF7;
            ended = true;
          }
          node = target;
          afterJump = true;
          break;
        }
        case key::kEsc:
          node->flags |= kFieldLeftWithEsc;
          // Leaving with Esc gives up the changes, so the dirty mark is cleared; the notes field
          // in state 16 is the exception.
          if (!(node->fieldId == kNotesField && ProgramState() == 16) && core::ContextExists())
            core::SetContextWord(core::kCtxProfileDirty, 0);
          finalKey = key::kEsc;
          ended = true;
          break;
        case key::kCtrlPgDn:
          ClearRowFields(w, record, 1);
          if (ProgramState() == 16 && query) record[core::FieldOffset(kQueryMarkerField)] = static_cast<std::uint8_t>(core::NoLetter());
          ShowRecordFields(w, row, record);
          node = w->fieldHead;
          lastMove = key::kTab;
          break;
        // Key 0 marks a refused or unfinished field: the node stays and is opened again.
        case 0:
          break;
        default:
          finalKey = key;
          ended = true;
          break;
      }
    }
    // Query edits end here without a final check, and so do exits by keys other than F7. Running
    // off either end of the list counts like F7.
    if (!((finalKey == key::kF7 || ranOff || finalOnly) && !query)) break;
    // If the check fails on a field that can be edited, the walk then starts there, even when the
    // call began with the final check alone.
    finalOnly = false;
    FieldNode* failing = nullptr;
    bool requiredOnly = false;
    int pass = RunFinalCheck(w, row, record, &failing, &requiredOnly) == 0 ? kPassSucceeded
               : requiredOnly                                             ? kPassRequiredMissing
                                                                          : kPassFailed;
    // The callback is not asked after a refusal by a handler, nor in a window whose first field is
    // the notes field.
    if (engine.check && (w->fieldHead == nullptr || w->fieldHead->fieldId != kNotesField) &&
        (pass == kPassSucceeded || pass == kPassRequiredMissing)) {
      engine.check(w, failing, &pass, &finalKey, record);
    }
    if (pass == kPassSucceeded) break;
    ShowFieldMessage(failing, MessageBuffer());
    // No failing node means that the callback turned down a record whose fields had passed. There
    // is no field to go back to, so the edit ends as with Esc.
    if (failing == nullptr) {
      finalKey = key::kEsc;
      break;
    }
    // The user cannot correct a hidden or display-only field, so the edit ends; the restart
    // command begins again at the first field instead.
    if (failing->flags & (kFieldHidden | kFieldDisplayOnly)) {
      if (CurrentCommand() != kRestartCommand) {
        finalKey = key::kEsc;
        break;
      }
      node = w->fieldHead;
    } else {
      node = failing;
    }
    if (CurrentCommand() == kFocusFailingCommand) {
      for (int i = w->controlCount - 1; i >= 0; --i)
        if (w->controls[i].field == failing && w->controls[i].control != 0) winsys::SetFocus(w->controls[i].control);
    }
    finalKey = 0;
  }

  // Painted while the record is still the current one, and before the saved window, row and state
  // return.
  ShowRecordFields(w, row, record);
  w->currentRow = savedRow;
  w->fieldState = savedState;
  core::hooks::SetCursorShape(savedShape);
  layer.currentRecord = savedRecord;
  SetCurrentTextWindow(savedWindow);
  layer.field = savedField;
  layer.fieldWindow = savedFieldWindow;
  if (setCommand && CurrentCommand() == kEditCommand) SetCurrentCommand(0);
  EndFieldEntry(w);
  // A walk ended by F7 in the editor has F7 in both bytes. A final check that passes at once gives
  // 0 in the low byte, unless the callback sets a key, and Esc in the high byte.
  return (finalKey & 0xFF) | ((lastEditorKey & 0xFF) << 8);
}

void ResetFieldEngine() { Engine() = EngineState(); }

}  // namespace ql::winclient
