// QLOAM, the built-in file-access module. Its command text (an OamCommand):
//   [blanks] [!!connect text!!] code argument... [switches]
// at most 10 blank-separated words; the switches (/cormap /dosmap /dql /e=dir /t=dir
// /tuvex n a b c [/groups], compared without case over their length) may stand anywhere after
// the code. The text lives in an area of at least 160 bytes that receives the answer:
//   bytes 0-79   the answer (or the failure text "ERROR<n>"/"UNKNOWN<n>"), zero-padded;
//                for code 7 the 30-byte FileInfoRecord followed by 50 meaningless bytes
//   bytes 80-159 the connect text as the operations left it
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "storage/oam_types.h"

namespace ql::storage {

inline constexpr std::size_t kOamAreaSize = 160;
inline constexpr std::size_t kOamAnswerSize = 80;
inline constexpr int kOamMaxWords = 10;
inline constexpr int kOamAskedBit = 0x80;

// 0 success; 1 failure with its text; 2 a location connect failed; -1 the connect text is not
// closed; plus 0x80 when the user was asked for credentials. The area must hold 160 bytes
// and a zero-terminated command (a shorter area answers -1 and is left alone).
int RunQloamCommand(std::span<char> area);

// 0, or 1 with ERROR718 (UNKNOWN718 for codes 7 and 8) when fewer than `minimum` words were
// given (switches do not count); on success the switches are parsed into the context.
int CheckOamArguments(int minimum, const std::vector<std::string>& words, OamContext& context);

// 1 when the directory part of the path (before its last backslash) fails HasBadNameChars.
int CheckPathDirectory(const std::string& path);

// Runs the operating-system security companion "tuvex.exe" of the program's directory on
// the operation's path, when /tuvex asked for it.
void RunSecurityCompanion(const OamContext& context, const std::string& path);

}  // namespace ql::storage
