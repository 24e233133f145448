/*
 * Maps field names to places in a profile record and stores text values there after conversion and
 * checking. A caller gets a table index from FindField, which also applies the caller's mask, and
 * passes it to PackField, which picks the conversion by the field's type. Three fields have no
 * place in the record: their text goes to buffers shared by the whole run and is read back through
 * OwnBufferText, so it outlasts the profile it was given for.
 */
#include "mailimport/profile_fields.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "core/byte_order.h"
#include "core/record_fields.h"
#include "mailimport/code_checks.h"
#include "mailutil/control_record.h"
#include "mailutil/custom_fields.h"
#include "mailutil/dates.h"
#include "mailutil/library_text.h"
#include "mailutil/localised_words.h"
#include "mailutil/log.h"
#include "mailutil/record_layout.h"
#include "mailutil/result_codes.h"
#include "mailutil/stream.h"

namespace ql::mailimport {
namespace {

using namespace mailutil;

// Date and custom values are cut to this length before they are converted to display text.
constexpr std::size_t kMaxConvertedValue = 80;

// The low byte of the type carries the custom field's number, which PackField takes out again. The
// profile field is 9 + n, so Custom01 is field 10 and custom16 is field 25, just below datecreated
// at 26.
#define QL_CUSTOM(name, n) \
  {name, static_cast<std::uint16_t>(kCustomType + (n)), 11, 9 + (n), OwnBuffer::kNone, 0, CodeCheck::kNone}

// The row's position is the index that FindField answers and PackField takes. Text and code sizes
// count the terminating NUL. The number before the check is the mask: a caller whose mask shares a
// bit with it may not set the field. Rows with a buffer of their own have profile field 0, which
// is not used.
constexpr std::array<ProfileField, 37> kFields{{
    {"creator", kCodeType, 9, 27, OwnBuffer::kNone, 0, CodeCheck::kUser},
    {"type", kCodeType, 9, 5, OwnBuffer::kNone, 0, CodeCheck::kDocumentType},
    {"author", kCodeType, 9, 3, OwnBuffer::kNone, 0, CodeCheck::kUser},
    {"security", kCodeType, 66, 4, OwnBuffer::kNone, 0, CodeCheck::kSecurityList},
    {"application", kCodeType, 9, 6, OwnBuffer::kNone, 0, CodeCheck::kApplication},
    {"name", kTextType, 71, 9, OwnBuffer::kNone, 0, CodeCheck::kNone},
    {"datecreated", kDateType, 4, 26, OwnBuffer::kNone, 0, CodeCheck::kNone},
    {"daterevised", kDateType, 4, 28, OwnBuffer::kNone, 0, CodeCheck::kNone},
    {"revisor", kCodeType, 9, 29, OwnBuffer::kNone, 0, CodeCheck::kUser},
    {"environment", kCodeType, 5, 39, OwnBuffer::kNone, 0, CodeCheck::kNone},
    {"status", kCodeType, 2, 31, OwnBuffer::kNone, 0, CodeCheck::kStatus},
    {"ArcDir", kCodeType, 13, 33, OwnBuffer::kNone, 0, CodeCheck::kNone},
    {"ArcDate", kDateType, 4, 32, OwnBuffer::kNone, 0, CodeCheck::kNone},
    QL_CUSTOM("Custom01", 1), QL_CUSTOM("Custom02", 2), QL_CUSTOM("custom03", 3), QL_CUSTOM("custom04", 4),
    QL_CUSTOM("custom05", 5), QL_CUSTOM("custom06", 6), QL_CUSTOM("custom07", 7), QL_CUSTOM("custom08", 8),
    QL_CUSTOM("custom09", 9), QL_CUSTOM("custom10", 10), QL_CUSTOM("custom11", 11), QL_CUSTOM("custom12", 12),
    QL_CUSTOM("custom13", 13), QL_CUSTOM("custom14", 14), QL_CUSTOM("custom15", 15), QL_CUSTOM("custom16", 16),
    {"Comment", kTextType, 3000, 0, OwnBuffer::kComment, 2, CodeCheck::kNone},
    {"Location", kTextType, 69, 7, OwnBuffer::kNone, 2, CodeCheck::kNone},
    {"File", kTextType, 69, 8, OwnBuffer::kNone, 2, CodeCheck::kNone},
    {"InUse", kCodeType, 2, 30, OwnBuffer::kNone, 2, CodeCheck::kNone},
    {"homeDS", kCodeType, 9, 41, OwnBuffer::kNone, 2, CodeCheck::kNone},
    {"Compound", kTextType, 140, 0, OwnBuffer::kCompound, 1, CodeCheck::kNone},
    {"DocNum", kLongType, 4, 1, OwnBuffer::kNone, 1, CodeCheck::kNone},
    {"path", kTextType, 140, 0, OwnBuffer::kPath, 1, CodeCheck::kNone},
}};

#undef QL_CUSTOM

// The three buffers of their own, made together on the first use of any of them and kept
// for the run.
struct OwnBuffers {
  // The three sizes repeat those of the Comment, Compound and path rows. PackText cuts to the
  // row's size less one, so at most 2999 characters of comment go in and a NUL always follows;
  // change both places together.
  std::array<char, 3000> comment{};
  std::array<char, 140> compound{};
  std::array<char, 140> path{};
};

std::unique_ptr<OwnBuffers>& Buffers() {
  static std::unique_ptr<OwnBuffers> buffers;
  return buffers;
}

std::span<char> OwnStorage(OwnBuffer which) {
  std::unique_ptr<OwnBuffers>& buffers = Buffers();
  if (!buffers) {
    // The non-throwing form gives null when memory runs out, so the run ends with its own message
    // and exit code, not an exception.
    buffers.reset(new (std::nothrow) OwnBuffers());
    if (!buffers) FatalExit(kExitNoMemory, &Stream::StandardError(), "Out of memory.  Can't Allocate QLPro buffers.\n");
  }
  switch (which) {
    case OwnBuffer::kComment: return buffers->comment;
    case OwnBuffer::kCompound: return buffers->compound;
    case OwnBuffer::kPath: return buffers->path;
    case OwnBuffer::kNone: break;
  }
  // Reached for a field without a buffer: the span is empty.
  return {};
}

bool EqualNoCase(std::string_view a, std::string_view b) { return UpperText(a) == UpperText(b); }

// The picture ends at its first NUL or, when the field is full, one byte before the field's end.
std::string DatePicture() {
  const auto control = GetControlRecord();
  const auto* text = reinterpret_cast<const char*>(control.data() + control_offset::kDatePicture);
  return std::string(text, std::find(text, text + control_offset::kDatePictureSize - 1, '\0'));
}

// Expects the code already in upper case, as PackText passes it. A status has no record to look
// up: it must be the Internal or the Archived letter. The last return catches a value outside the
// enumeration.
int CheckCode(CodeCheck check, const std::string& code, Stream* log) {
  switch (check) {
    case CodeCheck::kNone: return kResultOk;
    case CodeCheck::kUser: return IsValidUser(code, log);
    case CodeCheck::kDocumentType: return IsValidDocType(code, log);
    case CodeCheck::kApplication: return IsValidApplication(code, log);
    case CodeCheck::kSecurityList: return ValidateSecurityList(code, log);
    case CodeCheck::kStatus:
      if (IsLetterOf(string_id::kInternal, code) || IsLetterOf(string_id::kArchived, code)) return kResultOk;
      LogMessage(log, "Status (%s) is not valid.", ToDisplayText(code).c_str());
      return kResultFail;
  }
  return kResultFail;
}

int PackText(std::span<std::uint8_t> profile, const ProfileField& field, std::string_view value, Stream* log) {
  // A code that names a record is checked whole: cut, it could name another record.
  const bool namesRecord = field.check != CodeCheck::kNone && field.check != CodeCheck::kStatus;
  std::string text(namesRecord ? value : value.substr(0, field.size - 1u));
  if (field.type == kCodeType) {
    text = UpperText(text);
    // Checked before anything is stored, so a refused code leaves the profile as it was.
    if (const int checked = CheckCode(field.check, text, log); checked != kResultOk) return checked;
  }
  if (field.buffer != OwnBuffer::kNone) {
    const std::span<char> storage = OwnStorage(field.buffer);
    // Clears the whole buffer first; otherwise a shorter value would be followed by the tail of
    // the one before it.
    std::fill(storage.begin(), storage.end(), '\0');
    std::copy(text.begin(), text.end(), storage.begin());
    return kResultOk;
  }
  core::PutFieldText(profile, field.profileField, text);
  return kResultOk;
}

// Reads the date by the dataset's own picture from the control record, unlike the mail's DATE
// header, which has a fixed one. A date that does not fit leaves the field unchanged.
int PackDate(std::span<std::uint8_t> profile, const ProfileField& field, std::string_view value, Stream* log) {
  const std::string text = ToDisplayText(value.substr(0, kMaxConvertedValue));
  std::uint32_t date = 0;
  if (ParseDatePicture(date, text, DatePicture()) != kResultOk) {
    LogMessage(log, "Invalid Date Format.  [%s]", text.c_str());
    return kResultFail;
  }
  core::PutFieldNumber(profile, field.profileField, date);
  return kResultOk;
}

}  // namespace

std::span<const ProfileField> ProfileFieldTable() { return kFields; }

// Ignores case, so "CUSTOM03" finds custom03. Both failures answer -1 and differ only in the log
// text; a mask of 0 closes no field, which lets a caller ask whether a name exists at all.
int FindField(std::string_view name, std::uint16_t callerMask, Stream* log) {
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (!EqualNoCase(name, kFields[i].name)) continue;
    if ((kFields[i].mask & callerMask) != 0) {
      LogMessage(log, "%s is not a valid field for this utility.", std::string(name).c_str());
      return -1;
    }
    return static_cast<int>(i);
  }
  LogMessage(log, "%s is not a valid field name.", std::string(name).c_str());
  return -1;
}

