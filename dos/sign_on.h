// Signing the user on when a session's library is initialised (internal): the connection, the
// dataset's id, date picture and custom-field types, the user's record and security groups.
#pragma once

#include <string_view>

namespace ql::dos {

// 0; -13 (the dataset cannot be opened, text 777) or -3 (the user is not in USERS, text
// 768). On failure the connection is closed again.
int SignOnUser(std::string_view dataPath, std::string_view userId);

// Context items 32 (count) and 33 (entries of 9 bytes: 8 characters of the group name and
// the membership's letter) from the user's SECUSER records, at most 255 in key order.
void LoadUserGroups(std::string_view userId);

}  // namespace ql::dos
