// Connections and servers: which servers the workstation is attached to, the default and the
// primary connection, who is logged in on a connection, the station's connection number, a
// server's version and its date and time. Server versions are major x 1000 + minor x 10
// (3.11 is 3110).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ql::corvanet {

// Absent outputs (null) are read into a scratch area. The object type is as the server sent
// it (high byte first in memory).
int CVGetConnectionInformation(int connection, std::uint32_t connectionNumber, std::string* objectName,
                               std::uint16_t* objectType, std::uint8_t* objectId, std::uint8_t* loginTime);
// Stores the ids of the connections in use; `count` says how many were stored.
int CVListConnections(std::span<int> list, int* count);
int CVGetConnectionNumber(int connection);
int CVGetDefaultConnectionID();
int CVGetPrimaryConnectionID();
int CVSetPrimaryConnectionID(int connection);
// The value of a requester connection's item (items 3 and 4 a byte, 8 the version, the rest a
// word). Items 8001h (12 bytes) and 8002h (the server name, 48 bytes) copy into `buffer` and
// answer 0.
int CVGetConnectionValue(int connection, int item, std::uint8_t* buffer = nullptr);
// Year (below 80 means 2000 and later), month, day, hour, minute, second, day of the week.
int CVGetFileServerDateAndTime(int connection, std::uint8_t* dateTime);
// The 128-byte server information with its four words in this machine's order; cleared on
// failure.
int CVGetServerVersionInfo(int connection, std::uint8_t* info);

struct CVServerInfoFields {
  std::string name;
  int major = 0, minor = 0, revision = 0;
  std::uint16_t words[4] = {};  // the u16 values at bytes 50, 52, 54 and 59
  std::uint8_t levels[2] = {};  // bytes 57 and 58
};
int CVGetServerInfoFields(int connection, CVServerInfoFields& fields);

}  // namespace ql::corvanet
