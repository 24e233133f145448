/*
 * Gives the field handlers their view of the layer's state and their way of painting beside a
 * field. The record and list row are looked up through Layer() on each call and not cached here.
 * EditedProfile builds on EditedRecord and ProfileSpan; PaintDescription settles whether and how
 * wide to paint, then PaintAt applies the field's flags. The text helpers work on copies and count
 * just the space character as blank.
 */
#include "winclient/handler_support.h"

#include <ctime>

#include "core/char_case.h"
#include "core/data_dictionary.h"
#include "core/dates.h"
#include "core/dictionary_data.h"
#include "platform/clock/clock.h"
#include "winclient/field_engine.h"
#include "winclient/field_entry.h"
#include "winclient/field_list.h"
#include "winclient/screen_record.h"
#include "winclient/window_layer.h"

namespace ql::winclient {

std::uint8_t* EditedRecord() { return Layer().currentRecord; }

std::span<std::uint8_t> ProfileSpan(std::uint8_t* record) {
  if (record == nullptr) return {};
  return std::span<std::uint8_t>(record, core::RecordLength(core::kProfiles));
}

std::span<std::uint8_t> EditedProfile() { return ProfileSpan(EditedRecord()); }

FieldNode* NodeOf(TextWindow* w, int fieldId) {
  for (FieldNode* n = w != nullptr ? w->fieldHead : nullptr; n != nullptr; n = n->next)
    if (n->fieldId == fieldId) return n;
  return nullptr;
}

int RestoreStoredValue(TextWindow* w, FieldNode* node, char* value) {
  // The buffer behind value must hold FieldValueRoom bytes for this field.
  GetFieldText(w, node, value, FieldValueRoom(*node));
  return 0;
}

const std::uint8_t* StoredProfile(TextWindow* w) {
  // The shown list's row wins; without one, the row of w itself is tried.
  const std::uint8_t* row = ListRowRecord(Layer().listWindow);
  return row != nullptr ? row : ListRowRecord(w);
}

std::string ValueOf(const FieldNode& node, const char* value) { return FieldValueText(node, value); }
void SetValue(const FieldNode& node, char* value, const std::string& text) { StoreFieldValue(node, value, text); }

bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) c = core::UpperChar(c);
  return text;
}

std::uint32_t TodayPacked() {
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
  const std::tm now = clock::LocalTime();
  return core::PackDate(static_cast<unsigned>(now.tm_year + 1900), static_cast<unsigned>(now.tm_mon + 1),
                        static_cast<unsigned>(now.tm_mday));
}

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

void PaintAt(TextWindow* w, const FieldNode& node, int column, const std::string& text) {
  if (w == nullptr || (node.flags & (kFieldHidden | kFieldValidating))) return;
  PrintAt(w, node.row, column, text.c_str());
}

void PaintDescription(TextWindow* w, const FieldNode& node, const std::string& text) {
  const DisplayEntry entry = DisplayEntryOf(node.fieldId);
  if (!DisplayEntryShownNow(entry)) return;
  std::string shown = text;
  // A width of 0 or less means no cut; testing it first keeps a negative width from becoming a
  // huge unsigned size.
  if (entry.width > 0 && shown.size() > static_cast<std::size_t>(entry.width)) shown.resize(static_cast<std::size_t>(entry.width));
  PaintAt(w, node, entry.column, shown);
}

}  // namespace ql::winclient
