/*
 * Builds default workstation records and puts a workstation chosen by id in force for the session.
 * GetWorkstationId picks the id that suits the screen, and InitWorkstationRecord turns an id into
 * a record in the caller's buffer without touching the session. ApiSetWorkstation instead looks
 * the id up with ApiFindRecord and stores the record found in the session context.
 */
#include "dos/workstation.h"

#include <array>
#include <cstring>
#include <vector>

#include "core/collation.h"
#include "core/data_dictionary.h"
#include "core/fatal_error.h"
#include "core/hooks.h"
#include "core/normalise_path.h"
#include "core/record_fields.h"
#include "core/session_context.h"
#include "dos/api.h"
#include "dos/entry_guard.h"

namespace ql::dos {
namespace {

constexpr int kIdField = 128;
constexpr int kFirstAttributeField = 129;
constexpr int kHomePathField = 141;
constexpr int kWorkPathField = 143;

using Attributes = std::array<std::uint8_t, 12>;
// Entry i goes to field 129 + i, so the second entry, 0x70, lands in field 130 as background 7
// with foreground 0.
constexpr Attributes kMonoAttributes = {0x07, 0x70, 0x0F, 0x01, 0x0F, 0x07,
                                        0x07, 0x70, 0x07, 0x0F, 0x0F, 0x0F};
constexpr Attributes kColorAttributes = {0x7F, 0x4F, 0x7E, 0x79, 0x1F, 0x7F,
                                         0x17, 0x3F, 0x1F, 0x1E, 0x0E, 0x04};

// The path field made full; a path that cannot be made full, or whose full form would not
// fit, stays as it was rather than being cut into another directory.
void NormalisePathField(std::span<std::uint8_t> record, int field) {
  const std::string path = core::GetFieldText(record, field);
  std::string full;
  // One byte stays free for the terminator: a field length of 67 takes a path of 66 characters,
  // not 67.
  if (core::NormalisePath(path, full) != 0 || full.size() >= core::FieldLength(field)) return;
  core::PutFieldText(record, field, full);
}

}  // namespace

std::string GetWorkstationId() {
  return core::hooks::GetVideoMode() == kVideoModeMonochrome ? kMonoWorkstationId
                                                             : kColorWorkstationId;
}

void InitWorkstationRecord(std::span<std::uint8_t> record, const char* id) {
  const std::size_t size = core::RecordLength(core::kWorkstation);
  if (record.size() < size)
    core::FatalError(core::kFatalWithText,
                     "Workstation record buffer of " + std::to_string(record.size()) + " bytes");
  std::memset(record.data(), 0, size);
  const Attributes* attributes = nullptr;
  const char* name = nullptr;
  // A null id matches neither name and leaves the id and attributes zero, as an unknown id does.
  if (id != nullptr && core::CollateCompare(id, kMonoWorkstationId) == 0) {
    attributes = &kMonoAttributes;
    name = kMonoWorkstationId;
  } else if (id != nullptr && core::CollateCompare(id, kColorWorkstationId) == 0) {
    attributes = &kColorAttributes;
    name = kColorWorkstationId;
  }
  if (attributes != nullptr) {
    core::PutFieldText(record, kIdField, name);
    for (std::size_t i = 0; i < attributes->size(); ++i)
      core::PutFieldNumber(record, kFirstAttributeField + static_cast<int>(i), (*attributes)[i]);
  }
  // Both path fields are still empty from the memset, which is why they become the current
  // directory.
  NormalisePathField(record, kWorkPathField);
  NormalisePathField(record, kHomePathField);
}

int ApiSetWorkstation(std::string_view id) {
  std::vector<std::uint8_t> record(core::RecordLength(core::kWorkstation), 0);
  return Bracketed([&] {
    // A longer id cut to the field would name another workstation.
    if (id.size() >= core::FieldLength(kIdField)) return FailWithString(768, kApiBadParameter);
    core::PutFieldText(record, kIdField, id);
    // The record is both search key and result: it goes in holding only the id. When the find
    // fails, its code is returned and the context keeps its former workstation.
    const int found = ApiFindRecord(core::kWorkstation, 1, record);
    if (found != 0) return found;
    return Guarded([&] {
      core::SetContextItem(core::kCtxWorkstation, record);
      return 0;
    });
  });
}

}  // namespace ql::dos
