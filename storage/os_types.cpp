/*
 * Holds the fixed table of operating-system types and finds a row by its number or by its display
 * name, fetched at run time, so that a profile's environment text resolves to a type, with DOS as
 * the fallback.
 */
#include "storage/os_types.h"

#include <array>
#include <string>

#include "core/collation.h"
#include "storage/storage_services.h"
#include "storage/text_case.h"

namespace ql::storage {
namespace {

// Each row's index must equal its position: OsType selects by position, while LookupOsType returns
// the field.
constexpr std::array<OsTypeEntry, kOsTypeCount> kOsTypes{{
    {3654, 12, false, '\\', 0, 124},
    {3655, 68, true, '/', 1, 254},
    {3657, 68, true, '\\', 2, 254},
    {3709, 32, true, ':', 3, 254},
    {3710, 31, false, ':', 4, 254},
    {3711, 68, true, '/', 5, 254},
    {3656, 68, true, '\0', 6, 0},
    {3712, 68, true, '\\', 7, 254},
}};

bool IsBlankText(std::string_view text) {
  for (char c : text)
    if (c != ' ') return false;
  return true;
}

}  // namespace

const OsTypeEntry* OsType(int index) {
  if (index < 0 || index >= kOsTypeCount) return nullptr;
  return &kOsTypes[static_cast<std::size_t>(index)];
}

int LookupOsType(std::string_view name) {
  for (const OsTypeEntry& entry : kOsTypes) {
    const std::string typeName = Services().GetString(entry.nameId);
    // An empty display name is skipped, or it would match an empty name.
    if (!typeName.empty() && core::CollateCompareNoCase(typeName.c_str(), std::string(name).c_str()) == 0)
      return entry.index;
  }
  return -1;
}

int OsTypeOfEnvironment(std::string_view environment) {
  if (IsBlankText(environment)) return kDosOsType;
  const int type = LookupOsType(environment);
  return type < 0 ? kDosOsType : type;
}

}  // namespace ql::storage
