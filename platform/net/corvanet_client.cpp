/*
 * Switches between the two client forms: installing first removes any loaded form and the shared
 * socket, then matches the setting without regard to case; an unknown value installs nothing.
 */
#include "platform/net/corvanet_client.h"

#include "platform/net/client_links.h"
#include "platform/net/core_wire.h"
#include "platform/net/requester_client.h"
#include "platform/net/shell_client.h"

namespace ql::net {

void InstallCorvanetClient(const NetConfig& config) {
  RemoveCorvanetClient();
  const std::string kind = UpperCase(config.Value("corvanet", "client").value_or("none"));
  if (kind == "SHELL") InstallShellClient(config);
  if (kind == "REQUESTER") InstallRequesterClient(config);
}

void RemoveCorvanetClient() {
  RemoveShellClient();
  RemoveRequesterClient();
  CloseCoreRequestSocket();
}

}  // namespace ql::net
