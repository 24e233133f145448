// The DOS file calls on named pipes that the network redirector answers, on the message pipes
// of lanman_pipe.h: a program opens "\\SERVER\PIPE\NAME" (or "\PIPE\NAME") with DOS function 3Dh
// and reads, writes and closes the handle it gets with 3Fh, 40h and 3Eh; 5F34h sets the handle
// state (DosSetNmPHandState: CX bit 15 no-wait, BX the handle).
//
// Answers (carry set, the error in AX): 2 no such pipe, 231 its instances busy, 4 no handle
// free; a read takes one message (234 when it is longer than CX: the rest is lost), answers 232
// when a no-wait pipe has none yet and 109 when the server closed the pipe; a no-wait write that
// the pipe cannot take yet writes 0 bytes. A read or write in wait mode waits at most
// pipe-timeout-ms ([redirector], default 30000) for the pipe.
//
// Installed with the redirector (dos_redirector.h), which answers its installation check.
#pragma once

#include "platform/net/netconf.h"

namespace ql::net {

void InstallPipeDosCalls(const NetConfig& config);
void RemovePipeDosCalls();

}  // namespace ql::net
