/*
 * Brings up in this process what a request needs before it can be answered: the flavour first,
 * then services, context, string files and finally the dataset on the file transport. The close
 * shuts that transport and nothing else.
 */
#include "tools/peersupport/executing_side.h"

#include <cstdint>
#include <vector>

#include "core/fatal_error.h"
#include "core/fil_transport.h"
#include "core/request_block.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "fulltext/fulltext_services.h"

namespace ql::tools {

bool OpenExecutingSide(const std::string& dataset, core::BuildKind flavour, const std::string& strings,
                       std::string& error) {
  core::SetFlavour(flavour);
  fulltext::RegisterFullTextServices();
  const std::vector<std::uint8_t> image(core::ContextSize(), 0);
  core::CreateContext(image);
  if (!strings.empty() && core::RunWithRecoveryPoint([&] { return core::OpenStringFiles(strings); }) != 0) {
    error = "cannot open the string file " + strings;
    return false;
  }
  // A failure here or above returns with the flavour, services and context still set.
  if (core::OpenFilTransport(dataset, "") != 0) {
    error = "cannot open the dataset " + dataset;
    return false;
  }
  core::RequestState& state = core::CurrentRequestState();
  state.transportType = core::kTransportFil;
  state.cursor.EnsureSavedKeyBlock();
  return true;
}

void CloseExecutingSide() { core::CloseFilTransport(); }

// A Dos block gets the header plus 32008 bytes, any other flavour the header plus 64008.
std::size_t ExecutingBlockCapacity(core::BuildKind flavour) {
  return core::kRequestHeaderSize + (flavour == core::BuildKind::Dos ? 32008 : 64008);
}

}  // namespace ql::tools
