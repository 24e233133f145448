// The simple field handlers of the profile screen: numbers, defaults, dates, yes/no letters,
// the comment line, the elapsed time and stored times.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/dates.h"
#include "core/dictionary_data.h"
#include "core/localised_words.h"
#include "core/record_fields.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "core/table_operations.h"
#include "core/text_helpers.h"
#include "storage/os_types.h"
#include "winclient/client_state.h"
#include "winclient/code_fields.h"
#include "winclient/field_engine.h"
#include "winclient/field_entry.h"
#include "winclient/field_list.h"
#include "winclient/format_field.h"
#include "winclient/handler_support.h"
#include "winclient/pick_list.h"
#include "winclient/profile_handlers.h"
#include "winclient/prompt_popups.h"
#include "winclient/screen_record.h"

namespace ql::winclient {
namespace {

constexpr int kEditCommand = 146;
constexpr int kAddCommand = 145;
constexpr int kCopyCommand = 147;
constexpr int kQueryCommand = 153;
constexpr int kVersionField = 38;
constexpr int kApplicationField = 6;
constexpr int kCommentHeadField = 43;
constexpr int kQueryMarkerField = 44;
constexpr int kBillingStartField = 47;
constexpr int kExternalTypeId = 3656;
constexpr int kExternalApplicationId = 3702;
constexpr int kNegativeTimeId = 709;
constexpr int kRefusedLetterId = 585;
constexpr int kYesNoHintId = 2229;
constexpr int kTimePictureId = 3610;
constexpr std::size_t kCommentLine = 64;

// Text without leading digits also counts as zero, because strtol then gives 0: "ABC" is zero,
// "007" is not.
bool ValueIsZero(const std::string& text) { return IsBlank(text) || std::strtol(text.c_str(), nullptr, 10) == 0; }

// The bytes of the user screen's default for a field, shown as its display text.
std::string DefaultTextOf(const FieldNode& node) {
  const std::vector<std::uint8_t> defaults = ScreenProfileDefaults();
  // A field that does not lie wholly inside the defaults has no default.
  if (node.recordOffset < 0 || node.recordOffset + node.length > static_cast<int>(defaults.size())) return "";
  const char* bytes = reinterpret_cast<const char*>(defaults.data() + node.recordOffset);
  if (core::IsTextType(node.type)) return std::string(bytes, strnlen(bytes, static_cast<std::size_t>(node.length - 1)));
  char text[kFieldValueSize] = {};
  FormatFieldValue(&node, bytes, text, sizeof text);
  // Bytes that are all zero mean that no default was set, so callers get an empty text and not a
  // formatted zero.
  return IsAllZero(bytes, node.length) ? "" : text;
}

// The local time as hours and minutes, 9:05 giving "0905", put through the picture of string 3610.
// Without a picture the four digits are shown bare.
std::string TimeOfDay(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char hhmm[8];
  std::snprintf(hhmm, sizeof hhmm, "%02d%02d", local.tm_hour, local.tm_min);
  const std::string picture = core::StringText(kTimePictureId);
  if (picture.empty()) return hhmm;
  std::string shown;
  core::ApplyPictureMask(picture.c_str(), hhmm, shown);
  return shown;
}

// The tm structure counts years from 1900 and months from 0, while PackDate is given the full year
// and months from 1.
std::string DateOfTime(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  return core::FormatDateValue(core::PackDate(static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1),
                                        static_cast<unsigned>(local.tm_mday)));
}

// `blankAtZero` decides what zero seconds look like: 15 blanks for TimeValueDisplay, but the date
// and time at which the clock starts for BillingStartDisplay.
int ShowStoredTime(TextWindow* w, FieldNode* node, char* value, std::int64_t seconds, bool blankAtZero) {
  const std::string text = blankAtZero && seconds == 0 ? std::string(15, ' ') : DateOfTime(seconds) + " " + TimeOfDay(seconds);
  SetValue(*node, value, text);
  (void)w;
  return 0;
}

}  // namespace

