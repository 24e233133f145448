// The named pipes of the emulated network redirector: a pipe "\\SERVER\PIPE\NAME" (or the
// local "\PIPE\NAME") is a Unix SOCK_SEQPACKET socket in the folder QL_PIPEDIR, so each write
// is one message and each read takes one.
//
// Socket path: QL_PIPEDIR, "/", then the server name, "." and the name's parts after PIPE joined
// by "." (a local pipe: the name's parts alone), all in lower case. "\\DOCS\PIPE\TAVPIPE" is
// QL_PIPEDIR/docs.tavpipe. A server serves the pipe by listening there.
//
// DOS functions on pipes (interrupt 21h): 3Dh opens (a pipe that nobody serves answers error 2),
// 3Eh closes, 40h writes one message (in no-wait mode a full pipe takes nothing: AX = 0),
// 3Fh reads one message (what does not fit CX is dropped; in no-wait mode nothing there answers
// error 232; a pipe the server closed answers error 109), 5F34h sets the handle state from CX
// (bit 15 no-wait; BX the handle). A blocking read or write waits at most pipe-timeout-ms.
// Interrupt 2Fh AX = B800h, the redirector's installation check: AL 1, BX 8.
//
// [pipes] settings: redirector = yes loads it; pipe-timeout-ms (default 30000).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/net/netconf.h"

namespace ql::net {

// The socket path of a pipe name, or nullopt for a name that is no pipe (or whose parts could
// leave the folder) and when QL_PIPEDIR is not set.
std::optional<std::string> PipeSocketPath(std::string_view dosName);

void InstallPipeRedirector(const NetConfig& config);
void RemovePipeRedirector();

}  // namespace ql::net
