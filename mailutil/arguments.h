// The expanded argument vector of a utility: the command-line words with every response
// file (a word "^NAME") replaced by the words it holds. At most 98 entries (the program path
// and 97 arguments); the words of response files share a pool of 1024 bytes, each word with
// its terminator, and a word holds at most 143 characters. A "^" word inside a response file
// is an ordinary argument: response files do not nest.
//
// Failures end the run with exit code 2 after a line on standard error:
// "ERROR:  Command line too complex.  Too many arguments.\n" (a 99th entry),
// "ERROR: Command line too complex!  Arguments too large.\n" (the pool is full, or a word is
// longer than 143 characters), or "Cannot open the response file: NAME\n".
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ql::mailutil {

inline constexpr std::size_t kMaxArgumentEntries = 98;
inline constexpr std::size_t kResponsePoolSize = 1024;
inline constexpr std::size_t kMaxResponseWord = 143;

// The expanded vector of the command line (entry 0, the program path, included).
std::vector<std::string> ExpandArguments(std::span<const std::string> commandLine);

// Appends the words of one response file; `poolRoom` is the room left in the pool.
void ReadResponseFile(std::string_view fileName, std::vector<std::string>& expanded,
                      std::size_t& poolRoom);

}  // namespace ql::mailutil
