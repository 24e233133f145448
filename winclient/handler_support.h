// What the field handlers share: the record being edited, the stored profile of the list row,
// the value of a field as text, and the description text painted beside a field.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "winclient/field_node.h"
#include "winclient/text_window.h"

namespace ql::winclient {

// The record being edited (the engine's current record), or null.
std::uint8_t* EditedRecord();
// A PROFILES record at `record` as a span (empty for null).
std::span<std::uint8_t> ProfileSpan(std::uint8_t* record);
// The edited record as a profile (empty when none is edited).
std::span<std::uint8_t> EditedProfile();
// The window's field of that id, or null.
FieldNode* NodeOf(TextWindow* window, int fieldId);
// Operation 5 of a field whose stored value is its own: the value of the current row.
int RestoreStoredValue(TextWindow* window, FieldNode* node, char* value);

// The stored profile: the current row of the list window shown (null for a new profile, or
// when no list is shown).
const std::uint8_t* StoredProfile(TextWindow* window);

std::string ValueOf(const FieldNode& node, const char* value);
void SetValue(const FieldNode& node, char* value, const std::string& text);
bool IsBlank(const std::string& text);
std::string TrimRight(std::string text);
std::string Upper(std::string text);

// Today as a packed date, from the clock's local time.
std::uint32_t TodayPacked();

// Paints text at the column of the field's display entry when the entry names the current
// program state (nothing for a hidden field, or while the record is validated).
void PaintDescription(TextWindow* window, const FieldNode& node, const std::string& text);
// The same at an explicit column of the field's row.
void PaintAt(TextWindow* window, const FieldNode& node, int column, const std::string& text);

// A text padded with blanks (or cut) to width.
std::string Padded(std::string text, std::size_t width);

}  // namespace ql::winclient
