#include "storage/location_connect.h"

#include "platform/winsys/module_loader.h"
#include "storage/storage_services.h"

namespace ql::storage {
namespace {

bool IsNetworkPath(const std::string& path) {
  return path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
}

int ConnectFailure(const OamContext& context) {
  const bool silent = context.code == 7 || context.code == 8;
  OamFailText(Services().GetString(oam_message::kConnectFailed), silent);
  return 2;
}

}  // namespace

int ConnectLocation(std::string& path, OamContext& context, bool release) {
  switch (context.switches.mappingMethod) {
    case kMapNone:
      return 0;
    case kMapDosRedirection:
      // A local path answers at once; a network share needs the redirector, which is absent.
      if (!IsNetworkPath(path)) return 0;
      return release ? 0 : ConnectFailure(context);
    case kMapCorvanet: {
      // The Corvanet client library is loaded by name for the call; without it: failure 2.
      const winsys::HINSTANCE library = winsys::LoadLibrary("CVCALLS.DLL");
      if (library < 32) return release ? 0 : ConnectFailure(context);
      winsys::FreeLibrary(library);
      if (!IsNetworkPath(path)) return 0;
      return release ? 0 : ConnectFailure(context);
    }
    default:
      return 0;
  }
}

}  // namespace ql::storage
