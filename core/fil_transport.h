// The local transport "FIL": the executing side runs in the same process, on the same
// session state. Opening it proves that the directory holds a dataset (profiles.dat can be
// opened and locked) and makes it the dataset directory.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ql::core {

inline constexpr std::size_t kMaxDataDirectory = 67;  // session item of 68 bytes

int IsFilTransportAvailable();
// 0, or -1 with the message (663, 522, 771) in LastErrorText. A directory whose full path
// does not fit the dataset-directory item is refused (663) rather than cut.
int OpenFilTransport(std::string_view server, std::string_view path);
// Runs the dispatcher on the block as the executing side. The executing-side flag is saved
// and put back afterwards, so a client call made while a request executes keeps it for the
// outer request.
void SendFilRequest(std::span<std::uint8_t> block);
// Closes every table's files and the full-text files.
void CloseFilTransport();

}  // namespace ql::core
