// Walking a security list: the blank-, tab- or comma-separated entries of a profile's
// security field (security words, security group ids and user ids, a user id optionally
// followed by "-" and one letter that grants read access only).
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace ql::core {

// Answers whether a record with this key-1 name exists in the table (SECURITY or USERS);
// the client layer supplies it from its find call.
using ListEntryFinder = std::function<bool(int table, std::string_view name)>;

// Kinds of a list entry.
inline constexpr int kListEntryGroup = 0;
inline constexpr int kListEntryUser = 1;
inline constexpr int kListEntryUnknown = -1;

// The start of the next entry at or after text (a leading "-" and the letter after it, the
// suffix of the entry before, are skipped first), or null at the end of the list. *length
// receives the entry's length without a "-x" suffix. When kind is asked, the entry's name
// (at most 9 characters) is looked up as a security group, then as a user; without a finder
// the kind is unknown.
const char* ParseListToken(const char* text, int* kind, std::size_t* length,
                           const ListEntryFinder& find = {});

}  // namespace ql::core
