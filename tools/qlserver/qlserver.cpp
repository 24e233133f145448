// qlserver: a test data server on loopback (a test peer, not a product). It answers the
// request blocks of the DOS network transports with the system's own dispatcher on the local
// transport, over the TCP framing of "IN", the DECnet framing of "DEC" (carried by TCP) and the
// named pipe of "NP" (block_server.h), and can be told to misbehave.
//
//   qlserver --dataset=DIR [--flavour=dos|win] [--strings=FILE] [--record-mode] [--pipe=NAME]
//            [--misbehave=slow|short|cut|garbage|long|silent[:OPCODE]] [--delay-ms=N]
//            [--log=FILE]
//
// --strings opens the main string file (a DOS path) the executing side localises records with;
// the clients' file must have the same words.
// --pipe serves the named pipe NAME ("\\SERVER\PIPE\TAVPIPE") at its socket under QL_PIPEDIR.
// Misbehaviours, for every request or only for those of OPCODE: slow answers after --delay-ms
// (default 200); short answers a 40-byte block; cut sends the first half of the answer and
// ends the connection; garbage sends 100 bytes of "z" and ends it; long announces and sends
// the answer padded to 3072 bytes (1000 more than a record request's block); silent never
// answers. --log writes one line per request: the framing, the bytes received, the length
// field, the opcode and the answer's status.
//
// It prints "ready IN-PORT DEC-PORT" when it is ready and runs until its standard input ends.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/flavour.h"
#include "platform/net/lanman_pipe.h"
#include "tools/peersupport/executing_side.h"
#include "tools/peersupport/misbehaviour.h"
#include "tools/qlserver/block_server.h"
#include "tools/toolsupport/tool_messages.h"

namespace {

int Usage(bool asked = false) {
  return ql::tools::PrintUsage(
      "usage: qlserver --dataset=DIR [--flavour=dos|win] [--strings=FILE] [--record-mode] [--pipe=NAME]\n"
      "       [--misbehave=slow|short|cut|garbage|long|silent[:OPCODE]] [--delay-ms=N] [--log=FILE]\n",
      asked);
}

}  // namespace

int main(int argc, char** argv) {
  ql::tools::SetToolName("qlserver");
  if (ql::tools::AsksForHelp(argc, argv)) return Usage(true);
  std::string dataset, strings, pipeName, logPath;
  ql::core::BuildKind flavour = ql::core::BuildKind::Dos;
  ql::tools::ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    const auto value = [&](std::string_view name) { return std::string(arg.substr(name.size())); };
    if (arg.starts_with("--dataset=")) dataset = value("--dataset=");
    else if (arg == "--flavour=dos") flavour = ql::core::BuildKind::Dos;
    else if (arg == "--flavour=win") flavour = ql::core::BuildKind::Windows;
    else if (arg.starts_with("--strings=")) strings = value("--strings=");
    else if (arg == "--record-mode") options.recordMode = true;
    else if (arg.starts_with("--pipe=")) pipeName = value("--pipe=");
    else if (arg.starts_with("--delay-ms=")) options.misbehaviour.delayMs = std::atoi(value("--delay-ms=").c_str());
    else if (arg.starts_with("--log=")) logPath = value("--log=");
    else if (arg.starts_with("--misbehave=")) {
      if (!ql::tools::ParseMisbehaviour(arg.substr(12), options.misbehaviour)) return Usage();
    } else {
      return Usage();
    }
  }
  if (dataset.empty()) return Usage();
  if (!pipeName.empty() && !ql::net::PipeSocketPath(pipeName))
    return ql::tools::PrintFailure(pipeName + " is no pipe name under QL_PIPEDIR");
  options.pipeName = pipeName;

  std::string error;
  if (!ql::tools::OpenExecutingSide(dataset, flavour, strings, error)) return ql::tools::PrintFailure(error);
  options.capacity = ql::tools::ExecutingBlockCapacity(flavour);
  std::FILE* log = logPath.empty() ? nullptr : std::fopen(logPath.c_str(), "w");
  options.log = log;

  int code = 0;
  {
    ql::tools::BlockServer server(options);
    if (!server.Start()) {
      code = ql::tools::PrintFailure("cannot listen");
    } else {
      std::printf("ready %u %u\n", server.TcpPort(), server.DecnetPort());
      std::fflush(stdout);
      server.Run();
    }
  }
  ql::tools::CloseExecutingSide();
  if (log != nullptr) std::fclose(log);
  return code;
}
