// The connection string, parsed from the right; fields are separated by colons:
//   ID                        local transport, dataset directory "data\" under the current one
//   DIR:ID                    local transport in DIR (only the last colon splits, so a drive
//                             colon inside DIR stays part of it), when ID is no transport name
//   ID:TRANSPORT              the named transport, no server and no path
//   SERVER:ID:TRANSPORT       the named transport with a server
//   SERVER:PATH:ID:TRANSPORT  server and path (with FIL joined again by a colon: "C:\DATA")
// Transport names and the database id are upper-cased. Transport names, in the order of their
// table: "FIL", "CVB", "DEC", "IN", "NP".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ql::core {

inline constexpr std::size_t kMaxConnectString = 67;  // session item of 68 bytes
inline constexpr std::size_t kMaxDatabaseId = 10;     // sent as 11 bytes with the zero

struct ConnectionTarget {
  // Position in the transport-name table (0 FIL .. 4 NP), or -1 when the string named none
  // (the local transport is then taken at once).
  int transportSlot = -1;
  std::string server;
  std::string path;
  std::string databaseId;  // may be empty: the caller refuses that (567)
};

// The connection type of a transport-name slot: 1, 2, 4, 3, 7 for FIL, CVB, DEC, IN, NP.
int TransportTypeOfSlot(int slot);
// The slot of an (upper-cased) transport name, -1 for none.
int TransportSlotOfName(std::string_view name);

// nullopt when the string is longer than its item or its database id longer than 10.
std::optional<ConnectionTarget> ParseConnectionString(std::string_view text);

}  // namespace ql::core
