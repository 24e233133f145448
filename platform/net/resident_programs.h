// The resident programs of the emulated workstation: DOS's own network-related services, the
// network client, the IPX/SPX driver and the DOS network redirector, loaded as the network
// configuration says when the first software interrupt is issued. Each network part that answers interrupts adds its
// installation here.
#pragma once

#include "platform/net/netconf.h"

namespace ql::net {

// Loads them from CurrentNetConfig() unless already loaded.
void EnsureResidentPrograms();
// Unloads everything (and this process's station) and loads again from CurrentNetConfig():
// a fresh workstation, for tests (after SetNetConfigText).
void RestartResidentPrograms();
void UnloadResidentPrograms();

}  // namespace ql::net
