// The DOS requester form of the emulated network client (corvanet_client.h lists its calls).
#pragma once

#include "platform/net/netconf.h"

namespace ql::net {

void InstallRequesterClient(const NetConfig& config);
void RemoveRequesterClient();

}  // namespace ql::net
