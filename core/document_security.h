// The current user's access to a document: the rule of the profile's security list (field
// 4, display form), read against the session's user (context item 1), the exemption from
// document security (item 2, the yes letter), the user's groups (items 32 and 33: a count and
// 9-byte entries, an 8-character group id and the membership's access letter) and the
// dataset's security mode (CONTROL field 169: the first letter of string 3873 means no
// document security, that of string 3652 list mode).
//
// A list holds a security word (strings 3647 public, 3648 semi-private, 3649 private) and,
// in list mode, user ids (a "-" and the view letter of string 3698 after one grants viewing
// only) and group ids. Author (field 3) and creator (field 27) of a private or semi-private
// document have full access.
#pragma once

#include <cstdint>
#include <span>

namespace ql::core {

inline constexpr int kNoAccess = 0;
inline constexpr int kFullAccess = 1;
inline constexpr int kViewOnly = 2;

// 1 full access, 2 view only, 0 none. Without a session context every document is open.
int CheckDocumentSecurity(std::span<const std::uint8_t> profile);

}  // namespace ql::core
