/*
 * Keeps one process-wide set of callbacks and forwards each request to its member. Calling an
 * empty std::function throws, so each one is tested first and a neutral answer given in its place.
 */
#include "winclient/client_services.h"

#include <utility>

namespace ql::winclient {
namespace {

ClientServices& Installed() {
  static ClientServices services;
  return services;
}

// Not 0, which would tell the caller that the command had run to its end.
constexpr int kNotAScreenCommand = -1;

}  // namespace

// Replaces the whole set. To add a single service, copy InstalledServices(), change the copy and
// install that.
void SetClientServices(ClientServices services) { Installed() = std::move(services); }
const ClientServices& InstalledServices() { return Installed(); }

int RunScreenCommandService(int command, TextWindow* window) {
  return Installed().runScreenCommand ? Installed().runScreenCommand(command, window) : kNotAScreenCommand;
}

void ProcessEndedLaunchesService() {
  if (Installed().processEndedLaunches) Installed().processEndedLaunches();
}

int TaskEndedService(std::uint32_t task) { return Installed().taskEnded ? Installed().taskEnded(task) : 0; }

int LaunchedDocumentCount() { return Installed().launchedDocumentCount ? Installed().launchedDocumentCount() : 0; }

int OpenNextQueuedDocumentService(int* command) {
  return Installed().openNextQueuedDocument ? Installed().openNextQueuedDocument(command) : 0;
}

}  // namespace ql::winclient
