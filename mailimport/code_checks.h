// The checks of the codes that reach a new profile from outside: the command line's /type,
// /app and /sec, the creator, and the code fields that mail directives set. A code names the
// record whose key is the code upper-cased; a code longer than a key's 8 characters names no
// record (cutting it could name another one). Every check reports on the log stream given
// (none: silent) and answers 0 or 200.
#pragma once

#include <string_view>

namespace ql::mailutil {
class Stream;
}

namespace ql::mailimport {

using mailutil::Stream;

inline constexpr std::size_t kCodeLength = 8;

// "User code (%s) is not valid.", "Application code (%s) is not valid.", "Document Type (%s)
// is not valid.", "Security code (%s) is not valid."
int IsValidUser(std::string_view code, Stream* log);
int IsValidApplication(std::string_view code, Stream* log);
int IsValidDocType(std::string_view code, Stream* log);
int IsSecurityGroup(std::string_view code, Stream* log);

// A profile's security list. Where the dataset lets users be listed (the CONTROL record's
// security letter is that of string 3652), the list is split at blanks into at most 35
// entries; an entry "CODE-V" (V the first letter of string 3698) grants read access only and
// must be a user, any other entry a user or a security group; the first that is neither is
// reported with "Code (%s) in security field is not a valid user code%s.". Otherwise the list
// is one security group. Either way the security words (strings 3647 to 3649, PUBLIC,
// SEMIPRIV and PRIVATE) count as valid entries. An empty list, or one longer than the 65
// characters a profile holds: "Security code (%s) is not valid.".
int ValidateSecurityList(std::string_view list, Stream* log);

}  // namespace ql::mailimport