// Requests a number only on entry and only while the field is blank or zero, so coming back to a
// filled field uses up no further number. It answers -1 just when it has put one in.
int DocumentNumberField(TextWindow*, FieldNode* node, char* value, int operation) {
  if (node == nullptr || operation != kOpEnter || !ValueIsZero(ValueOf(*node, value))) return 0;
  const std::uint32_t number = core::RequestDocumentNumber();
  // Zero means that no number was obtained; the field is left as it was.
  if (number == 0) return 0;
  SetValue(*node, value, std::to_string(number));
  return -1;
}

// Fills an empty field from the user screen's defaults, except under the edit command. Leaving the
// field sets its checked flag, and from then on no default is put in, so a value the user cleared
// on purpose stays empty.
int ScreenDefaultField(TextWindow* w, FieldNode* node, char* value, int operation) {
  if (node == nullptr) return 0;
  switch (operation) {
    case kOpEnter:
    case kOpFinalCheck: {
      if (CurrentCommand() == kEditCommand || (node->flags & kFieldValueChecked)) return 0;
      const std::string text = ValueOf(*node, value);
      // What counts as empty depends on the type: a text field must be blank, while in other
      // fields "0" is empty too.
      if (!(core::IsTextType(node->type) ? IsBlank(text) : ValueIsZero(text))) return 0;
      const std::string fallback = DefaultTextOf(*node);
      if (fallback.empty()) return 0;
      SetValue(*node, value, fallback);
      // Only a default put into a field that is not text is answered with -1.
      return core::IsTextType(node->type) ? 0 : -1;
    }
    case kOpLeave:
      if (CurrentCommand() != kEditCommand) node->flags |= kFieldValueChecked;
      return 0;
    case kOpRestore:
      return RestoreStoredValue(w, node, value);
    default:
      return 0;
  }
}

// Puts "1" in the field as long as the profile has no version number. The range test relies on the
// operation codes from kOpEnter to kOpFinalCheck being in order.
int VersionNumberField(TextWindow*, FieldNode* node, char* value, int operation) {
  if (node == nullptr || operation < kOpEnter || operation > kOpFinalCheck) return 0;
  // The test looks at the profile record and not at `value`, so while the record holds zero any
  // text in the field is replaced.
  if (core::GetFieldNumber(EditedProfile(), kVersionField) != 0) return 0;
  SetValue(*node, value, "1");
  return operation == kOpEnter || operation == kOpFinalCheck ? -1 : 0;
}

// A blank field is filled in two steps, first from the screen default and then with the name of
// type 0. Leave and final check answer -1 for a name that LookupOsType does not know.
int OsTypeField(TextWindow* w, FieldNode* node, char* value, int operation) {
  if (node == nullptr) return 0;
  if (operation == kOpChoose) {
    std::vector<PickEntry> entries;
    // Each entry carries its own type number, since skipped types make the place in the list
    // differ from the number.
    for (int i = 0; i < storage::kOsTypeCount; ++i)
      if (const storage::OsTypeEntry* e = storage::OsType(i)) entries.push_back({core::StringText(e->nameId), i});
    int code = storage::LookupOsType(TrimRight(ValueOf(*node, value)));
    return PickListField(w, node, value, kOpChoose, entries, &code);
  }
  if (operation == kOpRestore) {
    return RestoreStoredValue(w, node, value);
  }
  if (operation < kOpEnter || operation > kOpFinalCheck || operation == kOpChoose) return 0;
  if (IsBlank(ValueOf(*node, value))) {
    const std::string fallback = TrimRight(DefaultTextOf(*node));
    const std::string external = core::StringText(kExternalTypeId);
    const std::string application = TrimRight(core::GetFieldText(EditedProfile(), kApplicationField));
    // The default type of string 3656 is used only if the profile names no application or the one
    // of string 3702. Otherwise the field stays blank here and the next step gives it type 0.
    const bool externalAllowed = application.empty() || application == core::StringText(kExternalApplicationId);
    if (!fallback.empty() && (fallback != external || externalAllowed)) SetValue(*node, value, fallback);
  }
  if (IsBlank(ValueOf(*node, value))) SetValue(*node, value, core::StringText(storage::OsType(0)->nameId));
  // Entry does not test the name, so the user can get into a field with an unknown type and
  // correct it.
  if (operation == kOpEnter) return 0;
  return storage::LookupOsType(TrimRight(ValueOf(*node, value))) < 0 ? -1 : 0;
}

