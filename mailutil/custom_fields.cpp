/*
 * Converts custom field values between text and their fixed slots in a profile. The CONTROL record
 * decides how: its type letter for the field picks code, number or date, and both
 * FormatCustomField and StoreCustomField branch on that kind, so a slot reads back properly only
 * under the kind it was stored with. Dates also need the record's date picture, while the two
 * masks answer whether a field is required or validated.
 */
#include "mailutil/custom_fields.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "core/byte_order.h"
#include "core/data_dictionary.h"
#include "mailutil/control_record.h"
#include "mailutil/dates.h"
#include "mailutil/library_text.h"
#include "mailutil/localised_words.h"
#include "mailutil/log.h"
#include "mailutil/record_layout.h"
#include "mailutil/result_codes.h"
#include "mailutil/stream.h"

namespace ql::mailutil {
namespace {

constexpr std::size_t kMaxCustomValue = 80;
constexpr std::size_t kMaxCustomCode = 10;

bool MaskBit(std::size_t offset, int n, std::span<const std::uint8_t> control) {
  // The range keeps the shift below within 0 to 31; shifting a 32-bit value by 32 would be
  // undefined.
  if (n < 1 || n > 32) return false;
  const std::span<const std::uint8_t> record = ControlRecordOr(control);
  // The shift is done before the mask: n = 3 moves bit 2 (value 4) down to bit 0 and tests it
  // there.
  return (core::GetLe32(record.data() + offset) >> (n - 1) & 1u) != 0;
}

std::string ControlDatePicture(std::span<const std::uint8_t> control) {
  const std::span<const std::uint8_t> record = ControlRecordOr(control);
  const auto* text = reinterpret_cast<const char*>(record.data() + control_offset::kDatePicture);
  // The search stops one byte before the end of the field, so a picture without a terminator is
  // still cut inside the record.
  return std::string(text, std::find(text, text + control_offset::kDatePictureSize - 1, '\0'));
}

}  // namespace

bool IsCustomFieldRequired(int n, std::span<const std::uint8_t> control) {
  return MaskBit(control_offset::kRequiredCustomMask, n, control);
}

bool IsCustomFieldValidated(int n, std::span<const std::uint8_t> control) {
  return MaskBit(control_offset::kValidatedCustomMask, n, control);
}

CustomFieldType GetCustomFieldType(int n, std::span<const std::uint8_t> control, Stream* log) {
  // The blank is what the message shows for a field number outside the range, where no letter is
  // read.
  char letter = ' ';
  if (n >= 1 && n <= kCustomFieldCount) {
    // Indexed by n itself, not n - 1 as the masks and the profile fields are: field 1 has its
    // letter one byte after the offset.
    letter = static_cast<char>(ControlRecordOr(control)[control_offset::kCustomTypeLetters + static_cast<std::size_t>(n)]);
    const std::string_view text(&letter, 1);
    if (IsLetterOf(string_id::kCodeType, text)) return kCustomCode;
    if (IsLetterOf(string_id::kDateType, text)) return kCustomDate;
    if (IsLetterOf(string_id::kNumberType, text)) return kCustomNumber;
  }
  LogMessage(log, "The type of the custom field %d (%c) is not known.", n, letter);
  return kCustomUnknown;
}

std::span<std::uint8_t> CustomFieldSlot(std::span<std::uint8_t> profile, int n) {
  if (n < 1 || n > kCustomFieldCount) return {};
  const std::size_t offset = core::FieldOffset(profile_field::kFirstCustom + n - 1);
  // A buffer too short to hold the whole slot gives an empty span, which the format and store
  // functions then refuse by its size.
  if (offset + kCustomSlotSize > profile.size()) return {};
  return profile.subspan(offset, kCustomSlotSize);
}

int FormatCustomField(std::string& out, int n, std::span<const std::uint8_t> slot,
                      std::span<const std::uint8_t> control, Stream* log) {
  out.clear();
  if (slot.size() < kCustomSlotSize) return kResultFail;
  switch (GetCustomFieldType(n, control, log)) {
    case kCustomCode: {
      const auto* text = reinterpret_cast<const char*>(slot.data());
      // At most the first 10 of the 11 bytes are taken, so a slot without a terminating zero is
      // not read past its end.
      out = ToDisplayText(std::string(text, std::find(text, text + kCustomSlotSize - 1, '\0')));
      return kResultOk;
    }
    case kCustomNumber:
      // The signed cast brings back negative numbers: the stored bytes FB FF FF FF give "-5".
      out = std::to_string(static_cast<std::int32_t>(core::GetLe32(slot.data())));
      return kResultOk;
    case kCustomDate:
      out = FormatPackedDate(core::GetLe32(slot.data()), ControlDatePicture(control));
      return kResultOk;
    case kCustomUnknown: break;
  }
  return kResultFail;
}

int StoreCustomField(std::span<std::uint8_t> slot, int n, std::string_view given,
                     std::span<const std::uint8_t> control, Stream* log) {
  if (slot.size() < kCustomSlotSize) return kResultFail;
  const std::string value(given.substr(0, kMaxCustomValue));
  // The value is built here and copied over at the end, so a refusal leaves the slot alone. The
  // zeros end a short code and clear the 7 bytes behind a number or date, leaving nothing of the
  // old value.
  std::array<std::uint8_t, kCustomSlotSize> filled{};
  switch (GetCustomFieldType(n, control, log)) {
    case kCustomCode: {
      const std::string code = UpperText(ToStoredText(value.substr(0, kMaxCustomCode)));
      std::copy(code.begin(), code.end(), filled.begin());
      break;
    }
    case kCustomNumber:
      // Text that does not start with a number is not refused: "12AB" stores 12 and "AB" stores 0.
      core::PutLe32(filled.data(), static_cast<std::uint32_t>(std::atol(value.c_str())));
      break;
    case kCustomDate: {
      std::uint32_t date = 0;
      // Blanks or zeros alone read as date 0 and are accepted, which clears the field.
      if (ParseDatePicture(date, value, ControlDatePicture(control)) != kResultOk) {
        const std::string caption =
            GetUtilityString(string_id::kCustomCaptionBase + n, kStringForDisplay, 0, "", log);
        Stream::StandardOutput().Print("Invalid date given for %s code.  %s\n", caption.c_str(), value.c_str());
        return kResultFail;
      }
      core::PutLe32(filled.data(), date);
      break;
    }
    case kCustomUnknown: return kResultFail;
  }
  std::copy(filled.begin(), filled.end(), slot.begin());
  return kResultOk;
}

}  // namespace ql::mailutil
