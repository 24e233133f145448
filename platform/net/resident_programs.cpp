#include "platform/net/resident_programs.h"

#include "platform/net/corvanet_client.h"
#include "platform/net/decnet_link.h"
#include "platform/net/dos_services.h"
#include "platform/net/host_wait.h"
#include "platform/net/ipx_driver.h"
#include "platform/net/ipx_station.h"
#include "platform/net/named_pipes.h"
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
  InstallIdleService();
  InstallTcpipKernel(config);
  InstallPipeRedirector(config);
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
  RemovePipeRedirector();
  RemoveTcpipKernel();
  RemoveIdleService();
  RemoveCorvanetClient();
  RemoveIpxDriver();
  RemoveDosServices();
  Loaded() = false;
}

}  // namespace ql::net