// A date already in the field is kept. The answer is -1 only when today's date was put in.
int TodayDateField(TextWindow*, FieldNode* node, char* value, int operation) {
  if (node == nullptr || (operation != kOpEnter && operation != kOpFinalCheck)) return 0;
  if (!IsBlank(ValueOf(*node, value))) return 0;
  SetValue(*node, value, core::FormatDateValue(TodayPacked()));
  return -1;
}

// Unlike TodayDateField, this answers 0 even when it has filled the field.
int NoLetterField(TextWindow*, FieldNode* node, char* value, int operation) {
  if (node == nullptr || (operation != kOpEnter && operation != kOpFinalCheck)) return 0;
  if (IsBlank(ValueOf(*node, value))) SetValue(*node, value, std::string(1, core::NoLetter()));
  return 0;
}

// Works only on entry under the add and copy commands, and not in host mode. A filled field or an
// empty default code leaves everything as it is.
int DefaultCodeField(TextWindow*, FieldNode* node, char* value, int operation) {
  if (node == nullptr || operation != kOpEnter || IsHostMode()) return 0;
  const int command = CurrentCommand();
  if (command != kAddCommand && command != kCopyCommand) return 0;
  if (!IsBlank(ValueOf(*node, value)) || DefaultCode().empty()) return 0;
  SetValue(*node, value, DefaultCode());
  return -1;
}

// The answer of YesNoField is passed on unchanged; a refusal only gets its message here, the two
// strings joined by ": ".
int YesNoPromptField(TextWindow* w, FieldNode* node, char* value, int operation) {
  const int answer = YesNoField(w, node, value, operation);
  if (answer == -1) SetMessageBuffer(core::StringText(kRefusedLetterId) + ": " + core::StringText(kYesNoHintId));
  return answer;
}

