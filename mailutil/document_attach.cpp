/*
 * Sends a document's file with a mail reply and records that it was viewed or checked out.
 * AttachDocument has the library connect the location and supply the directory, attaches the file
 * while the connection stands, releases it, and calls AddViewActivity once the attachment has
 * succeeded. AddViewActivity consults the cached CONTROL record, so recording can be switched off
 * without affecting the attachment.
 */
#include "mailutil/document_attach.h"

#include "core/byte_order.h"
#include "core/record_fields.h"
#include "dos/api.h"
#include "mailutil/activity_record.h"
#include "mailutil/control_record.h"
#include "mailutil/library_text.h"
#include "mailutil/log.h"
#include "mailutil/record_layout.h"
#include "mailutil/reply_files.h"
#include "mailutil/result_codes.h"
#include "storage/document_events.h"

namespace ql::mailutil {
namespace {

constexpr int kConnectLocation = 2;
constexpr int kReleaseLocation = 5;
constexpr std::uint16_t kRecordViews = 0x0002;
constexpr std::uint16_t kRecordCheckOuts = 0x0008;
constexpr int kViewText = 3714;
constexpr int kCheckOutText = 3730;

}  // namespace

int AttachDocument(std::span<const std::uint8_t> profile, AttachContext& context) {
  const std::uint32_t document = core::GetFieldNumber(profile, profile_field::kDocumentNumber);
  const auto version = static_cast<std::uint16_t>(core::GetFieldNumber(profile, profile_field::kVersion));
  storage::EventArguments location;
  location.firstDirectory = core::GetFieldText(profile, profile_field::kDirectory);
  location.firstFile = core::GetFieldText(profile, profile_field::kFileName);
  std::string directory;
  storage::DocumentEventArea area;
  // The area holds pointers to these locals; the event writes the directory into the string, which
  // is read after the call.
  area.text = &directory;
  area.record = &location;
  int result = dos::ApiRunDocumentEvent(kConnectLocation, document, version, area, {}, true);
  if (result != 0) {
    LogMessage(context.body, "Error getting document path.");
    LogErrorCode(result, context.body);
  } else {
    dos::AppendBackslash(directory);
    // The directory and file name are joined in the stored form first, and the whole path is then
    // converted for display.
    result = context.reply.AttachFile(ToDisplayText(directory + location.firstFile), context.body);
    storage::DocumentEventArea release;
    release.record = &location;
    // Reached only when the connection was made, but also when attaching failed, so a connected
    // location is given back either way. The outcome is not looked at: the result of the
    // attachment decides what is returned.
    dos::ApiRunDocumentEvent(kReleaseLocation, document, version, release, {}, true);
  }
  if (result != 0) {
    LogMessage(context.body, "  Error getting document.  Document %lu not attached.",
               static_cast<unsigned long>(document));
    return kResultFail;
  }
  AddViewActivity(profile, context);
  return kResultOk;
}

void AddViewActivity(std::span<const std::uint8_t> profile, AttachContext& context) {
  const std::uint16_t switches = core::GetLe16(GetControlRecord().data() + control_offset::kActivitySwitches);
  int textId = 0;
  // The command and its own switch must both agree: with switches 0x0002 a view is recorded and a
  // check-out is not. Other commands leave textId at 0 and record nothing.
  if (context.command == MailCommand::kView && (switches & kRecordViews) != 0) textId = kViewText;
  if (context.command == MailCommand::kCheckOut && (switches & kRecordCheckOuts) != 0) textId = kCheckOutText;
  if (textId == 0) return;
  const std::string text = GetUtilityString(textId, 0, kActivityTextSize, "", context.body);
  // An empty string in the text table also means no record, whatever the switch says.
  if (text.empty()) return;
  AddActivityRecord(core::GetFieldNumber(profile, profile_field::kDocumentNumber),
                    static_cast<std::uint16_t>(core::GetFieldNumber(profile, profile_field::kVersion)),
                    context.userCode, text, context.body);
}

}  // namespace ql::mailutil
