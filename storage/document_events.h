// Document events: what the system does to a document's file goes through the integration
// that the dataset configured for the event's slot (the CONTROL record holds eleven
// application codes, 9 characters each from offset 224, and at offset 0 a u16 mask: bit k
// set writes successful events of slot k to ACTIVITY). The application's command template is
// expanded and run by LaunchApplication; QLOAM answers in memory, an external program in the
// reply file that the command names (%R), which the event deletes.
//
// Reply (both forms): bytes 0-79 the answer, bytes 80-159 (when present) the new context item
// 40. "ERROR<n>" / "UNKNOWN<n>" (n a string id, or a text) is a failure: -1 / -2.
//
// ActivityRecord (ACTIVITY, 48 bytes): u32 document, u32 time (seconds), user id (9), text
// (29), u16 version at 46.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "storage/oam_file_ops.h"
#include "storage/template_expander.h"

namespace ql::storage {

inline constexpr std::size_t kIntegrationCommandSize = 1024;
inline constexpr std::size_t kReplySize = 80;

// The last expanded integration command, or a module's reply (process-wide).
std::array<char, kIntegrationCommandSize>& IntegrationCommandBuffer();

// What the caller gives an event; every member may be absent.
struct DocumentEventArea {
  std::string* text = nullptr;             // events 1, 2 (directory) and 4 (size): the answer
  FileInfoRecord* info = nullptr;          // event 7: the answer
  const EventArguments* record = nullptr;  // passed to the template as argument record
  bool Given() const { return text != nullptr || info != nullptr || record != nullptr; }
};

// 0 success; -1 failure (shown in an error box unless the reply carried it); -2 failure
// without a box (events 7 and 8, "UNKNOWN" answers). The text is the application name of
// events 1 and 2 (their activity text). flag: pass the argument record even with a document.
int RunDocumentEvent(int event, std::uint32_t document, std::uint16_t version,
                     const DocumentEventArea& area, std::string_view text = {}, bool flag = false);

// Expands the application's command (the profile's application when `application` is empty)
// into IntegrationCommandBuffer; the result of ExpandTemplate, -1 for a missing application.
int ExpandApplicationCommand(std::span<const std::uint8_t> profile,
                             std::span<const std::uint8_t> application, std::string* replyFile,
                             int event, const EventArguments* record);

// The activity slot of an event (-1 none) and its activity text's string id (0: the text
// argument).
int EventSlot(int event);
int EventActivityStringId(int event);

// Fills the core's document-event seams (the table operations' events 6 and 7, the batch
// indexer's fetch of a document copy, event 21) with RunDocumentEvent. Programs call it once
// at start.
void RegisterDocumentEvents();

}  // namespace ql::storage
