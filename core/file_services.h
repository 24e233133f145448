// The file services of the executing side (opcodes 22, 27, 28, 35, 36): plain files of the
// dataset directory, named relative to it. A name is at most 24 characters; the path (the
// data directory, which ends in a backslash, and the name) at most 79. Longer names and
// paths, and names that would leave the dataset directory (a drive, a leading backslash, a
// ".." component), are refused with -1 rather than cut or followed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ql::core {

inline constexpr std::size_t kMaxServedName = 24;
inline constexpr std::size_t kMaxServedPath = 79;

// The dataset path of a name, or nullopt when the name or the path is not acceptable.
std::optional<std::string> ServedPath(std::string_view dataDirectory, std::string_view name);

// Opens read-only; -1 when that fails; else clears `buffer`, reads up to its size, answers the
// count.
long ServeReadFile(std::string_view dataDirectory, std::string_view name,
                   std::span<std::uint8_t> buffer);
// Reads up to buffer.size() bytes from `offset`; the count or -1.
long ServeReadFileAt(std::string_view dataDirectory, std::string_view name,
                     std::span<std::uint8_t> buffer, std::uint32_t offset);
// Mode 1 creates or truncates, any other mode appends (creating when missing). Missing
// directories on the way are made once. Answers data.size(), or -1 when the open or the write
// failed (a short write is a failure).
long ServeWriteFile(std::string_view dataDirectory, std::string_view name,
                    std::span<const std::uint8_t> data, int mode);
// 0 also when the file does not exist; else the DOS error number (-1 for a refused name).
int ServeDeleteFile(std::string_view dataDirectory, std::string_view name);
// 0 or the DOS error number (-1 for a refused name).
int ServeRenameFile(std::string_view dataDirectory, std::string_view oldName,
                    std::string_view newName);

// 0 when `path` exists as a directory or has been made (every missing level), 1 on failure.
int MakeDirectories(std::string_view path);

}  // namespace ql::core
