// Host-name resolution of the TCP/IP transport, in this order: a dotted address; the IEN 116
// name servers of the kernel's table (UDP port 42, 2000 ms each); its domain name servers (UDP
// port 53, 10000 ms each; DOMAIN appended to a name without a dot); the HOSTS table. Only an
// answer from the asked server's address and port that answers the question asked is taken
// (name_queries.h); a server that does not answer in time is skipped.
#pragma once

#include <optional>
#include <string>

#include "dos/sockets.h"

namespace ql::dos {

inline constexpr std::uint16_t kIen116Port = 42;
inline constexpr std::uint16_t kDnsPort = 53;
inline constexpr long kIen116WaitMs = 2000;
inline constexpr long kDnsWaitMs = 10000;

// The address, kNoIpAddress when no source knows the name, 0 when no datagram socket could be
// opened. For a dotted address `name` becomes the HOSTS table's name of it (nullopt when the
// table has none).
IpAddress ResolveHost(std::optional<std::string>& name);

}  // namespace ql::dos
