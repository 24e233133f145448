/*
 * Runs file operations on a document's storage by packing directories and names into an argument
 * record and running a document event whose number is the operation code. Copying builds its own
 * record because it can have two sides; querying, deleting and making a directory share a helper
 * that fills in one directory and one name. A zero from the event becomes the utilities' success
 * result, and other results are logged before a failure goes back, except the plain "missing"
 * answer to a query. Nothing is kept between calls, so undoing a half-finished sequence is left to
 * the caller.
 */
#include "mailutil/document_files.h"

#include <ctime>
#include <string>

#include "core/byte_order.h"
#include "core/dates.h"
#include "dos/api.h"
#include "mailutil/library_text.h"
#include "mailutil/log.h"
#include "mailutil/result_codes.h"
#include "storage/document_events.h"

namespace ql::mailutil {
namespace {

// The module's file-information record (storage/oam_file_ops.h): mode, size, last change.
constexpr std::size_t kInfoMode = 4;
constexpr std::size_t kInfoSize = 14;
constexpr std::size_t kInfoChanged = 22;
constexpr std::uint16_t kModeDirectory = 0x4000;
constexpr std::uint16_t kModeRegular = 0x8000;

// The sign tells which side of a copy is the document itself; 0 is left for a copy between two
// given paths.
constexpr int kDirectionToDocument = 1;
constexpr int kDirectionFromDocument = -1;

std::string Shown(std::string_view directory, std::string_view name) {
  return ToDisplayText(std::string(directory) + std::string(name));
}

// Runs one code with (directory, name) as the argument record; the record is passed even
// with a document, since the file named is not always the document's own.
int RunOnFile(int code, std::uint32_t document, std::uint16_t version, std::string_view directory,
              std::string_view name, storage::FileInfoRecord* info) {
  storage::EventArguments arguments;
  arguments.firstDirectory = directory;
  arguments.firstFile = name;
  // The area only points at the arguments and at the caller's information record, so both must
  // live until the event has returned.
  storage::DocumentEventArea area;
  area.record = &arguments;
  area.info = info;
  return dos::ApiRunDocumentEvent(code, document, version, area, {}, true);
}

// The fields are little-endian at fixed offsets; the last one read, four bytes at 22, needs a
// record of at least 26 bytes.
FileInfo FileInfoOf(const storage::FileInfoRecord& record) {
  FileInfo info;
  const std::uint16_t mode = core::GetLe16(record.data() + kInfoMode);
  // The directory bit is tested first: 0x41ED gives 2, 0x81A4 gives 1, and a mode with neither bit
  // gives 0.
  info.kind = (mode & kModeDirectory) != 0 ? 2 : (mode & kModeRegular) != 0 ? 1 : 0;
  info.size = core::GetLe32(record.data() + kInfoSize);
  const std::time_t changed = static_cast<std::time_t>(core::GetLe32(record.data() + kInfoChanged));
  std::tm local{};
  // When the time cannot be converted, the date and time fields keep their zeros while size and
  // kind still hold.
  if (localtime_r(&changed, &local) != nullptr) {
    // The C library counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 is
    // packed as January 2024.
    info.date = core::PackDate(static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1),
                               static_cast<unsigned>(local.tm_mday));
    info.hours = static_cast<std::uint16_t>(local.tm_hour);
    info.minutes = static_cast<std::uint16_t>(local.tm_min);
    info.seconds = static_cast<std::uint16_t>(local.tm_sec);
  }
  return info;
}

}  // namespace

int OamCopyFile(std::uint32_t document, std::uint16_t version, std::string_view sourceDirectory,
                std::string_view sourceName, std::string_view destinationDirectory,
                std::string_view destinationName, int operation, Stream* log) {
  const bool hasSource = !sourceDirectory.empty() || !sourceName.empty();
  const bool hasDestination = !destinationDirectory.empty() || !destinationName.empty();
  storage::EventArguments arguments;
  // A side counts as given when its directory or its name is not empty. A lone side goes into the
  // first pair of the record, whichever direction the copy takes.
  if (hasSource && hasDestination) {
    arguments = {std::string(sourceDirectory), std::string(sourceName), std::string(destinationDirectory),
                 std::string(destinationName), 0};
  } else if (hasSource) {
    arguments = {std::string(sourceDirectory), std::string(sourceName), {}, {}, kDirectionToDocument};
  } else {
    arguments = {std::string(destinationDirectory), std::string(destinationName), {}, {}, kDirectionFromDocument};
  }
  storage::DocumentEventArea area;
  area.record = &arguments;
  const int result = dos::ApiRunDocumentEvent(operation, document, version, area, {}, true);
  if (result == 0) return kResultOk;
  LogMessage(log, "Error calling the Copy OAM.");
  // With direction 0 both paths are known; otherwise the other side is the document's own file, so
  // its number and the direction stand in for a path.
  if (arguments.direction == 0) {
    LogMessage(log, "     Source file: %s", Shown(sourceDirectory, sourceName).c_str());
    LogMessage(log, "     Dest.  file: %s", Shown(destinationDirectory, destinationName).c_str());
  } else {
    LogMessage(log, "     Profile: %lu  Direction: %d", static_cast<unsigned long>(document), arguments.direction);
    LogMessage(log, "     File: %s", Shown(arguments.firstDirectory, arguments.firstFile).c_str());
  }
  LogErrorCode(result, log);
  return kResultFail;
}

int OamDeleteFile(std::uint32_t document, std::uint16_t version, std::string_view directory,
                  std::string_view name, Stream* log) {
  const int result = RunOnFile(kOamDelete, document, version, directory, name, nullptr);
  if (result == 0) return kResultOk;
  LogMessage(log, "Error deleting file %s using OAM.", Shown(directory, name).c_str());
  LogErrorCode(result, log);
  return kResultFail;
}

int OamQueryFile(std::uint32_t document, std::uint16_t version, std::string_view directory,
                 std::string_view name, FileInfo* info, Stream* log) {
  storage::FileInfoRecord record{};
  const int code = name.empty() ? kOamDirectoryTest : kOamFileInfo;
  const int result = RunOnFile(code, document, version, directory, name, code == kOamFileInfo ? &record : nullptr);
  if (result == 0) {
    // The directory test fills no record, so its answer is made up here with only the kind set. On
    // a failure the caller's `info` is left untouched.
    if (info != nullptr) *info = code == kOamFileInfo ? FileInfoOf(record) : FileInfo{0, 0, 0, 0, 0, 2};
    return kResultOk;
  }
  // The module's own "not found" comes back as a plain failure.
  if (result == dos::kApiFailed) return kResultFail;
  // The separate warning result lets a caller tell "missing" from "could not find out".
  LogMessage(log, "Error Getting File information using OAM.");
  LogErrorCode(result, log);
  return kResultWarning;
}

int OamCreateDirectory(std::uint32_t document, std::uint16_t version, std::string_view directory,
                       Stream* log) {
  const int result = RunOnFile(kOamMakeDirectory, document, version, directory, {}, nullptr);
  if (result == 0) return kResultOk;
  LogMessage(log, "Error creating directory %s using OAM.", ToDisplayText(directory).c_str());
  LogErrorCode(result, log);
  return kResultFail;
}

}  // namespace ql::mailutil
