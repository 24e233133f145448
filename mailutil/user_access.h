// The utilities' own access check of a document: what the profile's security list grants a
// user, read with the dataset's security mode (the CONTROL record's security letter), the
// user's exemption (USERS) and the user's group memberships (SECUSER).
//
// A security list is blank-separated entries, in display form: the public, semi-private and
// private words (strings 3647 to 3649), group codes and, when the dataset lists users (the
// security letter of string 3652), user codes, a user code with "-" and the first letter of
// string 3620 granting read access only. The first entry that decides gives the answer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ql::mailutil {

inline constexpr int kNoAccess = 0;
inline constexpr int kReadAccess = 1;
inline constexpr int kFullAccess = 2;

// Why an answer was given.
enum class AccessReason : int {
  kNone = 0,
  kExempt = 1,        // the user is exempt from document security
  kUserEntry = 2,     // an entry names the user
  kGroupEntry = 3,    // an entry names one of the user's groups
  kOwner = 4,         // author or creator of a private or semi-private document
  kPublic = 5,
  kSemiPrivate = 6,   // semi-private and not the owner: read access
  kPrivate = 7,       // private and not the owner: no access
  kSecurityOff = 8,   // the dataset has no document security
};

// CheckUserAccess: kNoAccess, kReadAccess or kFullAccess for the user code (8 characters at
// most) on the profile (display form). `control` empty: the cached CONTROL record.
int CheckUserAccess(std::string_view userCode, std::span<const std::uint8_t> profile,
                    AccessReason* reason = nullptr, std::span<const std::uint8_t> control = {});

}  // namespace ql::mailutil
