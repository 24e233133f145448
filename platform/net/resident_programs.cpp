#include "platform/net/resident_programs.h"

#include "platform/net/corvanet_client.h"
#include "platform/net/dos_services.h"
#include "platform/net/ipx_driver.h"
#include "platform/net/ipx_station.h"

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
  RemoveCorvanetClient();
  RemoveIpxDriver();
  RemoveDosServices();
  Loaded() = false;
}

}  // namespace ql::net
