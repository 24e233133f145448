// The string files: captions, messages and localised words are numbers (string ids), their
// texts kept in the main file quilsys.ctx (ids 1..4000) and the program's own file (ids above
// 4000, stored under id - 4000). Format: string_file_format.h.
//
// Ownership: GetString and GetStringCopy hand out one string at a time; each get is followed
// by one ReleaseString before the next get. Short strings (at most 80 bytes with the zero)
// share one static buffer, so copy a text you want to keep (StringText does).
//
// Every failure of the files is fatal -22 after the files are closed. A missing text is not
// a failure: it reads as the empty string.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ql::core {

// Opens the main file and checks the program file (empty path: none); `preload` ids (up to
// a 0) are read at once and served from memory. A second call while the main file is open
// does nothing. Answers 0 (failures are fatal). When the main file is quilsys.ctx, strings
// 3630 and 3631 (the yes and no words, localised_words.h) must not be empty.
int OpenStringFiles(std::string_view mainPath, std::string_view programPath = {},
                    std::span<const std::uint16_t> preload = {});
void CloseStringFiles();
bool StringFilesOpen();

// The text of a string id, valid until ReleaseString; "" for an id without text.
const char* GetString(int id);
// The same as a near copy, valid until ReleaseString.
const char* GetStringCopy(int id);
void ReleaseString();

// Get, copy and release in one.
std::string StringText(int id);

// Seeks to string `id` of an open file and reads up to its first 32 bytes (length and the
// start of the text) into `first`: 0; -1 seek, read or offset-table failure; -2 no such
// string (id 0 or offset 0); -3 length 0 or above 65530.
int LocateString(int handle, int id, std::uint16_t* length, bool programFile,
                 std::span<std::uint8_t, 32> first);

}  // namespace ql::core
