// Testing and making a document's directory, on this machine or, for a remote location,
// through the location's application (document events 8 and 9).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ql::storage {

// 0 the directory exists (a drive root or an empty path count as present without a look at
// the disk), -1 missing, 1 a bad DOS name or not a directory, or the answer of event 8 when
// remote. With a document number the separator is that of the document's operating-system
// type, else '\'. The text gets its trailing separator back when it is 1 to 66 long.
int TestDocumentDirectory(std::string& directory, bool remote, std::uint32_t document,
                          std::uint16_t version);

// Makes sure the directory exists, creating a missing one when the user holds right 88 and
// the mode letter allows it (string 3669's first letter: without asking; string 3671's:
// after asking, for commands 7, 141 and 143). 0 or -1 (message 667 when the test failed
// locally).
int EnsureDocumentDirectory(std::string& directory, char modeLetter, int command, bool remote,
                            std::uint32_t document, std::uint16_t version,
                            std::span<const std::uint8_t> profile);

// Creates the directory (a trailing backslash ignored), and when that fails every missing
// level from the top. 0 or -1.
int MakeLocalDirectory(std::string_view directory);

}  // namespace ql::storage
