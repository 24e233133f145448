// The file operations of the QLOAM codes, on the DOS namespace (paths are ANSI text and go
// to DOS in its code page). While the command carries /dql, a path on a file-server agent's
// server goes to the agent instead (agent_client.h); MoveDocumentFile makes its directories
// without the agent.
//
// FileInfoRecord (30 bytes, low byte first), the answer of code 7:
//   0 u16 device (drive number, A: = 0)   2 u16 file serial (0)
//   4 u16 mode: 0x4000 directory, 0x8000 regular file, 0x0100 readable, 0x0080 writable,
//             0x0040 executable (directories and .exe/.com/.bat files)
//   6 u16 link count (1)   8 u16 owner (0)   10 u16 group (0)   12 u16 device again
//  14 u32 size   18 u32 last access   22 u32 last change   26 u32 creation
// (times in seconds since 1970; a DOS file has all three equal to its last change).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/oam_types.h"

namespace ql::storage {

inline constexpr std::size_t kFileInfoRecordSize = 30;
using FileInfoRecord = std::array<std::uint8_t, kFileInfoRecordSize>;

// Answers of CopyDocumentFile besides 0 and the failures.
inline constexpr int kCopySameFile = 16;

// 0, or 1 with ERROR701. serverTime (when given) receives GetServerTime of the path.
int GetDocumentFileInfo(std::string_view path, FileInfoRecord& info,
                        std::int64_t* serverTime = nullptr);
// 0, or 1 with ERROR505 (missing) or ERROR700 (not a directory).
int TestDirectoryExists(std::string_view directory);
// 0 copied or nothing needed; 16 the same file; 1 or -1 failure with text; 2 a connect
// failure. The destination is written under a temporary name beside it and renamed into
// place only when it is whole; a failure leaves an existing destination as it was.
int CopyDocumentFile(std::string_view source, std::string_view destination, int direction,
                     OamContext& context);
// 0 (also for a file that is not there), or 1 with ERROR511.
int DeleteDocumentFile(std::string_view path);
// The longest directory path DOS names, drive and backslashes included.
inline constexpr std::size_t kMaxDosDirectoryPath = 66;
// 0, or 1 with ERROR628 (invalid path, also a full path longer than kMaxDosDirectoryPath,
// refused before anything is made) or ERROR702.
int MakeDirectoryTree(std::string_view directory);
// 0 with the source's size as decimal text, or 1 with ERROR511, or the copy's failure. The
// source is deleted only after a copy that answered 0.
int MoveDocumentFile(std::string_view source, std::string_view directory,
                     std::string_view subdirectory, std::string_view fileName, int direction,
                     std::string& sizeText, OamContext& context);
// 1 when both names reach one file (the same device and inode), else 0.
int IsFileInUse(std::string_view source, std::string_view destination);
// The time (seconds since 1970) of the server that holds the path, else the local time.
std::int64_t GetServerTime(std::string_view path);

// The companion files' extensions of a main file's extension (".wk1" -> .all .fmt .fm3).
std::vector<std::string> CompanionExtensions(std::string_view path);
// The path with its extension (from the last '.' of its last component) replaced.
std::string WithExtension(std::string_view path, std::string_view extension);

}  // namespace ql::storage
