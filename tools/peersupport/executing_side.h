// The executing side of a test data server: the dataset opened on the local transport in this
// process as the data server would have it open, so that request blocks from a client can be
// answered with SendFilRequest.
#pragma once

#include <cstddef>
#include <string>

#include "core/flavour.h"

namespace ql::tools {

// Sets the flavour, registers the full-text services, makes a session context, opens the main
// string file `strings` (a DOS path; empty: none, the fixed texts serve) and the dataset. False
// with the reason in `error`.
bool OpenExecutingSide(const std::string& dataset, core::BuildKind flavour, const std::string& strings,
                       std::string& error);
void CloseExecutingSide();

// The room a request block has on the executing side: the header and the flavour's largest set.
std::size_t ExecutingBlockCapacity(core::BuildKind flavour);

}  // namespace ql::tools
