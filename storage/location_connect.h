// The connect and release of a document's storage location around a QLOAM operation. This
// build has no network redirector and no file-server agent: a local path (a drive letter
// that the DOS namespace maps) needs nothing and answers 0; a network path (\\server\...)
// under DOS redirection, and any path under the Corvanet method, fail as those methods do
// when the network or its client library is absent (failure 2, message 725 after "ERROR", or
// after "UNKNOWN" for the silent codes 7 and 8).
#pragma once

#include <string>

#include "storage/oam_types.h"

namespace ql::storage {

// 0 success (the path may be rewritten), 2 failure with the failure text set.
int ConnectLocation(std::string& path, OamContext& context, bool release);

}  // namespace ql::storage
