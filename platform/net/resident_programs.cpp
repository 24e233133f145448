#include "platform/net/resident_programs.h"

#include "platform/net/corvanet_client.h"
#include "platform/net/decnet_link.h"
#include "platform/net/dos_redirector.h"
#include "platform/net/dos_services.h"
#include "platform/net/idle_service.h"
#include "platform/net/ipx_driver.h"
#include "platform/net/ipx_station.h"
#include "platform/net/pipe_dos_calls.h"
#include "platform/net/tcpip_kernel.h"

namespace ql::net {
namespace {

bool& Loaded() {
  static bool loaded = false;
  return loaded;
}

void Load(const NetConfig& config) {
  Loaded() = true;
  InstallDosServices(config);
  if (config.Flag("corvanet", "ipx", false)) InstallIpxDriver(config);
  InstallCorvanetClient(config);
  // Asked before the client, which gets the names that are not the redirector's.
  InstallDosRedirector(config);
  // The redirector's file calls on named pipes are asked before it.
  if (IsDosRedirectorInstalled()) InstallPipeDosCalls(config);
  InstallIdleService();
  InstallTcpipKernel(config);
  LoadDecnet(config);
}

}  // namespace

void EnsureResidentPrograms() {
  if (!Loaded()) Load(CurrentNetConfig());
}

void RestartResidentPrograms() {
  UnloadResidentPrograms();
  ResetThisStation();
  Load(CurrentNetConfig());
}

void UnloadResidentPrograms() {
  UnloadDecnet();
  RemoveTcpipKernel();
  RemoveIdleService();
  RemovePipeDosCalls();
  RemoveDosRedirector();
  RemoveCorvanetClient();
  RemoveIpxDriver();
  RemoveDosServices();
  Loaded() = false;
}

}  // namespace ql::net
