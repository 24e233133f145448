/*
 * Runs a document event by finding the application that the CONTROL record assigns to it,
 * expanding that application's command template, launching the result and interpreting the reply.
 * RunDocumentEvent drives the sequence: EventProfile supplies the document's record, EventSlot
 * picks the application, and ExpandApplicationCommand leaves the command in the one shared buffer
 * that IntegrationCommandBuffer returns. Internal .INT programs answer through their argument
 * buffer, others through a reply file that is deleted afterwards. In host mode none of this
 * happens here, as the host hook takes the whole event. RegisterDocumentEvents lets the core's
 * table operations start events through function pointers.
 */
#include "storage/document_events.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "core/code_pages.h"
#include "core/data_dictionary.h"
#include "core/dictionary_ids.h"
#include "core/hooks.h"
#include "core/record_fields.h"
#include "core/table_ops_seams.h"
#include "platform/clock/clock.h"
#include "platform/dosfs/dosfs.h"
#include "storage/context_items.h"
#include "storage/integration_runner.h"
#include "storage/os_types.h"
#include "storage/storage_services.h"

namespace ql::storage {
namespace {

namespace message {
inline constexpr int kReplyNotRead = 512;
inline constexpr int kReplyNotOpened = 514;
inline constexpr int kLaunchFailed = 680;
inline constexpr int kNoIntegration = 683;
inline constexpr int kReplyDirectoryMissing = 695;
inline constexpr int kCommandFailed = 715;
inline constexpr int kNoSlotText = 3713;
inline constexpr int kYesLetter = 3692;
}  // namespace message

// Record offsets.
inline constexpr std::size_t kControlMask = 0;
inline constexpr std::size_t kControlApplications = 224;
inline constexpr std::size_t kAppCodeLength = 9;
inline constexpr std::size_t kAppCommand = 40;
inline constexpr std::size_t kAppCommandLength = 129;
inline constexpr std::size_t kAppAlternateLetter = 372;
inline constexpr std::size_t kProfileApplication = 90;
inline constexpr std::size_t kProfileLocation = 99;
inline constexpr std::size_t kProfileFileName = 168;
inline constexpr std::size_t kProfileVersion = 543;
inline constexpr std::size_t kVersionFile = 6;
inline constexpr std::size_t kFileNameLength = 69;
inline constexpr int kFirstSlotField = 188;
inline constexpr int kAppCodeField = 87;
inline constexpr int kVersionDocumentField = 258;
inline constexpr int kVersionNumberField = 259;
inline constexpr std::size_t kActivitySize = 48;

using Bytes = std::vector<std::uint8_t>;

// A record too short for the field gives an empty text; a field filled to its end needs no
// terminating zero.
std::string FixedText(std::span<const std::uint8_t> record, std::size_t offset, std::size_t length) {
  if (record.size() < offset + length) return {};
  const char* p = reinterpret_cast<const char*>(record.data() + offset);
  return std::string(p, strnlen(p, length));
}
// Writes at most length - 1 characters, so the field ends with a zero. The record must already be
// large enough, as nothing here checks it.
void PutFixedText(std::span<std::uint8_t> record, std::size_t offset, std::size_t length,
                  std::string_view text) {
  std::memset(record.data() + offset, 0, length);
  std::memcpy(record.data() + offset, text.data(), std::min(text.size(), length - 1));
}

// Failures of these events answer -2 without an error box.
bool IsSilentEvent(int event) { return event == 7 || event == 8; }

// The display name of the CONTROL field that names a slot's application; where the string
// files lack it, the field's number.
std::string SlotFieldName(int slot) {
  const int field = kFirstSlotField + slot;
  const std::string name = Services().GetString(core::FieldLabelId(field));
  return name.empty() ? "CONTROL field " + std::to_string(field) : name;
}
bool IsCopyEvent(int event) { return event >= 20 && event <= 39; }

// -2 for the silent events, else the message in an error box and -1.
int Report(int event, const std::string& text, int mode) {
  // The text is stored for the silent events too, so that a caller can still fetch it.
  Services().SetLastErrorText(text);
  if (IsSilentEvent(event)) return -2;
  Services().ShowErrorBox(text, mode);
  return -1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Compares the four characters from the last dot on, in any case: "QLOAM.int" is internal.
bool HasIntExtension(std::string_view programPath) {
  const auto dot = programPath.rfind('.');
  return dot != std::string_view::npos && EqualsNoCase(programPath.substr(dot, 4), ".INT");
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  // Adding on the left instead of subtracting on the right keeps the unsigned sizes from wrapping
  // when the text is shorter than the part.
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
    if (EqualsNoCase(text.substr(i, part.size()), part)) return true;
  return false;
}

// The profile of the event's document (steps 3 to 5); empty when the event goes on without.
Bytes EventProfile(int event, std::uint32_t document, std::uint16_t& version) {
  Bytes profile(kProfileRecordSize, 0);
  if (document == 0) return profile;
  // A record counts as found only when it carries the number that was asked for.
  const bool found = Services().FindDocumentProfile(document, profile) &&
                     core::GetLe32(profile.data()) == document;
  if (!found) profile.assign(kProfileRecordSize, 0);
  bool usable = found;
  if (found) {
    const std::uint16_t own = core::GetLe16(profile.data() + kProfileVersion);
    // Version 0 stands for the profile's own version. The parameter is a reference, so the
    // caller's later steps, the activity record among them, see the resolved number.
    if (version == 0) version = own;
    if (version != own) {
      Bytes search(core::RecordLength(core::kVersions), 0), row(search.size(), 0);
      core::PutFieldNumber(search, kVersionDocumentField, document);
      core::PutFieldNumber(search, kVersionNumberField, version);
      // For another version the profile copy takes that version's number and file name, so the
      // template expands to the right file. The stored profile is not touched.
      if (Services().FindRecordByKey(core::kVersions, 1, search, row) == 0) {
        core::PutLe16(profile.data() + kProfileVersion, version);
        PutFixedText(profile, kProfileFileName, kFileNameLength,
                     FixedText(row, kVersionFile, kFileNameLength));
      } else if (own != 1) {
        // Without a row for the version the profile is unusable, unless its own version is 1; then
        // it goes on unchanged.
        usable = false;
      }
    }
  }
  // These events still get the document's record when the version was not found. For the others an
  // all-zero profile takes its place.
  const bool keepsRecord = (event >= 6 && event <= 9) || event == 31 || event == 50;
  if (!usable && !keepsRecord) profile.assign(kProfileRecordSize, 0);
  return profile;
}

// The record is sized and cleared before the search, so it has its full length even when the
// application is missing.
bool FindApplication(std::string_view code, Bytes& record) {
  record.assign(core::RecordLength(core::kApplicat), 0);
  Bytes search(record.size(), 0);
  core::PutFieldText(search, kAppCodeField, code);
  return Services().FindRecordByKey(core::kApplicat, 1, search, record) == 0;
}

// Event 1 writes the caller's text, even an empty one; other events write their fixed string, or
// nothing when it is empty. RunDocumentEvent calls this before it reads the reply, so an ERROR
// reply does not take the entry back.
void WriteActivity(int event, std::uint32_t document, std::uint16_t version, std::string_view text) {
  std::string activity;
  if (event == 1) {
    activity = std::string(text);
  } else if (const int id = EventActivityStringId(event); id != 0) {
    activity = Services().GetString(id);
  }
  if (activity.empty() && event != 1) return;
  // Layout: document at 0, time at 4, user at 8, text at 17 (28 characters and a zero), version at
  // 46.
  Bytes record(kActivitySize, 0);
  std::uint8_t user[ctx::kUserIdSize] = {};
  Services().GetContextItem(ctx::kUserId, user);
  const auto now = static_cast<std::uint32_t>(clock::WallSeconds());
  core::PutLe32(record.data(), document);
  core::PutLe32(record.data() + 4, now);
  std::memcpy(record.data() + 8, user, ctx::kUserIdSize);
  record[8 + ctx::kUserIdSize - 1] = 0;
  PutFixedText(record, 17, 29, activity);
  core::PutLe16(record.data() + 46, version);
  if (Services().AddRecord(core::kActivity, record) != 0) {
    core::PutLe32(record.data() + 4, now + 1);  // the same document and second: once more
    Services().AddRecord(core::kActivity, record);
  }
}

// "ERROR..." / "UNKNOWN...": the rest, or string n when the rest reads as a non-zero number.
std::string ReplyMessage(const std::string& rest) {
  // "ERROR 512" leaves " 512", which strtol reads past the blank, so message 512 is used. "ERROR
  // disk full" has no number and gives its own words.
  char* end = nullptr;
  const long n = std::strtol(rest.c_str(), &end, 10);
  if (n != 0 && end != rest.c_str()) return MessageText(static_cast<int>(n));
  return rest;
}

int SeamDocumentEvent(int event, std::uint32_t document, int version) {
  return RunDocumentEvent(event, document, static_cast<std::uint16_t>(version), {});
}

// Event 21 with the copy as the destination: the template's destination codes (%PD, %FD)
// name it, its source codes the document's own file.
int SeamFetchDocumentCopy(std::uint32_t document, std::string_view copy) {
  // "C:\T\A.DOC" becomes the directory "C:\T\" and the file "A.DOC"; a name without a backslash
  // leaves the directory empty.
  const auto cut = copy.rfind('\\');
  EventArguments destination;
  destination.firstDirectory = std::string(copy.substr(0, cut == std::string_view::npos ? 0 : cut + 1));
  destination.firstFile = std::string(copy.substr(cut == std::string_view::npos ? 0 : cut + 1));
  destination.direction = -1;
  DocumentEventArea area;
  area.record = &destination;
  return RunDocumentEvent(21, document, 0, area, {}, true);
}

}  // namespace

// One static buffer for the whole process: an expansion overwrites the command before it. Code
// that starts an event while it still needs its own command relies on RunDocumentEvent putting the
// old content back.
std::array<char, kIntegrationCommandSize>& IntegrationCommandBuffer() {
  static std::array<char, kIntegrationCommandSize> buffer{};
  return buffer;
}

// The slot is the index into the CONTROL record's application codes and also the bit of its
// activity mask. Events may share one, as 3 and 5 do; -1 means that no application can be
// assigned.
int EventSlot(int event) {
  switch (event) {
    case 1: return 0;
    case 2: return 1;
    case 3: case 5: return 2;
    case 4: return 9;
    case 6: return 5;
    case 7: return 6;
    case 8: return 7;
    case 9: return 8;
    case 40: case 41: return 10;
    default:
      if (event >= 20 && event <= 26) return 3;
      if (event >= 30 && event <= 33) return 4;
      return -1;
  }
}

// 0 tells WriteActivity that there is no fixed string, as for event 1. Ranges count up from their
// first string: event 22 gives 3726 + 2 = 3728.
int EventActivityStringId(int event) {
  switch (event) {
    case 1: return 0;
    case 2: return 3714;
    case 3: return 3715;
    case 5: return 3723;
    case 4: return 3716;
    case 6: return 3718;
    case 7: return 3719;
    case 8: return 3720;
    case 9: return 3721;
    case 40: return 3717;
    case 41: return 3722;
    default:
      if (event >= 20 && event <= 26) return 3726 + (event - 20);
      if (event >= 30 && event <= 33) return 3735 + (event - 30);
      return message::kNoSlotText;
  }
}

// An empty application is looked up by the code in the profile, and -1 is returned when it is not
// found. Otherwise the answer is that of ExpandTemplate, and the expanded text is in
// IntegrationCommandBuffer.
int ExpandApplicationCommand(std::span<const std::uint8_t> profile,
                             std::span<const std::uint8_t> application, std::string* replyFile,
                             int event, const EventArguments* record) {
  Bytes own;
  if (application.empty()) {
    if (!FindApplication(FixedText(profile, kProfileApplication, kAppCodeLength), own)) return -1;
    application = own;
  }
  const std::string command = FixedText(application, kAppCommand, kAppCommandLength);
  const OsTypeEntry* dos = OsType(kDosOsType);
  // A command naming an .int program never passes through a DOS command line, so it may fill the
  // whole buffer; others are held to the longest DOS command.
  const std::size_t size = ContainsNoCase(command, ".int") || dos == nullptr
                               ? kIntegrationCommandSize
                               : dos->longestCommand;
  TemplateCallType callType;
  // -6 selects a call type and is no event, so the template is given event code 0.
  if (event == -6) {
    callType = TemplateCallType::kPlainCommand;
    event = 0;
  } else if (event != 0) {
    callType = TemplateCallType::kEventCommand;
    const std::string yes = Services().GetString(message::kYesLetter);
    // Event 2 switches to the alternate command when the application's letter equals the first
    // letter of the yes string. The size check comes first because a short record has no such
    // byte.
    if (event == 2 && application.size() > kAppAlternateLetter && !yes.empty() &&
        std::toupper(static_cast<unsigned char>(application[kAppAlternateLetter])) ==
            std::toupper(static_cast<unsigned char>(yes[0]))) {
      callType = TemplateCallType::kAlternateCommand;
      event = 0;
    }
  } else {
    callType = TemplateCallType::kCommand;
  }
  TemplateRequest request;
  request.templateText = command;
  request.outputSize = size + 1;
  request.profiles = profile;
  request.application = application;
  request.callType = callType;
  request.sideFileName = replyFile;
  request.eventCode = event;
  request.arguments = record;
  std::string output;
  const int result = ExpandTemplate(request, output);
  // The buffer is replaced even when the expansion failed. Clearing it first and copying at most
  // size - 1 bytes keeps a zero at the end.
  auto& buffer = IntegrationCommandBuffer();
  buffer.fill('\0');
  std::memcpy(buffer.data(), output.data(), std::min(output.size(), buffer.size() - 1));
  return result;
}

// Answers 0 on success, -1 on failure and -2 for a silent event's failure or an UNKNOWN reply; in
// host mode the host's own answer is returned.
int RunDocumentEvent(int event, std::uint32_t document, std::uint16_t version,
                     const DocumentEventArea& area, std::string_view text, bool flag) {
  // 1. Host mode: the host runs the whole event.
  std::uint8_t hostMode[ctx::kHostModeSize] = {};
  Services().GetContextItem(ctx::kHostMode, hostMode);
  if (core::GetLe16(hostMode) != 0) {
    // One block serves both directions: the text goes in, and the text or the file information
    // comes out. At most 159 characters are copied in, which leaves the last byte zero.
    std::array<std::uint8_t, 160> bytes{};
    if (area.text != nullptr)
      std::memcpy(bytes.data(), area.text->data(), std::min<std::size_t>(area.text->size(), 159));
    const int answer = core::hooks::PassDocumentEventToHost(event, document, version, bytes.data(),
                                                            flag ? 1 : 0);
    if (area.text != nullptr)
      *area.text = std::string(reinterpret_cast<const char*>(bytes.data()), strnlen(reinterpret_cast<const char*>(bytes.data()), 159));
    if (area.info != nullptr) std::memcpy(area.info->data(), bytes.data(), kFileInfoRecordSize);
    return answer;
  }

  // 2. The command buffer is the caller's again on return.
  const auto savedCommand = IntegrationCommandBuffer();
  // The destructor runs on each return below, the early error exits included, so no path has to
  // restore the buffer itself.
  struct Restore {
    std::array<char, kIntegrationCommandSize> saved;
    ~Restore() { IntegrationCommandBuffer() = saved; }
  } restore{savedCommand};

  std::string replyFile;
  const Bytes profile = EventProfile(event, document, version);

  // 6, 7. The slot's application.
  const int slot = EventSlot(event);
  Bytes control(core::RecordLength(core::kControl), 0);
  const bool haveControl = Services().GetControlRecord(control);
  std::string code;
  // Slot 2, for example, has its 9-character code at offset 224 + 2 * 9 = 242.
  if (slot >= 0 && haveControl)
    code = FixedText(control, kControlApplications + kAppCodeLength * static_cast<std::size_t>(slot),
                     kAppCodeLength);
  Bytes application;
  const bool integration = !code.empty() && FindApplication(code, application);
  int result = 0;
  int launch = 0;
  bool internal = false;
  std::vector<char> arguments;
  if (integration) {
    // The caller's destination record reaches the template only without a document, with the flag
    // set or for a copy event; otherwise the document's own values apply.
    const bool passRecord = document == 0 || flag || IsCopyEvent(event);
    result = ExpandApplicationCommand(profile, application, &replyFile, event,
                                      passRecord ? area.record : nullptr);
    const std::string command = FixedText(application, kAppCommand, kAppCommandLength);
    if (result != 0 && !ContainsNoCase(command, ".int")) {
      std::string message = Services().LastErrorText();
      // When the directory meant for the reply file does not exist, that is the more useful
      // message and replaces the expansion's own.
      if (!replyFile.empty()) {
        const auto cut = replyFile.find_last_of('\\');
        if (cut != std::string::npos &&
            !dosfs::GetFileAttributes(core::AnsiToOem(replyFile.substr(0, std::max<std::size_t>(cut, 2)))))
          message = MessageText(message::kReplyDirectoryMissing);
      }
      return Report(event, message, 2);
    }
    if (result != 0) return Report(event, Services().LastErrorText(), 2);
  } else {
    // These events need no application: without one they succeed at once. Event 2 then fills an
    // empty text with the location from the profile.
    if (event == 1 || event == 2 || event == 3 || event == 5) {
      if (event == 2 && document != 0 && area.text != nullptr && area.text->empty())
        *area.text = FixedText(profile, kProfileLocation, kFileNameLength);
      return 0;
    }
    std::string message = MessageText(message::kNoIntegration);
    if (slot >= 0) message += ": " + SlotFieldName(slot);
    return Report(event, message, 2);
  }

  // 8. Run the command: the program (path and name) and its arguments.
  auto& buffer = IntegrationCommandBuffer();
  // Copied out of the shared buffer, which is cleared and reused after the launch. The first blank
  // ends the program path, so a path cannot contain one.
  const std::string expanded(buffer.data(), strnlen(buffer.data(), buffer.size()));
  const auto blank = expanded.find(' ');
  const std::string programPath = expanded.substr(0, blank);
  const std::string argumentText = blank == std::string::npos ? "" : expanded.substr(blank + 1);
  internal = HasIntExtension(programPath);
  // Sized to the full command length, not to the text, because an internal program writes its
  // reply over its arguments.
  arguments.assign(kIntegrationCommandSize, '\0');
  std::memcpy(arguments.data(), argumentText.data(), std::min(argumentText.size(), arguments.size() - 1));
  core::hooks::PrepareForLaunch();
  const int cursor = core::hooks::GetCursorShape();
  core::hooks::SetCursorShape(1);
  launch = LaunchApplication(true, programPath, arguments);
  // QLOAM's -1 is its own framing failure, answered in its reply: not a failed start.
  if (internal && launch == -1) launch = 1;
  // Bit 7 is dropped, so 0x81 counts as 1. -1 is left out, as clearing a bit would turn it into
  // another number and hide the failed start.
  if (launch != -1) launch &= ~0x80;
  buffer.fill('\0');
  // What comes back is cut to the room left beside the program path, and the final zero stays.
  const std::size_t keep = std::min(arguments.size(), buffer.size() - 1 - std::min(programPath.size(), buffer.size() - 1));
  std::memcpy(buffer.data(), arguments.data(), keep);
  core::hooks::SetCursorShape(cursor);
  if (!internal) core::hooks::RecoverFromLaunch();
  if (launch == -1) {
    const std::string message = MessageText(message::kLaunchFailed) + ": " +
                                dosfs::ErrorText(LastSystemError());
    dosfs::DeleteFile(core::AnsiToOem(replyFile));
    return Report(event, message, 7);
  }

  // 9. The activity record.
  if (document != 0 && slot >= 0 && (core::GetLe16(control.data() + kControlMask) >> slot & 1) &&
      ((result == 0 && launch == 0) || (IsSilentEvent(event) && launch == 1) ||
       (event == 3 && launch == 17)))
    WriteActivity(event, document, version, text);

  // 10. The reply.
  std::array<char, kReplySize + 1> reply{};
  std::array<std::uint8_t, kReplySize> second{};
  bool haveSecond = false;
  int answer = 0;
  std::size_t replyLength = 0;
  if (internal) {
    // The reply and the block for context item 40 lie one after the other, so the buffer must hold
    // at least two blocks of kReplySize.
    std::memcpy(reply.data(), buffer.data(), kReplySize);
    std::memcpy(second.data(), buffer.data() + kReplySize, kReplySize);
    replyLength = kReplySize;
    haveSecond = true;
  } else {
    const std::string dosName = core::AnsiToOem(replyFile);
    // An expansion that named no reply file is treated like a file that cannot be opened.
    const int handle = replyFile.empty() ? -1 : dosfs::Open(dosName, dosfs::kRead);
    if (handle < 0) {
      answer = Report(event, MessageText(message::kReplyNotOpened) + "  " + replyFile, 2);
    } else {
      const long n = dosfs::Read(handle, reply.data(), kReplySize);
      if (n < 0) {
        answer = Report(event, MessageText(message::kReplyNotRead) + "  " + replyFile, 2);
      } else {
        replyLength = static_cast<std::size_t>(n);
        // The second block is optional. A short one is padded with the zeros that the array
        // started with.
        const long more = dosfs::Read(handle, second.data(), kReplySize);
        haveSecond = more > 0;
      }
      dosfs::Close(handle);
    }
    // Without a readable reply there is nothing to interpret, so the event ends here, whatever the
    // program's exit code was.
    if (handle < 0 || answer != 0) {
      if (!replyFile.empty()) dosfs::DeleteFile(dosName);
      return answer;
    }
  }

  // 11. Its meaning.
  const std::string replyText(reply.data(), strnlen(reply.data(), replyLength));
  // The reply's own words come before the exit code: a program that explains its failure is not
  // reported as a mere failed command. The text is stored and no box is shown.
  if (replyText.starts_with("ERROR")) {
    Services().SetLastErrorText(ReplyMessage(replyText.substr(5)));
    answer = -1;
  } else if (replyText.starts_with("UNKNOWN")) {
    Services().SetLastErrorText(ReplyMessage(replyText.substr(7)));
    answer = -2;
  } else if (launch != 0) {
    answer = Report(event, MessageText(message::kCommandFailed), 2);
  } else if (event == 7 && area.info != nullptr) {
    std::memcpy(area.info->data(), reply.data(), kFileInfoRecordSize);
    // The word at offset 6 must be 1 to 256. With 0 or 257 the whole record is cleared and the
    // answer is -2, so no half-valid information gets out.
    const std::uint16_t links = core::GetLe16(area.info->data() + 6);
    if (links < 1 || links > 256) {
      area.info->fill(0);
      answer = -2;
    }
  } else if ((event == 1 || event == 2 || event == 4) && area.text != nullptr) {
    // Only the first line counts, cut to 79 characters for event 4 and to 81 for events 1 and 2.
    std::string value = replyText.substr(0, replyText.find_first_of("\r\n"));
    value.resize(std::min<std::size_t>(value.size(), event == 4 ? 79 : 81));
    *area.text = value;
  }

  // 12, 13. Context item 40, and the reply file goes.
  if (haveSecond) Services().SetContextItem(ctx::kIntegrationResult, second);
  if (!replyFile.empty()) dosfs::DeleteFile(core::AnsiToOem(replyFile));
  return answer;
}

// Has to run before the core's table operations start an event or fetch a copy through these
// pointers.
void RegisterDocumentEvents() {
  core::CurrentTableOpsServices().runDocumentEvent = SeamDocumentEvent;
  core::CurrentTableOpsServices().fetchDocumentCopy = SeamFetchDocumentCopy;
}

}  // namespace ql::storage
