/*
 * Enters a new profile through field rows on the main screen and edits the comment of a stored
 * one, reporting the outcome in the UI transcript. To add, the layout table becomes the window's
 * field nodes, the edit fills one record buffer through them, and F7 sends the profile part of
 * that buffer to the table. To edit a comment, the profile is found by its number, its chain of
 * pieces is joined into one text, and an accepted text is written as a new chain before the
 * profile record is changed.
 */
#include "tools/qlclient/profile_screen.h"

#include <array>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/dictionary_data.h"
#include "core/dictionary_ids.h"
#include "core/key_builder.h"
#include "core/record_fields.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "core/table_operations.h"
#include "platform/winsys/ui_script.h"
#include "winclient/client_dialogs.h"
#include "winclient/field_engine.h"
#include "winclient/field_entry.h"
#include "winclient/field_list.h"
#include "winclient/format_field.h"
#include "winclient/key_model.h"
#include "winclient/profile_handlers.h"
#include "winclient/window_layer.h"

namespace ql::qlclient {
namespace {

namespace wc = winclient;

constexpr int kLabelColumn = 2;
constexpr int kFieldColumn = 18;
// Below zero to stay apart from the dictionary's fields: Label gives it a fixed text, and
// NoteFields formats it straight from the record buffer.
constexpr int kCostField = -1;
constexpr std::uint16_t kCostAt = 580;  // the screen's own amount, after the profile's bytes
constexpr std::size_t kCommentPiece = 160;
constexpr std::uint16_t kCode = wc::kFieldMustExist | wc::kFieldPickButton;

// The fields of the profile screen, one a row from row 1.
constexpr wc::LayoutEntry kProfileLayout[] = {
    {kFieldColumn, 1, wc::kFieldDisplayOnly, 1, kNumberHandler, "________"},
    {kFieldColumn, 2, wc::kFieldRequired, 9, 0, nullptr},
    {kFieldColumn, 3, kCode, 3, kCodeHandler, nullptr},
    {kFieldColumn, 4, kCode, 5, kCodeHandler, nullptr},
    {kFieldColumn, 5, kCode, 6, kCodeHandler, nullptr},
    {kFieldColumn, 6, wc::kFieldPickButton, 4, kSecurityHandler, nullptr},
    {kFieldColumn, 7, 0, 26, kTodayHandler, nullptr},
    {kFieldColumn, 8, wc::kFieldPickButton, 39, kOsTypeHandler, nullptr},
    {kFieldColumn, 9, 0, 38, kVersionHandler, "___"},
    {kFieldColumn, 10, 0, kCostField, 0, nullptr},
    {},
};
constexpr wc::LocalField kProfileLocal[] = {{'C', kCostAt, 4}};

void Note(const std::string& line) { winsys::WriteTranscript("qlclient " + line); }

std::string Label(const wc::FieldNode& node) {
  if (node.fieldId == kCostField) return "Estimated cost";
  return core::StringText(core::FieldLabelId(node.fieldId));
}

// Cuts the buffer to the profile's own length, so the cost kept behind it is not handed to the
// table.
std::span<std::uint8_t> Profile(std::vector<std::uint8_t>& record) {
  return std::span<std::uint8_t>(record.data(), core::RecordLength(core::kProfiles));
}

void NoteFields(wc::TextWindow* main, std::vector<std::uint8_t>& record) {
  for (wc::FieldNode* n = main->fieldHead; n != nullptr; n = n->next) {
    char text[wc::kFieldValueSize] = {};
    if (n->fieldId > 0) {
      wc::GetFieldText(main, n, text, sizeof text);
    } else {
      wc::FormatFieldValue(n, reinterpret_cast<const char*>(record.data() + n->recordOffset), text, sizeof text);
    }
    Note("field " + std::to_string(n->fieldId) + "=" + winsys::QuoteUiText(text));
  }
}

bool ReadProfile(std::uint32_t document, std::vector<std::uint8_t>& profile) {
  profile.assign(core::RecordLength(core::kProfiles), 0);
  // The record serves twice: its field 1 supplies the value for key 1, then the same buffer
  // receives the profile found.
  core::PutFieldNumber(profile, 1, document);
  std::array<std::uint8_t, core::kKeyBufferSize> key{};
  core::BuildKey(core::kProfiles, 1, key, profile);
  return core::FindRecord(core::kProfiles, 1, key.data(), profile) == 0;
}

std::string ReadCommentChain(long head) {
  std::string text;
  for (long n = head; n > 0;) {
    std::string piece;
    const long next = core::ReadComment(n, piece);
    text += piece;
    // A piece that names itself as the next one ends the walk, which would otherwise repeat it for
    // ever.
    if (next == n) break;
    n = next;
  }
  return text;
}

}  // namespace

int CallHostFieldHandler(wc::TextWindow* w, wc::FieldNode* node, char* value, int operation) {
  if (node == nullptr) return -1;
  switch (node->handlerId) {
    case kNumberHandler: return wc::DocumentNumberField(w, node, value, operation);
    case kDefaultHandler: return wc::ScreenDefaultField(w, node, value, operation);
    case kVersionHandler: return wc::VersionNumberField(w, node, value, operation);
    case kOsTypeHandler: return wc::OsTypeField(w, node, value, operation);
    case kTodayHandler: return wc::TodayDateField(w, node, value, operation);
    case kCodeHandler: return wc::CodeLookupField(w, node, value, operation);
    case kSecurityHandler: return wc::DocumentSecurityField(w, node, value, operation);
    case kStatusHandler: return wc::StatusDisplay(w, node, value, operation);
    default: return wc::CallLaunchFieldHandler(w, node, value, operation);
  }
}

void AddProfileOnScreen(wc::TextWindow* main) {
  if (main == nullptr) return;
  // Larger than a profile needs, since the cost field has its bytes in the same buffer.
  std::vector<std::uint8_t> record(wc::kLongestRecord, 0);
  wc::FormatLayoutFields(main, kProfileLayout, kProfileLocal);
  // The labels come after FormatLayoutFields because they take their rows and field numbers from
  // the nodes it makes.
  for (const wc::FieldNode* n = main->fieldHead; n != nullptr; n = n->next)
    wc::PrintAt(main, n->row, kLabelColumn, Label(*n).c_str());
  wc::ShowRecordFields(main, 1, record.data());
  wc::ShowTextWindow(main);
  core::SetContextWord(core::kCtxProfileDirty, 1);
  // The record check and the Ctrl+PgDn setting belong to this edit: both are set just before it
  // and followed by their counterparts before the result is looked at, so no outcome skips that
  // step.
  wc::SetRecordCheck(wc::ProfileRecordCheck);
  wc::TestExitKey(wc::key::kCtrlPgDn, 1);
  const int result = wc::EditRecordFields(main, 1, 1, record.data());
  wc::SetRecordCheck(nullptr);
  wc::TestExitKey(wc::key::kCtrlPgDn, 2);
  // Only the low byte of the result is compared; F7 accepts the entry, and any other value there
  // leaves without storing.
  if ((result & 0xFF) != wc::key::kF7) {
    Note("left");
  } else if (core::AddTableRecord(core::kProfiles, Profile(record)) != 0) {
    Note("not stored");
  } else {
    // The number is read from the buffer after the add, not before, so it is the one the record
    // has once stored.
    Note("stored " + std::to_string(core::GetFieldNumber(Profile(record), 1)));
    NoteFields(main, record);
  }
  // NoteFields walks the nodes, so they are freed only after it; stored, not stored and left all
  // pass through here.
  wc::FreeFields(main);
  wc::ClearTextWindow(main);
}

void EditCommentOf(std::uint32_t document) {
  std::vector<std::uint8_t> profile;
  if (!ReadProfile(document, profile)) {
    Note("comment no document " + std::to_string(document));
    return;
  }
  const long head = static_cast<long>(core::GetFieldNumber(profile, 43));
  std::string text = ReadCommentChain(head);
  Note("comment " + winsys::QuoteUiText(text));
  if (wc::EditComment(2, 3, 20, 76, text, false) != wc::kCommentStored) {
    Note("comment left");
    return;
  }
  // Copied before field 43 changes, because ChangeTableRecord is given the old record as well as
  // the new one.
  const std::vector<std::uint8_t> before = profile;
  core::DeleteCommentChain(head);
  core::PutFieldNumber(profile, 43, 0);
  long after = 0;
  // A text of 400 characters goes out as pieces of 160, 160 and 80, each call taking the previous
  // call's result (0 for the first). An empty text writes no piece, so field 43 stays 0 and the
  // transcript says "comment stored 0".
  for (std::size_t at = 0; at < text.size(); at += kCommentPiece) {
    const std::string piece = text.substr(at, kCommentPiece);
    after = core::WriteComment(after, core::kProfiles, profile, piece.c_str());
    if (after < 0) {
      Note("comment not stored");
      return;
    }
  }
  std::vector<std::uint8_t> old = before;
  if (core::ChangeTableRecord(core::kProfiles, old, profile) != 0) {
    Note("comment not stored");
    return;
  }
  Note("comment stored " + std::to_string(text.size()));
}

}  // namespace ql::qlclient
