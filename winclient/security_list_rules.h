// The rule by which a typed security list is put in order: the public word alone wins over
// everything; otherwise the private word comes first (unless the semi-private word is there
// too), then the codes that carry "-" and a read or view letter, then the plain codes, each
// once, and the semi-private word last. Entries are separated by one blank.
#pragma once

#include <optional>
#include <string>

namespace ql::winclient {

// The list rebuilt, or none with the message (string 553, ": " and the entry whose suffix is
// neither the view letter of string 3698 nor the read letter of 3697; string 618 when the
// list does not fit in `limit` characters).
std::optional<std::string> RebuildSecurityList(const std::string& typed, std::size_t limit, std::string* message);

}  // namespace ql::winclient
