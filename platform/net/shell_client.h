// The DOS shell form of the emulated network client (corvanet_client.h lists its functions).
#pragma once

#include "platform/net/netconf.h"

namespace ql::net {

void InstallShellClient(const NetConfig& config);
void RemoveShellClient();

}  // namespace ql::net
