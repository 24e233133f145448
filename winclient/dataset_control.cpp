/*
 * Reads single fields of the control record in the current request state as text, as an
 * upper-cased first letter or as a number, and recognises the two security modes by comparing a
 * field's first letter with that of a string.
 */
#include "winclient/dataset_control.h"

#include <cstdint>
#include <span>

#include "core/char_case.h"
#include "core/record_fields.h"
#include "core/request_state.h"
#include "core/string_files.h"

namespace ql::winclient {
namespace {

constexpr int kSecurityModeField = 169;
constexpr int kListModeId = 3652;
constexpr int kGroupModeId = 3874;

std::span<const std::uint8_t> Control() {
  const auto& record = core::CurrentRequestState().controlRecord;
  return std::span<const std::uint8_t>(record.data(), record.size());
}

}  // namespace

std::string ControlText(int field) { return core::GetFieldText(Control(), field); }

char ControlLetter(int field) {
  const std::string text = ControlText(field);
  return text.empty() ? '\0' : core::UpperChar(text[0]);
}

std::uint32_t ControlNumber(int field) { return core::GetFieldNumber(Control(), field); }

char FirstLetterOf(int stringId) {
  const std::string text = core::StringText(stringId);
  return text.empty() ? '\0' : core::UpperChar(text[0]);
}

bool SecurityListMode() {
  // An empty field and a missing string both give 0, so without the test for 0 an unset field
  // would match a missing string and count as a mode.
  const char mode = ControlLetter(kSecurityModeField);
  return mode != '\0' && mode == FirstLetterOf(kListModeId);
}

bool SecurityGroupMode() {
  const char mode = ControlLetter(kSecurityModeField);
  return mode != '\0' && mode == FirstLetterOf(kGroupModeId);
}

}  // namespace ql::winclient
