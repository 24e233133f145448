// Export files, temporary names and the short wait for a key.
//
// Temporary file name: "%s%s.%d" of the workstation's temporary directory (WorkstationRecord
// field 143 of context item 44, normalised, its trailing backslash kept), the current time in
// base 36 (0-9, a-z) and the dataset's next file sequence number (0..999). The file is
// created here, empty and exclusively (never through a link), so the name cannot be taken
// over between naming and use; when the name exists the next sequence number is tried. When
// the directory may be written by other users, the file goes into a private sub-directory
// "ql<uid>" of it (mode 0700, ours, not a link).
//
// Export file stamp: DOS date word 0x1421 (1 January 1990), time word 0.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ql::storage {

inline constexpr std::uint16_t kExportStampDate = 0x1421;
inline constexpr std::uint16_t kExportStampTime = 0;

// The name of a new, empty temporary file; empty when none could be made.
std::string MakeTempFileName();

// The time in base 36, as in the names.
std::string Base36(std::uint64_t value);

// Sets an open DOS file's date and time to the export stamp. false on failure.
bool SetExportFileStamp(int dosHandle);

// 0 when the application wants no export file; 742 when the file could not be created;
// else the answer of the file-information event when the file exists (0), -1 when the
// export file was written and moved, or -2 (message shown) when the information event failed
// silently, the expansion failed or the move failed; those two delete the temporary file.
int WriteProfileExportFile(std::span<const std::uint8_t> profile, std::uint16_t version,
                           std::span<const std::uint8_t> application);

// The key of input that arrived within `seconds` (read through the menu-key hook), else 0.
// Runs on the injectable clock: under a frozen clock each poll advances it.
int WaitForKeyOrTimeout(int seconds);

}  // namespace ql::storage
