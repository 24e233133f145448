// The HOSTS table of the TCP/IP lookup: a text file in the current directory or else in a
// directory of PATH, and the dotted form of IPv4 addresses.
//
// Format: one host a line: an address in dotted form, blanks or tabs, the host name, then
// optionally aliases separated by blanks or tabs. A line beginning with "#" is skipped and "#"
// ends the useful part of any line; a line with no blank or tab after its address is skipped.
// Lines are read with at most 511 characters (a longer one goes on as the next line). Names
// compare exactly (case matters). An entry keeps at most 34 aliases.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/sockets.h"

namespace ql::dos {

inline constexpr std::size_t kMaxHostAliases = 34;

// One record, overwritten by each read of the table.
struct HostEntry {
  std::string name;
  std::vector<std::string> aliases;
  int addressType = 2;
  int addressLength = 4;
  std::vector<IpAddress> addresses;  // one; kNoIpAddress when the line's address was not valid
};

// Up to four decimal numbers 0 to 255 separated by dots: a.b.c.d; a.b.c means a.0.b.c and a.b
// means a.0.0.b; one number, anything else in the text, or a number out of range is not an
// address (kNoIpAddress, which is also what 255.255.255.255 gives).
IpAddress ParseIpAddress(std::string_view text);

// Finds the file on the first call ("HOSTS", then each PATH directory, separated by ";", with
// "\HOSTS"; the one found, or the last tried, is kept) and rewinds it on every call. With
// `keep`, later lookups leave it open. False when it cannot be opened.
bool OpenHostsFile(bool keep);
// The next entry, or null at the end (or when the file cannot be opened).
const HostEntry* ReadHostsEntry();
// The entry whose name or alias is `name`, or null.
const HostEntry* FindHostByName(std::string_view name);
// The name of the first entry with `address`, or nullopt.
std::optional<std::string> FindHostByAddress(IpAddress address);

// Tests: forgets the path found and closes the file.
void ForgetHostsFile();

}  // namespace ql::dos
