// The DECnet-DOS library of the emulated workstation: logical links to objects on nodes,
// carried as TCP connections. A node name stands for a host address and an object name for a
// TCP port of it, through the node table of the network configuration; a link is one TCP
// connection, so the bytes written arrive in order and a read takes what has come (at most the
// count asked for).
//
// [decnet] settings: layers = the loaded layers, blank-separated (the session layer is SES);
// node = NAME ADDRESS (any number; an IPv4 address); object = NAME PORT (any number; the object
// on every node); read-timeout-ms (default 30000) a read waits for data; connect-timeout-ms
// (default 10000).
//
// Error numbers (DecnetErrorNumber after a failure): 9 not a link, 22 a node spec or object
// the table does not know, 24 no link free, 54 reset by the peer or ended, 60 timed out,
// 61 refused (nobody serves the object).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/net/netconf.h"

namespace ql::net {

// `nodeSpec` is the node name followed by "/" and optional access fields ("vaxa//"), or by
// "::". A link number (1 or more), or -1.
int DecnetConnect(std::string_view nodeSpec, std::string_view object, int kind);
// The count received (1 or more), or less than 1 on failure.
int DecnetRead(int link, std::span<std::uint8_t> buffer);
// The count written, or -1.
int DecnetWrite(int link, std::span<const std::uint8_t> data);
int DecnetClose(int link);
bool IsDecnetLayerLoaded(std::string_view layer);
int DecnetErrorNumber();

// Forgets every link and reads the node table from `config` (the resident programs do this
// when they load).
void LoadDecnet(const NetConfig& config);
void UnloadDecnet();

}  // namespace ql::net
