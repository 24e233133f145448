// Text at the host's edge: the command line, the terminal and the files the tools print are
// UTF-8; inside, text is single-byte, Windows-1252 in the Windows flavour and the DOS code
// page (QL_CODEPAGE) in the DOS flavour.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ql::tools {

// UTF-8 to Windows-1252; nullopt with the reason (naming the character or the bad byte) for
// a text that is not UTF-8 or holds a character the code page has no place for.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8, std::string* why);
// UTF-8 to the text of the flavour in force (Windows-1252, or the DOS code page).
std::optional<std::string> Utf8ToProgramText(std::string_view utf8, std::string* why);

// Windows-1252 to UTF-8; a byte without a character becomes U+FFFD.
std::string AnsiToUtf8(std::string_view ansi);
// The same for a dump: bytes below 32, 127 and the bytes without a character are written
// as \xNN, so one record is always one line.
std::string AnsiToUtf8Escaped(std::string_view ansi);

}  // namespace ql::tools
