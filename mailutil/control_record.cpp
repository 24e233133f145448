/*
 * Keeps one copy of the dataset's CONTROL record in a function-local static and lends it out as
 * spans. ControlRecordOr falls back to GetControlRecord, which fills the copy when it is empty.
 * Those spans point into the static buffer, so they must not be used after FreeControlRecord has
 * dropped it.
 */
#include "mailutil/control_record.h"

#include <optional>
#include <vector>

#include "dos/api.h"
#include "mailutil/log.h"
#include "mailutil/program_end.h"
#include "mailutil/record_layout.h"
#include "mailutil/result_codes.h"

namespace ql::mailutil {
namespace {

std::optional<std::vector<std::uint8_t>>& Cached() {
  static std::optional<std::vector<std::uint8_t>> record;
  return record;
}

}  // namespace

std::span<const std::uint8_t> GetControlRecord() {
  auto& cached = Cached();
  if (!cached) {
    std::vector<std::uint8_t> record(kControlRecordSize, 0);
    if (const int result = dos::ApiGetControlRecord(record); result < 0) {
      Stream& err = Stream::StandardError();
      err.Write("ERROR: Can't read control file.\n");
      LogErrorCode(result, &err);
      EndProgram(kExitControlRecord);
    }
    // Stored after a good read only, so a cached record is one the library really gave.
    cached = std::move(record);
  }
  return *cached;
}

void FreeControlRecord() { Cached().reset(); }

std::span<const std::uint8_t> ControlRecordOr(std::span<const std::uint8_t> control) {
  return control.size() >= kControlRecordSize ? control : GetControlRecord();
}

}  // namespace ql::mailutil