// Under the query command the field holds search text, which is carried in the session context
// under kCtxFieldDefault. Under other commands it shows the start of the stored comment, which is
// read anew at each format.
int CommentField(TextWindow* w, FieldNode* node, char* value, int operation) {
  if (node == nullptr) return 0;
  const std::span<std::uint8_t> profile = EditedProfile();
  const bool query = CurrentCommand() == kQueryCommand;
  if (operation == kOpChoose) {
    // The prompt gets a copy with another field number, so the real node keeps its own.
    FieldNode help = *node;
    help.fieldId = kCommentHeadField;
    return ShowFieldPrompt(w, &help, value, kPromptShow);
  }
  if (query) {
    if (operation == kOpEnter) {
      // The type is changed on the node itself and lasts after this call; the branch for other
      // commands sets it back to 'a'.
      node->type = 'A';
      if (core::ContextExists()) SetValue(*node, value, core::GetContextText(core::kCtxFieldDefault));
      return 0;
    }
    // The search text is exchanged with the context only while the profile has no comment of its
    // own.
    const bool noComments = profile.empty() || core::GetFieldNumber(profile, kCommentHeadField) == 0;
    if (operation == kOpFormat && noComments) {
      // The marker byte tells which way to copy: the yes letter brings the text from the context
      // into the field, the no letter saves the field's text to the context.
      const std::span<std::uint8_t> marker = core::FieldBytes(profile, kQueryMarkerField);
      if (!marker.empty() && core::ContextExists()) {
        if (static_cast<char>(marker[0]) == core::YesLetter()) SetValue(*node, value, core::GetContextText(core::kCtxFieldDefault));
        else if (static_cast<char>(marker[0]) == core::NoLetter()) core::SetContextText(core::kCtxFieldDefault, ValueOf(*node, value));
        // Clearing the marker makes the copy happen once; otherwise the next format would repeat
        // it over newer text.
        marker[0] = 0;
      }
      if (IsBlank(ValueOf(*node, value))) SetValue(*node, value, std::string(kCommentLine, ' '));
    } else if (operation == kOpLeave && noComments && core::ContextExists()) {
      core::SetContextText(core::kCtxFieldDefault, ValueOf(*node, value));
    }
    return 0;
  }
  node->type = 'a';
  if (operation != kOpFormat || profile.empty()) return 0;
  std::string text;
  core::ReadComment(static_cast<long>(core::GetFieldNumber(profile, kCommentHeadField)), text);
  // Line breaks become blanks, one for each character, so the comment fits on a single row: a
  // "\r\n" leaves two blanks.
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  std::string shown = Padded(text, kCommentLine);
  // The full stop tells the user that the comment goes on past 64 characters. It is only painted;
  // the value set below does not contain it.
  if (text.size() > kCommentLine) shown += ".";
  PaintAt(w, *node, node->column, shown);
  SetValue(*node, value, text.substr(0, kCommentLine));
  return 0;
}

// The value is in minutes except while the field is being edited, when it reads as hours and
// minutes. Format and enter turn 135 into "00215", and leave turns 215 back into 2 * 60 + 15 =
// "00135". The text does not tell which form it is in, so enter and leave must come in pairs.
int ElapsedTimeField(TextWindow*, FieldNode* node, char* value, int operation) {
  if (node == nullptr) return 0;
  const long number = std::strtol(ValueOf(*node, value).c_str(), nullptr, 10);
  if (operation == kOpFormat || operation == kOpEnter) {
    char text[32];
    std::snprintf(text, sizeof text, "%03ld%02ld", number / 60, number % 60);
    SetValue(*node, value, ZeroFillText(node->picture != nullptr ? node->picture : "", text));
    return 0;
  }
  if (operation != kOpLeave && operation != kOpFinalCheck) return 0;
  if (number < 0) {
    SetMessageBuffer(core::StringText(kNegativeTimeId));
    return -1;
  }
  // The final check must not convert: the value is in minutes by then, and 135 read as hours and
  // minutes would become 95.
  if (operation == kOpLeave) {
    char text[32];
    std::snprintf(text, sizeof text, "%05ld", (number / 100) * 60 + number % 100);
    SetValue(*node, value, text);
  }
  return 0;
}

// The edited record is read with the length of a billing record, so this handler fits only screens
// that edit one. Without a record the time counts as zero.
int BillingStartDisplay(TextWindow* w, FieldNode* node, char* value, int operation) {
  if (node == nullptr || operation != kOpFormat) return 0;
  const std::uint8_t* record = EditedRecord();
  const std::int64_t seconds = record == nullptr ? 0
                               : static_cast<std::int64_t>(core::GetFieldNumber(
                                     std::span<const std::uint8_t>(record, core::RecordLength(core::kBilling)), kBillingStartField));
  return ShowStoredTime(w, node, value, seconds, false);
}

// The seconds come as digits in the value itself, which the date and time then replace. A blank
// value reads as zero and is shown as blanks.
int TimeValueDisplay(TextWindow* w, FieldNode* node, char* value, int operation) {
  if (node == nullptr || operation != kOpFormat) return 0;
  const std::int64_t seconds = std::strtoll(ValueOf(*node, value).c_str(), nullptr, 10);
  return ShowStoredTime(w, node, value, seconds, true);
}

}  // namespace ql::winclient
