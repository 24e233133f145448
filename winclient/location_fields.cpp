// The document's directory (field 7) and file name (field 8): built from the location
// templates of the dataset (CONTROL fields 173 and 174) when left blank, checked by the
// operating-system type of the location (field 39), and guarded against changes of a
// document that is in use.
#include <algorithm>
#include <string>
#include <vector>

#include "core/char_case.h"
#include "core/data_dictionary.h"
#include "core/dictionary_data.h"
#include "core/document_security.h"
#include "core/error_state.h"
#include "core/hooks.h"
#include "core/localised_words.h"
#include "core/lookup_caches.h"
#include "core/message_boxes.h"
#include "core/record_fields.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "storage/document_directory.h"
#include "storage/document_events.h"
#include "storage/document_path.h"
#include "storage/name_checks.h"
#include "storage/os_types.h"
#include "winclient/client_state.h"
#include "winclient/dataset_control.h"
#include "winclient/field_engine.h"
#include "winclient/field_entry.h"
#include "winclient/handler_support.h"
#include "winclient/profile_handlers.h"
#include "winclient/screen_record.h"

namespace ql::winclient {
namespace {

constexpr int kNumberField = 1;
constexpr int kApplicationField = 6;
constexpr int kDirectoryField = 7;
constexpr int kFileField = 8;
constexpr int kHolderField = 29;
constexpr int kInUseField = 30;
constexpr int kVersionField = 38;
constexpr int kOsTypeField = 39;
constexpr int kDefaultExtensionField = 91;
constexpr int kDirectoryTemplateField = 173;
constexpr int kFileTemplateField = 174;
constexpr int kDirectoryLetterField = 175;
constexpr int kFileLetterField = 176;
constexpr int kCreateModeField = 186;
constexpr int kAddCommand = 145;
constexpr int kCopyCommand = 147;
constexpr int kRevisionCommand = 95;
constexpr int kQueryCommand = 153;
constexpr int kExternalType = 6;
constexpr int kInUseId = 504;
constexpr int kBadNameId = 550;
constexpr int kMovedFileId = 654;
constexpr int kMoveConfirmId = 1506;
constexpr std::size_t kDirectoryLength = 66;

// Shared by the directory and file name handlers for the whole process, not kept per window or
// document.
struct LocationState {
  std::string ensuredFor;  // the last directory made sure of, and its answer
  int ensuredAnswer = 0;
  // Set by ConfirmMove when a directory change is accepted, and cleared when
  // TakeMovedDirectoryMark reads it.
  bool movedDirectory = false;
};

LocationState& Location() {
  static LocationState state;
  return state;
}

// A document being added has no stored version, so the answer is empty. The checks for in-use
// documents and file moves then find nothing to compare with and let the value pass.
std::span<const std::uint8_t> Stored(TextWindow* w) {
  const std::uint8_t* row = StoredProfile(w);
  if (row == nullptr || CurrentCommand() == kAddCommand) return {};
  return std::span<const std::uint8_t>(row, core::RecordLength(core::kProfiles));
}

// Without a profile the location is treated as DOS.
int OsTypeOf(std::span<const std::uint8_t> profile) {
  return profile.empty() ? storage::kDosOsType : storage::OsTypeOfEnvironment(core::GetFieldText(profile, kOsTypeField));
}

// An unknown type falls back to the backslash. A known type may give '\0', in which case the
// directory handler appends nothing.
char SeparatorOf(int osType) {
  const storage::OsTypeEntry* e = storage::OsType(osType);
  return e != nullptr ? e->separator : '\\';
}

bool Validating(const FieldNode& node) { return (node.flags & kFieldValidating) != 0; }

// The field's shape by the dataset and the location: display only when the dataset's letter
// is No, its case by the operating system, hidden where the user may not see the document.
// Answers whether it is free text (an external location) that is not checked.
bool ShapeField(TextWindow* w, FieldNode* node, int letterField) {
  if (ControlLetter(letterField) == core::NoLetter()) node->flags |= kFieldDisplayOnly;
  const int os = OsTypeOf(EditedProfile());
  const storage::OsTypeEntry* entry = storage::OsType(os);
  // The type also steers the handler: a directory built from the template is put in upper case
  // when the type is 'A'.
  node->type = entry != nullptr && entry->caseSensitive ? 'a' : 'A';
  // Visibility is touched only on a field that is on screen, with a profile loaded and outside
  // validation.
  if (!Validating(*node) && DisplayEntryShownNow(DisplayEntryOf(node->fieldId)) && !EditedProfile().empty()) {
    const bool full = core::CheckDocumentSecurity(EditedProfile()) == core::kFullAccess;
    if (!full) {
      node->flags |= kFieldHidden;
      // Blanks are painted over the text already shown, since setting the flag alone does not wipe
      // it. A node length of 67 gives 66 blanks.
      PaintAt(w, *node, node->column, std::string(static_cast<std::size_t>(std::max(1, node->length - 1)), ' '));
    } else {
      node->flags &= static_cast<std::uint16_t>(~kFieldHidden);
    }
    // A field may have its own window control, which has to be hidden or shown along with the
    // painted text.
    if (w != nullptr)
      for (int i = 0; i < w->controlCount; ++i)
        if (w->controls[i].field == node) winsys::ShowWindow(w->controls[i].control, full ? winsys::SW_SHOW : winsys::SW_HIDE);
  }
  // Comes last because it overrides the type and the display-only flag set above: an external
  // location, or a file name in a query, stays open for typing whatever the dataset's letter says.
  // The hidden flag is left as it is.
  const bool free = os == kExternalType || (node->fieldId == kFileField && CurrentCommand() == kQueryCommand);
  if (free) {
    node->type = 'a';
    node->flags &= static_cast<std::uint16_t>(~kFieldDisplayOnly);
  }
  return free;
}

// The directory or file name the location template gives the document.
int BuildExpected(TextWindow* w, int templateField, bool directory, std::string& out) {
  // The stored profile is preferred; the edited one serves when there is none, as when adding a
  // document.
  std::span<const std::uint8_t> profile = Stored(w);
  if (profile.empty()) profile = EditedProfile();
  if (profile.empty()) return -1;
  const std::string templateText = ControlText(templateField);
  // No template is not an error: the answer is 0 with an empty text. The file name handler then
  // makes a name from the document number, while the directory handler refuses the empty
  // directory.
  if (templateText.empty()) {
    out.clear();
    return 0;
  }
  if (storage::BuildDocumentPath(templateText, out, kDirectoryLength + 1, profile, directory) != 0) return -1;
  return 0;
}

// A change of a document that someone holds is refused (outside copying and revisions).
bool RefusedWhileInUse(TextWindow* w, int field, const std::string& value) {
  const int command = CurrentCommand();
  if (command == kCopyCommand || command == kRevisionCommand) return false;
  const std::span<const std::uint8_t> stored = Stored(w);
  // Both sides are trimmed, so trailing blanks do not count as a change. An unchanged value passes
  // even while the document is held.
  if (stored.empty() || TrimRight(core::GetFieldText(stored, field)) == TrimRight(value)) return false;
  const std::string inUse = core::GetFieldText(stored, kInUseField);
  if (inUse.empty() || core::UpperChar(inUse[0]) != core::YesLetter()) return false;
  // Only the message is prepared here, naming the holder; the caller refuses the value with -1.
  SetMessageBuffer(core::StringText(kInUseId) + " " + core::GetFieldText(stored, kHolderField) + ":");
  return true;
}

// Asks by running a document event for the stored number and version, not those being edited;
// answer 0 is taken as the file being there. The info record must live until the call returns, as
// the area only points to it.
bool StoredFileExists(TextWindow* w) {
  const std::span<const std::uint8_t> stored = Stored(w);
  if (stored.empty()) return false;
  storage::FileInfoRecord info{};
  storage::DocumentEventArea area;
  area.info = &info;
  return storage::RunDocumentEvent(7, core::GetFieldNumber(stored, kNumberField),
                                   static_cast<std::uint16_t>(core::GetFieldNumber(stored, kVersionField)), area) == 0;
}

// A change that moves the document's file must be confirmed (refused while validating).
int ConfirmMove(TextWindow* w, const FieldNode& node, int field, const std::string& value) {
  // The tests run from cheap to costly: the file is looked for only when the value changed,
  // nothing is being copied and the location is not external. Without a file there is nothing to
  // move and no question is asked.
  const std::span<const std::uint8_t> stored = Stored(w);
  if (stored.empty() || TrimRight(core::GetFieldText(stored, field)) == TrimRight(value)) return 0;
  if (CurrentCommand() == kCopyCommand || OsTypeOf(stored) == kExternalType) return 0;
  if (!StoredFileExists(w)) return 0;
  // Validation cannot put a question to the user, so a change that would move the file is refused
  // outright.
  if (Validating(node)) return -1;
  if (!core::NeedConfirm(kMoveConfirmId)) {
    SetMessageBuffer(core::StringText(kMovedFileId));
    return -1;
  }
  if (field == kDirectoryField) Location().movedDirectory = true;
  return 0;
}

std::uint32_t NumberOf(std::span<const std::uint8_t> profile) { return profile.empty() ? 0 : core::GetFieldNumber(profile, kNumberField); }

}  // namespace

// The field is shaped on every operation, but only entering, leaving and the final check look at
// the value. A blank value is first filled from the template, then given its closing separator,
// and only then compared and tested, so the later steps all see the same form of the directory.
int DocumentDirectoryField(TextWindow* w, FieldNode* node, char* value, int operation) {
  if (node == nullptr) return 0;
  if (ShapeField(w, node, kDirectoryLetterField)) return 0;
  if (operation != kOpEnter && operation != kOpLeave && operation != kOpFinalCheck) return 0;
  std::string dir = TrimRight(ValueOf(*node, value));
  if (IsBlank(dir)) {
    std::string expected;
    if (BuildExpected(w, kDirectoryTemplateField, true, expected) != 0) {
      // Each failure leaves its text in the message buffer; the error box is added only on
      // entering the field.
      SetMessageBuffer(core::LastErrorText());
      if (operation == kOpEnter) core::hooks::ShowErrorBox(core::LastErrorText().c_str(), 7);
      return -1;
    }
    dir = node->type == 'A' ? Upper(expected) : expected;
    SetValue(*node, value, dir);
  }
  // Entering only proposes a value; the checks below wait until the field is left or finally
  // checked.
  if (operation == kOpEnter) return 0;
  const char separator = SeparatorOf(OsTypeOf(EditedProfile()));
  if (!dir.empty() && separator != '\0' && dir.back() != separator) {
    dir += separator;
    SetValue(*node, value, dir);
  }
  if (RefusedWhileInUse(w, kDirectoryField, dir)) return -1;
  if (dir.empty()) return -1;
  // A display-only directory cannot be changed by typing, so it is tested only at the final check.
  if (!(node->flags & kFieldDisplayOnly) || operation == kOpFinalCheck) {
    const std::span<std::uint8_t> profile = EditedProfile();
    const std::uint32_t number = NumberOf(profile);
    const auto version = static_cast<std::uint16_t>(profile.empty() ? 0 : core::GetFieldNumber(profile, kVersionField));
    std::string tested = dir;
    int answer = 0;
    // Validation only tests the directory. Otherwise it is ensured, and the answer is remembered,
    // so that leaving the field and the final check that follows do not repeat the work for the
    // same directory.
    if (Validating(*node)) {
      answer = storage::TestDocumentDirectory(tested, false, number, version);
    } else if (Location().ensuredFor == dir) {
      answer = Location().ensuredAnswer;
    } else {
      answer = storage::EnsureDocumentDirectory(tested, ControlLetter(kCreateModeField), CurrentCommand(), false, number,
                                                version, profile);
      Location().ensuredFor = dir;
      Location().ensuredAnswer = answer;
    }
    if (answer != 0) {
      SetMessageBuffer(core::LastErrorText());
      return -1;
    }
  }
  // The question about moving the file comes last, so the user is asked only about a directory
  // that passed the tests.
  if (operation == kOpFinalCheck) return ConfirmMove(w, *node, kDirectoryField, dir);
  return 0;
}

// Works like the directory handler, with one difference: a name left blank on leaving the field is
// accepted, and is filled in on entering or at the final check.
int DocumentFileNameField(TextWindow* w, FieldNode* node, char* value, int operation) {
  if (node == nullptr) return 0;
  if (ShapeField(w, node, kFileLetterField)) return 0;
  const int os = OsTypeOf(EditedProfile());
  if (const storage::OsTypeEntry* entry = storage::OsType(os); entry != nullptr && operation == kOpFormat) {
    // The picture has one underscore per allowed character: a longest name of 12 in a field of
    // length 67 gives 12 places. It is set again only when the number of places changed.
    const std::size_t places = std::min<std::size_t>(entry->longestName, static_cast<std::size_t>(node->length - 1));
    if (node->picture == nullptr || std::string(node->picture).size() != places) SetFieldPicture(node, std::string(places, '_'));
  }
  if (operation != kOpEnter && operation != kOpLeave && operation != kOpFinalCheck) return 0;
  std::string name = TrimRight(ValueOf(*node, value));
  if (IsBlank(name) && operation != kOpLeave) {
    std::string expected;
    if (BuildExpected(w, kFileTemplateField, false, expected) != 0) {
      SetMessageBuffer(core::LastErrorText());
      return -1;
    }
    // The fallback name is the document number with the application's default extension: 4711 and
    // DOC give 4711.DOC. If the application is not found or has no extension, the name is 4711
    // alone.
    if (expected.empty()) {
      const std::span<std::uint8_t> profile = EditedProfile();
      std::vector<std::uint8_t> application(core::RecordLength(core::kApplicat), 0);
      const std::string extension =
          core::LookupApplication(core::GetFieldText(profile, kApplicationField), application) == 0
              ? TrimRight(core::GetFieldText(application, kDefaultExtensionField))
              : "";
      expected = std::to_string(NumberOf(profile)) + (extension.empty() ? "" : "." + extension);
    }
    name = expected;
  }
  if (!name.empty()) {
    const int check = storage::CheckFileNamePart(name, os);
    if (check != 0) {
      // A check of -1 has its own error text waiting; any other non-zero answer gets the general
      // bad-name text.
      SetMessageBuffer(check == -1 ? core::LastErrorText() : core::StringText(kBadNameId));
      return -1;
    }
  }
  // Written back only after the check, so a refused name does not replace what the field holds.
  SetValue(*node, value, name);
  if (operation == kOpEnter) return 0;
  if (RefusedWhileInUse(w, kFileField, name)) return -1;
  if (operation == kOpFinalCheck) return ConfirmMove(w, *node, kFileField, name);
  return 0;
}

// Reading the mark clears it, so one confirmed move is reported to one caller only.
bool TakeMovedDirectoryMark() {
  const bool moved = Location().movedDirectory;
  Location().movedDirectory = false;
  return moved;
}

}  // namespace ql::winclient
