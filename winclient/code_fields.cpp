/*
 * Field handlers that check a typed code against its table, and one for yes/no fields. On leaving
 * a field or at the final check, TableCodeField decides whether a lookup is due, builds a scratch
 * record with the code in it and passes that to CheckCodeInTable. This looks the code up through
 * FindCodeRecord and lets the field's flags decide. An answer of 0 accepts the value and -1
 * refuses it, in CheckCodeInTable with the reason left in the message buffer.
 */
#include "winclient/code_fields.h"

#include <array>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/char_case.h"
#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/dictionary_data.h"
#include "core/key_builder.h"
#include "core/localised_words.h"
#include "core/lookup_caches.h"
#include "core/record_fields.h"
#include "core/string_files.h"
#include "winclient/client_state.h"
#include "winclient/field_engine.h"
#include "winclient/field_entry.h"
#include "winclient/field_list.h"
#include "winclient/format_field.h"
#include "winclient/handler_support.h"
#include "winclient/prompt_popups.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

constexpr int kRequiredId = 614;
constexpr int kMissingId = 615;
constexpr int kExistsId = 616;
constexpr int kCopyCommand = 147;
constexpr int kDatasetIdField = 265;

// Turns leading zeros into blanks and keeps the width: "0070" becomes "  70". A text of zeros
// alone ends up all blank.
std::string TrimmedNumberText(std::string text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '0')) text[i++] = ' ';
  return text;
}

}  // namespace

// The record is both input and output: its key fields say what to look for, and the lookup gets
// the same buffer for what it finds. Three tables go through their own lookup functions with the
// first field of key 1; the others build the whole key.
bool FindCodeRecord(int table, std::span<std::uint8_t> record) {
  const int keyField = core::KeyFields(table, 1).empty() ? 0 : core::KeyFields(table, 1)[0];
  switch (table) {
    case core::kUsers:
      return core::LookupUser(core::GetFieldText(record, keyField), record) == 0;
    case core::kApplicat:
      return core::LookupApplication(core::GetFieldText(record, keyField), record) == 0;
    case core::kDocTypes:
      return core::LookupDocType(core::GetFieldText(record, keyField), record) == 0;
    default: {
      std::array<std::uint8_t, core::kKeyBufferSize> key{};
      // A key that cannot be built counts as not found.
      if (core::BuildKey(table, 1, key, record) < 0) return false;
      return core::FindRecord(table, 1, key.data(), record) == 0;
    }
  }
}

int CheckCodeInTable(int table, FieldNode* node, char* value, std::uint8_t* record) {
  if (node == nullptr || value == nullptr || record == nullptr || !core::IsTableNumber(table)) return 0;
  if (node->type != 'A') {
    const std::string text = TrimmedNumberText(FieldValueText(*node, value));
    // Changes the caller's value as well. A number of 0 is stored as empty and so fails a required
    // field below.
    StoreFieldValue(*node, value, IsBlank(text) ? "" : text);
  }
  if (FieldValueText(*node, value).empty()) {
    if (node->flags & kFieldRequired) {
      SetMessageBuffer(core::StringText(kRequiredId));
      return -1;
    }
    return 0;
  }
  const std::span<std::uint8_t> buffer(record, core::RecordLength(table));
  const bool exists = FindCodeRecord(table, buffer);
  // Tested after the lookup, so the record may be filled, yet neither a missing nor an existing
  // code is refused.
  if (node->flags & kFieldQuietLookup) return 0;
  if ((node->flags & kFieldMustExist) && !exists) {
    SetMessageBuffer(TrimRight(FieldValueText(*node, value)) + " " + core::StringText(kMissingId) + ":");
    return -1;
  }
  if ((node->flags & kFieldMustBeNew) && exists) {
    SetMessageBuffer(core::StringText(kExistsId) + ":");
    return -1;
  }
  // An unknown code is acceptable here, but the record is cleared, its key included, so that
  // nothing in it passes for a found record.
  if (!exists && !(node->flags & (kFieldMustExist | kFieldMustBeNew))) std::memset(record, 0, buffer.size());
  return 0;
}

int TableCodeField(TextWindow* w, FieldNode* node, char* value, int operation) {
  if (node == nullptr) return 0;
  switch (operation) {
    case kOpChoose:
      return ShowFieldPrompt(w, node, value, kPromptShow);
    case kOpRestore:
      return RestoreStoredValue(w, node, value);
    case kOpLeave:
    case kOpFinalCheck:
      break;
    default:
      return 0;
  }
  const int table = core::TableOfField(node->fieldId);
  std::uint8_t* current = Layer().currentRecord;
  if (table < 0 || current == nullptr) return 0;
  const std::size_t length = core::RecordLength(table);
  const std::span<const std::uint8_t> currentRecord(current, length);
  std::array<std::uint8_t, core::kKeyBufferSize> currentKey{};
  std::array<std::uint8_t, core::kKeyBufferSize> listedKey{};
  core::BuildKey(table, 1, currentKey, currentRecord);
  const std::uint8_t* listed = ListRowRecord(w);
  // The listed row is read with this table's record length, so it must be a record of the same
  // table.
  if (listed != nullptr) core::BuildKey(table, 1, listedKey, std::span<const std::uint8_t>(listed, length));
  // Without a listed row the current record counts as different.
  const bool differs = listed == nullptr || currentKey != listedKey;
  // An empty value is looked at until it has passed once; the flag set at the end then spares it
  // further checks.
  const bool blankUnchecked = FieldValueText(*node, value).empty() && !(node->flags & kFieldValueChecked);
  if (!((CurrentCommand() == kCopyCommand && differs) || blankUnchecked)) return 0;
  // A scratch record, because the lookup may write into the buffer it gets and the current record
  // must keep the user's entries.
  std::vector<std::uint8_t> probe(length, 0);
  const std::string text = FieldValueText(*node, value);
  if (core::IsTextType(node->type)) {
    core::PutFieldText(probe, node->fieldId, text);
  } else {
    // Other types are parsed straight into their stored form at the field's offset.
    ParseFieldText(node, reinterpret_cast<char*>(probe.data() + core::FieldOffset(node->fieldId)), text);
  }
  // When field 265 belongs to the same table, its value is taken from the current record, so the
  // code is looked up together with it. If 265 is the field being checked, the typed value stays.
  if (node->fieldId != kDatasetIdField && core::TableOfField(kDatasetIdField) == table) {
    const auto own = core::FieldView(currentRecord, kDatasetIdField);
    std::memcpy(probe.data() + core::FieldOffset(kDatasetIdField), own.data(), own.size());
  }
  if (CheckCodeInTable(table, node, value, probe.data()) != 0) return -1;
  // Reached only after a pass, so a refused value is checked again next time.
  node->flags |= kFieldValueChecked;
  return 0;
}

// Only the first letter counts, in either case, so a whole word passes as well as its initial. An
// empty value is refused, and no message is set here.
int YesNoField(TextWindow* w, FieldNode* node, char* value, int operation) {
  if (node == nullptr) return 0;
  if (operation == kOpChoose) return ShowFieldPrompt(w, node, value, kPromptShow);
  if (operation != kOpLeave && operation != kOpFinalCheck) return 0;
  const std::string text = FieldValueText(*node, value);
  const char first = text.empty() ? '\0' : core::UpperChar(text[0]);
  return first != '\0' && (first == core::YesLetter() || first == core::NoLetter()) ? 0 : -1;
}

}  // namespace ql::winclient
