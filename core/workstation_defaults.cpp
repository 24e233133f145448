/*
 * Builds a default workstation record in a caller's buffer. The field positions come from the data
 * dictionary, and the two paths are written first and then expanded in place through dosfs. The
 * result therefore depends on the current directory at the time of the call.
 */
#include "core/workstation_defaults.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/collation.h"
#include "core/data_dictionary.h"
#include "core/fatal_error.h"
#include "platform/dosfs/dosfs.h"

namespace ql::core {

namespace {

constexpr int kWorkstationTable = 10;
constexpr int kIdField = 128;
constexpr int kHomePathField = 141;
constexpr int kWorkPathField = 143;

// Writes `text` into a text field, cut to its length - 1 and zero-terminated.
void PutText(std::span<std::uint8_t> record, int field, std::string_view text) {
  std::size_t length = FieldLength(field);
  std::uint8_t* at = record.data() + FieldOffset(field);
  std::size_t n = std::min(text.size(), length - 1);
  std::memset(at, 0, length);
  std::memcpy(at, text.data(), n);
}

// The field's path made full (an empty path is the current directory).
void MakeFullPath(std::span<std::uint8_t> record, int field) {
  std::size_t length = FieldLength(field);
  const char* at = reinterpret_cast<const char*>(record.data() + FieldOffset(field));
  // The path is copied out first because PutText clears the field before it writes.
  std::string path(at, strnlen(at, length));
  // If the path can't be resolved, it is stored again as it was.
  std::optional<std::string> full = dosfs::TrueName(path.empty() ? "." : path);
  PutText(record, field, full.value_or(path));
}

}  // namespace

std::string GetWorkstationId() { return kWindowsWorkstationId; }

void InitWorkstationRecord(std::span<std::uint8_t> record, const char* id) {
  std::size_t size = RecordLength(kWorkstationTable);
  if (record.size() < size) {
    FatalError(kFatalWithText, "Workstation record buffer of " + std::to_string(record.size()) +
                                   " bytes");
  }
  std::memset(record.data(), 0, size);
  // The record is already cleared here, so leaving early hands back zeros.
  if (id == nullptr || CollateCompare(id, kWindowsWorkstationId) != 0) return;
  PutText(record, kIdField, kWindowsWorkstationId);
  PutText(record, kWorkPathField, ".\\");
  MakeFullPath(record, kWorkPathField);
  // The home path is still empty from the clearing, which MakeFullPath takes as ".".
  MakeFullPath(record, kHomePathField);
}

}  // namespace ql::core
