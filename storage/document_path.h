// Building a document's path: its directory from a location template (call type 4, with the
// location segments of its records) and its file name from a file-name template, checked as
// the workstation's path map would show them, and returned as expanded so that the stored
// path is the same for every workstation.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace ql::storage {

// template: the location or file-name template; size: the caller's buffer, terminator
// included; profile: the document's ProfileRecord; directory: true for a location.
// 0, or -1 with the message in LastErrorText (550 for a file name whose template grew too
// long, 667 when the built path fails the name check) and an empty text.
int BuildDocumentPath(std::string_view templateText, std::string& out, std::size_t size,
                      std::span<const std::uint8_t> profile, bool directory);

}  // namespace ql::storage
