// ProfileRecordCheck: the record check of the add-profile screen. A new profile whose
// required fields are still blank may be stored as it is when the user says so, after its
// application and directory were checked; the question is always asked.
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/dictionary_data.h"
#include "core/hooks.h"
#include "core/message_boxes.h"
#include "core/record_fields.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "storage/current_document.h"
#include "storage/document_directory.h"
#include "winclient/client_state.h"
#include "winclient/field_engine.h"
#include "winclient/handler_support.h"
#include "winclient/key_model.h"
#include "winclient/profile_handlers.h"

namespace ql::winclient {
namespace {

constexpr int kAddCommand = 145;
constexpr int kNumberField = 1;
constexpr int kApplicationField = 6;
constexpr int kDirectoryField = 7;
constexpr int kStatusField = 31;
constexpr int kVersionField = 38;
constexpr int kBadPathId = 667;
constexpr int kStoreAsItIsId = 1526;

void ClearDirty() {
  if (core::ContextExists()) core::SetContextWord(core::kCtxProfileDirty, 0);
}

}  // namespace

// Each early return leaves *pass and *key as they came, so the result the caller had stands; only
// a yes to the question sets both.
void ProfileRecordCheck(TextWindow* w, FieldNode*, int* pass, int* key, std::uint8_t* record) {
  if (pass == nullptr || key == nullptr || record == nullptr) return;
  // A record that has already passed, or another command, gets no question, and the dirty word is
  // reset. Otherwise the word must be nonzero for the checks to run.
  if (*pass == kPassSucceeded || CurrentCommand() != kAddCommand) {
    ClearDirty();
    return;
  }
  if (!core::ContextExists() || core::GetContextWord(core::kCtxProfileDirty) == 0) return;
  const std::span<std::uint8_t> profile = ProfileSpan(record);
  // The text present on entry is kept because the checks may replace it; it is put back just
  // before the question. A refused directory leaves its own message instead.
  const std::string message = MessageBuffer();
  if (FieldNode* application = NodeOf(w, kApplicationField)) {
    // The value is checked in place inside the record, at the field's offset. A screen without
    // this field skips both application checks.
    if (CodeLookupField(w, application, reinterpret_cast<char*>(record + application->recordOffset), kOpFinalCheck) == -1) return;
    const std::string code = TrimRight(core::GetFieldText(profile, kApplicationField));
    if (core::hooks::CheckApplicationField(code.c_str(), 0) == -1) return;
  }
  std::string directory = TrimRight(core::GetFieldText(profile, kDirectoryField));
  // A blank directory is not tested, since it may be one of the fields still to be filled.
  if (!directory.empty() &&
      storage::TestDocumentDirectory(directory, false, core::GetFieldNumber(profile, kNumberField),
                                     static_cast<std::uint16_t>(core::GetFieldNumber(profile, kVersionField))) != 0) {
    SetMessageBuffer(core::StringText(kBadPathId));
    return;
  }
  SetMessageBuffer(message);
  if (!core::AskYesNoById(kStoreAsItIsId)) return;
  if (FieldNode* status = NodeOf(w, kStatusField))
    StatusDisplay(w, status, reinterpret_cast<char*>(record + status->recordOffset), kOpFinalCheck);
  // Version 0 becomes 1 only after the yes, so a refusal leaves the number as it was; the
  // directory test above still saw 0.
  if (core::GetFieldNumber(profile, kVersionField) == 0) core::PutFieldNumber(profile, kVersionField, 1);
  // The whole item is read, one word changed and the item written back, which preserves its other
  // contents.
  std::vector<std::uint8_t> launch(core::ContextItemSize(core::kCtxLaunchDocInfo), 0);
  core::GetContextItem(core::kCtxLaunchDocInfo, launch);
  storage::CurrentDocument current(launch);
  current.SetWord(storage::current_document::kLaunchMode, 1);
  core::SetContextItem(core::kCtxLaunchDocInfo, current.Bytes());
  *pass = kPassSucceeded;
  *key = key::kF7;
}

}  // namespace ql::winclient
