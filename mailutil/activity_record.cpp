/*
 * Writes one activity record for a document, stamped with the current time. The record is filled
 * once, and only its time field changes between attempts, so a clash with an existing key is
 * settled by moving the time forward.
 */
#include "mailutil/activity_record.h"

#include <vector>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "dos/api.h"
#include "mailutil/log.h"
#include "mailutil/record_layout.h"
#include "mailutil/result_codes.h"
#include "platform/clock/clock.h"

namespace ql::mailutil {
namespace {

constexpr int kDuplicateKey = -105;
// Views and check-outs of one document within a second: each gets the next free second.
constexpr int kAttempts = 10;

}  // namespace

int AddActivityRecord(std::uint32_t document, std::uint16_t version, std::string_view userCode, std::string_view text,
                      Stream* log) {
  std::vector<std::uint8_t> record(core::RecordLength(core::kActivity), 0);
  const auto now = static_cast<std::uint32_t>(clock::WallSeconds());
  core::PutFieldNumber(record, activity_field::kDocumentNumber, document);
  core::PutFieldText(record, activity_field::kUserCode, userCode.substr(0, kUserCodeLength));
  core::PutFieldText(record, activity_field::kText, text);
  core::PutFieldNumber(record, activity_field::kVersion, version);
  int result = 0;
  // With seconds 1000 and 1001 already taken for the document, the record is stored at 1002; if
  // 1000 to 1009 are all taken, the call gives up.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    core::PutFieldNumber(record, activity_field::kTime, now + static_cast<std::uint32_t>(attempt));
    result = dos::ApiAddRecord(core::kActivity, record);
    if (result == 0) return kResultOk;
    // Only a duplicate key can be cured by another time, so any other error ends the loop at once
    // and is logged below.
    if (result != dos::kApiFailed || dos::ApiGetErrorCode() != kDuplicateKey) break;
  }
  LogMessage(log, "Error adding activity record for Doc: %ld Ver: %d.", static_cast<long>(document),
             static_cast<int>(version));
  LogErrorCode(result, log);
  return kResultFail;
}

}  // namespace ql::mailutil
