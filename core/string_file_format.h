// The string file (quilsys.ctx, the program files mendql.ctx, qlpeek.ctx). Numbers are
// little-endian.
//
//   offset 0        4001 x u32   offset table: entry n is the file offset of string n, 0 when
//                                string n does not exist. In a program file entry 0 holds
//                                the highest id it contains (at most 4000); in the main file
//                                entry 0 is 0.
//   entry n         u16          L, the length of string n in bytes counting its terminating
//                                zero, 1 to 65530
//   entry n + 2     L bytes      the text and its terminating zero
//
// The main file holds ids 1 to 4000; a program file holds the ids above 4000 of its program,
// stored under id - 4000. Texts are single-byte Windows-1252.
//
// The reader is string_files.cpp; the writer below serves the build (tools/mkctx) and tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ql::core {

inline constexpr int kStringTableEntries = 4001;
inline constexpr int kHighestStringId = 4000;
inline constexpr std::uint32_t kStringTableBytes = kStringTableEntries * 4;  // 16004
inline constexpr std::uint16_t kLongestStringLength = 65530;

// The bytes of a string file holding `texts` (id -> text without its zero; ids 1..4000,
// texts of at most 65529 bytes; others are left out). With `programFile`, entry 0 is the
// highest id.
std::vector<std::uint8_t> BuildStringFile(const std::map<int, std::string>& texts,
                                          bool programFile);

}  // namespace ql::core
