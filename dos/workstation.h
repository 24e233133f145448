// The default workstation of the DOS utilities: "(MONO)" on a monochrome screen (video mode
// 7, the GetVideoMode hook), "(COLOR)" on any other, each with its built-in colour attributes.
// A session whose workstation has no WORKSTATION record runs with these defaults.
//
// WorkstationRecord (264 bytes, table 10): the id at offset 0; fields 129..140, twelve u32
// character-cell attributes at offsets 9, 13, ..., 53 (background in the high nibble and
// foreground in the low nibble of the low byte); field 141 a 67-byte path at offset 57 and
// field 143 one at offset 128.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ql::dos {

inline constexpr const char* kMonoWorkstationId = "(MONO)";
inline constexpr const char* kColorWorkstationId = "(COLOR)";
inline constexpr int kVideoModeMonochrome = 7;

// This screen's default id.
std::string GetWorkstationId();

// Clears the record (a shorter buffer is fatal -22). For "(MONO)" or "(COLOR)" (collating
// compare) it gets that id and its attributes; for any id the two paths are the current
// directory as a full path.
void InitWorkstationRecord(std::span<std::uint8_t> record, const char* id);

}  // namespace ql::dos
