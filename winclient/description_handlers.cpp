// Description handlers: texts derived from a profile and shown beside its fields.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/char_case.h"
#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/dates.h"
#include "core/dictionary_data.h"
#include "core/key_builder.h"
#include "core/localised_words.h"
#include "core/lookup_caches.h"
#include "core/record_fields.h"
#include "core/string_files.h"
#include "storage/document_events.h"
#include "storage/os_types.h"
#include "winclient/client_state.h"
#include "winclient/dataset_control.h"
#include "winclient/field_engine.h"
#include "winclient/format_field.h"
#include "winclient/handler_support.h"
#include "winclient/profile_handlers.h"

namespace ql::winclient {
namespace {

constexpr int kNumberField = 1;
constexpr int kDocTypeField = 5;
constexpr int kLastUseField = 28;
constexpr int kStatusField = 31;
constexpr int kArchiveDateField = 32;
constexpr int kVersionField = 38;
constexpr int kOsTypeField = 39;
constexpr int kLocationCodeField = 41;
constexpr int kPeriodField = 101;
constexpr int kPeriodLetterField = 102;
constexpr int kRequestFlagsField = 255;
constexpr std::uint16_t kRequestRetry = 0x4;
constexpr int kAvailableId = 3659;
constexpr int kExternalStatusId = 3660;
constexpr int kArchivedId = 3661;
constexpr int kExternalTypeId = 3656;
constexpr int kUnavailableId = 3707;
constexpr int kElsewhereId = 3699;
constexpr int kArchivedBeforeId = 3700;
constexpr int kInPlaceId = 3701;
constexpr int kExternalTextId = 3702;
constexpr int kArchivedTextId = 3703;
constexpr int kNotQueuedId = 3704;
constexpr int kRetryQueuedId = 3705;
constexpr int kQueuedId = 3706;
constexpr int kArchiveLetterId = 3678;
constexpr int kArchiveOnId = 3635;
constexpr int kDeleteOnId = 3634;
constexpr std::size_t kStatusWidth = 12;

char StatusLetter(std::span<const std::uint8_t> profile) {
  const std::string status = core::GetFieldText(profile, kStatusField);
  return status.empty() ? '\0' : core::UpperChar(status[0]);
}

// Cuts or pads with blanks to exactly the given width: at width 12 a text of 5 characters gets 7
// blanks and one of 20 loses its last 8.
std::string Fixed(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

}  // namespace

// Event 7 fills the info record, and the 32-bit little-endian number at its offset 14 is painted
// right-aligned in 15 columns. A profile without a number gets 15 blanks, and an event that fails
// gets the unavailable text cut or padded to the same width.
int DocumentSizeDisplay(TextWindow* w, FieldNode* node, char* value, int operation) {
  (void)value;
  if (node == nullptr || (operation != kOpFormat && operation != kOpEnter)) return 0;
  const std::span<std::uint8_t> profile = EditedProfile();
  // Without a profile, or with the external status, nothing is painted at all, not even blanks.
  if (profile.empty() || StatusLetter(profile) == FirstLetterOf(kExternalStatusId)) return 0;
  const std::uint32_t number = core::GetFieldNumber(profile, kNumberField);
  if (number == 0) {
    PaintDescription(w, *node, std::string(15, ' '));
    return 0;
  }
  storage::FileInfoRecord info{};
  storage::DocumentEventArea area;
  area.info = &info;
  const auto version = static_cast<std::uint16_t>(core::GetFieldNumber(profile, kVersionField));
  char text[32];
  if (storage::RunDocumentEvent(7, number, version, area) == 0)
    std::snprintf(text, sizeof text, "%15ld", static_cast<long>(core::GetLe32(info.data() + 14)));
  else
    std::snprintf(text, sizeof text, "%15.15s", core::StringText(kUnavailableId).c_str());
  PaintDescription(w, *node, text);
  return 0;
}

// The final check first corrects the value and then runs on into the painting, so the text shown
// belongs to the corrected letter. On a plain format the value stays as it is.
int StatusDisplay(TextWindow* w, FieldNode* node, char* value, int operation) {
  if (node == nullptr || (operation != kOpFormat && operation != kOpFinalCheck)) return 0;
  const std::span<std::uint8_t> profile = EditedProfile();
  if (operation == kOpFinalCheck) {
    // An empty value reads the terminating zero here, so it needs no test of its own and goes on
    // like any other letter that is not the archived one.
    const char letter = core::UpperChar(ValueOf(*node, value).c_str()[0]);
    if (letter != FirstLetterOf(kArchivedId)) {
      // The archived letter is kept; anything else is replaced by what the profile's OS type says,
      // external or available. Without a profile it becomes available.
      const bool external = !profile.empty() && storage::OsTypeOfEnvironment(core::GetFieldText(profile, kOsTypeField)) ==
                                                    storage::LookupOsType(core::StringText(kExternalTypeId));
      SetValue(*node, value, std::string(1, FirstLetterOf(external ? kExternalStatusId : kAvailableId)));
    }
  }
  const char letter = core::UpperChar(ValueOf(*node, value).c_str()[0]);
  int id = 0;
  if (letter != '\0' && letter == FirstLetterOf(kAvailableId)) {
    // The location is tested before the archive date, so a document whose location differs from
    // the default code and which also has an archive date shows the elsewhere text.
    if (!profile.empty() && TrimRight(core::GetFieldText(profile, kLocationCodeField)) != DefaultCode()) id = kElsewhereId;
    else if (!profile.empty() && core::GetFieldNumber(profile, kArchiveDateField) != 0) id = kArchivedBeforeId;
    else id = kInPlaceId;
  } else if (letter != '\0' && letter == FirstLetterOf(kExternalStatusId)) {
    id = kExternalTextId;
  } else if (letter != '\0' && letter == FirstLetterOf(kArchivedId)) {
    id = kArchivedTextId;
  }
  // A letter that matches none of the three leaves id at 0 and paints 12 blanks.
  PaintDescription(w, *node, id == 0 ? std::string(kStatusWidth, ' ') : Fixed(core::StringText(id), kStatusWidth));
  return 0;
}

// Looks the document up among the requests by its number. The text starts as unavailable and stays
// so when there is no profile or its number is 0; a failed find means not queued, and the retry
// bit of a found request separates the two queued texts.
int IndexQueueDisplay(TextWindow* w, FieldNode* node, char*, int operation) {
  if (node == nullptr || (operation != kOpFormat && operation != kOpEnter)) return 0;
  const std::span<std::uint8_t> profile = EditedProfile();
  const std::uint32_t number = profile.empty() ? 0 : core::GetFieldNumber(profile, kNumberField);
  int id = kUnavailableId;
  if (number != 0) {
    std::vector<std::uint8_t> request(core::RecordLength(core::kRequests), 0);
    // The buffer serves twice: it first carries the number from which the key is built, and after
    // a successful find the request's flags are read from it.
    core::PutLe32(request.data(), number);
    std::array<std::uint8_t, core::kKeyBufferSize> key{};
    core::BuildKey(core::kRequests, 1, key, request);
    if (core::FindRecord(core::kRequests, 1, key.data(), request) != 0) id = kNotQueuedId;
    else id = (core::GetFieldNumber(request, kRequestFlagsField) & kRequestRetry) ? kRetryQueuedId : kQueuedId;
  }
  PaintDescription(w, *node, Fixed(core::StringText(id), kStatusWidth));
  return 0;
}

int YesNoFromNumberDisplay(TextWindow* w, FieldNode* node, char* value, int operation) {
  if (node == nullptr || (operation != kOpFormat && operation != kOpEnter)) return 0;
  const std::span<std::uint8_t> profile = EditedProfile();
  // Empty or non-numeric text converts to 0 and so counts as no.
  const long number = std::strtol(ValueOf(*node, value).c_str(), nullptr, 10);
  const bool numbered = !profile.empty() && core::GetFieldNumber(profile, kNumberField) != 0;
  // A value of 12 shows the yes letter; a value of 0 shows the no letter on a profile that has a
  // number, and a blank on one that has none yet.
  const char letter = number != 0 ? core::YesLetter() : (numbered ? core::NoLetter() : ' ');
  PaintDescription(w, *node, std::string(1, letter));
  return 0;
}

// Builds the text from the date of last use and the period of the document type. It stays empty,
// and is painted empty, when there is no last use, the status is not available, the type is not
// found or its period is 0 or negative.
int RetentionDateDisplay(TextWindow* w, FieldNode* node, char*, int operation) {
  if (node == nullptr || (operation != kOpFormat && operation != kOpEnter)) return 0;
  const std::span<std::uint8_t> profile = EditedProfile();
  std::string text;
  const std::uint32_t lastUse = profile.empty() ? 0 : core::GetFieldNumber(profile, kLastUseField);
  if (lastUse != 0 && StatusLetter(profile) == FirstLetterOf(kAvailableId)) {
    std::vector<std::uint8_t> type(core::RecordLength(core::kDocTypes), 0);
    if (core::LookupDocType(core::GetFieldText(profile, kDocTypeField), type) == 0) {
      const std::int32_t period = core::GetFieldSigned(type, kPeriodField);
      if (period > 0) {
        const std::string letter = core::GetFieldText(type, kPeriodLetterField);
        // A type without a letter gets the delete wording, as does any letter other than the
        // archive one.
        const bool archive = !letter.empty() && core::UpperChar(letter[0]) == FirstLetterOf(kArchiveLetterId);
        // The day named is the one after the period has run out: last use on day 10000 with a
        // period of 30 gives day 10031. The sum is capped at 65535 below because the conversion
        // takes 16 bits; 65536 would wrap round to day 0.
        const int days = core::DateToDays(lastUse) + period + 1;
        text = core::StringText(archive ? kArchiveOnId : kDeleteOnId) + " " +
               core::FormatDateValue(core::DaysToDate(static_cast<std::uint16_t>(std::min(days, 65535))));
      }
    }
  }
  PaintDescription(w, *node, text);
  return 0;
}

}  // namespace ql::winclient
