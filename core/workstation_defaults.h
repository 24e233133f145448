// The default workstation of the Windows build, "(MSWIN)": the WORKSTATION record a session
// works with when its workstation has no record of its own in the dataset.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ql::core {

inline constexpr const char* kWindowsWorkstationId = "(MSWIN)";

// The build's default id ("(MSWIN)").
std::string GetWorkstationId();

// Clears the record (WORKSTATION, 264 bytes; a shorter buffer is fatal -22). When `id` is
// "(MSWIN)" (collating compare) it gets that id in field 128 and the current directory as a
// full path in fields 141 and 143; any other id leaves it all zero.
void InitWorkstationRecord(std::span<std::uint8_t> record, const char* id);

}  // namespace ql::core