int PackField(std::span<std::uint8_t> profile, int index, std::string_view value, Stream* log) {
  // An index of -1 from FindField ends here as a failure, without a log line.
  if (index < 0 || static_cast<std::size_t>(index) >= kFields.size()) return kResultFail;
  const ProfileField& field = kFields[static_cast<std::size_t>(index)];
  // The high byte is the kind of value; the low byte matters only for custom fields.
  switch (field.type & 0xFF00) {
    case kTextType:
    case kCodeType: return PackText(profile, field, value, log);
    case kDateType: return PackDate(profile, field, value, log);
    case kCustomType: {
      const int n = field.type & 0xFF;
      return StoreCustomField(CustomFieldSlot(profile, n), n, ToDisplayText(value.substr(0, kMaxConvertedValue)),
                              {}, log);
    }
    // Base 10 is fixed, so "010" is 10 and not octal. Reading stops at the first character that is
    // no digit: "12A" gives 12, and text without digits gives 0. The copy supplies the NUL that
    // strtoul needs and a view may lack.
    case kLongType:
      core::PutFieldNumber(profile, field.profileField,
                           static_cast<std::uint32_t>(std::strtoul(std::string(value).c_str(), nullptr, 10)));
      return kResultOk;
    default: break;
  }
  LogMessage(log, "PackField() - Invalid DataType.");
  return kResultFail;
}

// Tests the pointer first, so that asking before anything was stored answers empty without
// allocating the buffers. The view points into the buffer itself and changes when that field is
// next packed.
std::string_view OwnBufferText(OwnBuffer buffer) {
  if (!Buffers() || buffer == OwnBuffer::kNone) return {};
  const std::span<const char> storage = OwnStorage(buffer);
  return std::string_view(storage.data(), std::find(storage.begin(), storage.end(), '\0') - storage.begin());
}

}  // namespace ql::mailimport
