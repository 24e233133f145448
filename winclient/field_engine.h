// The field-list engine: paints a record into the fields of a window's list row, walks the
// user from field to field, calls each field's handler (the CallFieldHandler hook, by the
// node's handler id) and writes the typed values back into the record. It never reads or
// writes a table: the caller passes the record (display form) and stores the result.
//
// Handler operations: 0 format for display, 1 entering, 2 F3 (choose), 3 leaving (check),
// 4 final check of the record, 5 F4 (restore). A handler answers 0 or -1; a refusal leaves its
// text in the message buffer (client_state.h; empty: string 510), which the engine shows with
// a blank and the field's label.
#pragma once

#include <cstdint>
#include <functional>

#include "winclient/field_node.h"
#include "winclient/text_window.h"

namespace ql::winclient {

inline constexpr int kOpFormat = 0;
inline constexpr int kOpEnter = 1;
inline constexpr int kOpChoose = 2;
inline constexpr int kOpLeave = 3;
inline constexpr int kOpFinalCheck = 4;
inline constexpr int kOpRestore = 5;

// EditRecordFields' start that edits nothing and only runs the final check.
inline constexpr int kFinalCheckOnly = -32000;

// The length of the longest table record (SCREEN): the kept copy of the last record painted.
inline constexpr int kLongestRecord = 989;

// The handler of a node (0 when it has none).
int CallNodeHandler(TextWindow* window, FieldNode* node, char* value, int operation);

// The record-check callback of a host, called after the final check: pass is 0 when the check
// passed, 1 when it failed only for a required field, -1 otherwise; the callback may change
// it and the key (0 with the key F7 accepts the record). The node is where the check stopped.
inline constexpr int kPassSucceeded = 0;
inline constexpr int kPassRequiredMissing = 1;
inline constexpr int kPassFailed = -1;
using RecordCheck = std::function<void(TextWindow* window, FieldNode* node, int* pass, int* key, std::uint8_t* record)>;
void SetRecordCheck(RecordCheck check);
bool HasRecordCheck();

// Paints a record into the fields of list row `row` (0 does nothing).
void ShowRecordFields(TextWindow* window, int row, std::uint8_t* record);
// Paints rows 1 to the window's row count (at least one) from consecutive records of the
// window's record length, then repaints the window.
void ShowRows(TextWindow* window, std::uint8_t* rows);
// Formats and shows one field; value: its bytes in the record.
void ShowField(TextWindow* window, FieldNode* node, std::uint8_t* value);

// The edit loop. row < 0: query mode (only fields with 0x80); 0 counts as 1. start: the
// field to begin with (1-based; 0 counts as 1; negative: the walk does not wrap;
// kFinalCheckOnly: only the final check). Answers the final key in the low byte and the
// last key of the field editor (Esc when none) in the high byte.
int EditRecordFields(TextWindow* window, int row, int start, std::uint8_t* record);
// The final check with the fields hidden (handlers paint nothing): 0, or -1 at the first
// field that fails.
int ValidateRecordFields(TextWindow* window, std::uint8_t* record);
// Zeroes every field's bytes in the first n rows.
void ClearRowFields(TextWindow* window, std::uint8_t* rows, int n);

// row > 0 pushes the window's current row and the node's place, makes the row current and
// moves the node down to it; row 0 pops them back (a pop with nothing pushed is fatal -3).
void EnterListRow(TextWindow* window, int row, FieldNode* node);
// The index-th node (from 0) when it is shown and may be edited in the current command, else
// `current`.
FieldNode* FieldAtIndex(TextWindow* window, int index, FieldNode* current);
// The field at which the next edit starts (its id), and the list row command 153 returns to.
void SetNextEditStart(int fieldId);
void SetQueryReturnRow(int row);

void SetEditCursor();
void PrintAt(TextWindow* window, int row, int column, const char* text);
void ClearKeptRecord();

// The record of the current list row of the window (its rows buffer), or null.
std::uint8_t* ListRowRecord(TextWindow* window);

// Back to a fresh process (stack, kept record, callback). For tests.
void ResetFieldEngine();

}  // namespace ql::winclient
