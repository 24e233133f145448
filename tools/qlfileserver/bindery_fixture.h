// The bindery of the test file server, read from a fixture file of lines:
//
//   server NAME [MAJOR.MINOR]            this server (default version 3.12)
//   volume NAME HOSTDIR                  a volume and the host folder that holds it
//   object NAME TYPE ID [PASSWORD] [refuse-first=HH]
//                                        TYPE decimal or 0x..; ID 8 hex digits (the 4 bytes
//                                        as sent); refuse-first answers the first login of
//                                        each connection with completion HH
//   property OBJECT TYPE NAME FLAGS SECURITY [HEX | @OFFSET=HEX]...
//                                        segment 1 of a property (the rest zero)
//
// `#` starts a comment line. The server's own object (type 4) gets NET_ADDRESS from the
// server's address. Passwords are kept only as their hashes once the fixture is read.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ql::tools {

struct BinderyProperty {
  std::string name;
  std::uint8_t flags = 0;
  std::uint8_t security = 0;
  std::vector<std::array<std::uint8_t, 128>> segments;  // segment n is segments[n - 1]
};

struct BinderyObject {
  std::string name;
  std::uint16_t type = 0;
  std::array<std::uint8_t, 4> id{};
  bool hasPassword = false;
  std::array<std::uint8_t, 16> passwordHash{};
  std::uint8_t refuseFirst = 0;
  std::vector<BinderyProperty> properties;

  BinderyProperty* Find(const std::string& property);
};

struct Bindery {
  std::string serverName = "SERVER";
  int major = 3, minor = 12;
  std::map<std::string, std::string> volumes;  // upper-case name -> host folder
  std::vector<BinderyObject> objects;

  BinderyObject* Find(const std::string& name, std::uint16_t type);
};

// Nullopt with a message for a line that does not read.
std::optional<Bindery> ReadBindery(const std::string& path, std::string& error);

}  // namespace ql::tools
