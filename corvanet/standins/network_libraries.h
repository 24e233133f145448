// Stand-ins of the Windows network client libraries, registered with the module loader of
// platform/winsys, for the Windows programs to load by name: CVCALLS.DLL and CVIPXSPX.DLL
// forward to this system's client calls (windows_libraries.h), NETAPI.DLL (the LAN Manager
// library) to the emulated network's pipes and redirector. Each program that may load them
// registers them once at start.
#pragma once

namespace ql::corvanet::standins {

void RegisterNetworkLibraries();
void UnregisterNetworkLibraries();

}  // namespace ql::corvanet::standins
