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

#include "core/fatal_error.h"
#include "core/fil_transport.h"
#include "core/flavour.h"
#include "core/request_block.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "fulltext/fulltext_services.h"
#include "platform/net/named_pipes.h"
#include "tools/qlserver/block_server.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: qlserver --dataset=DIR [--flavour=dos|win] [--strings=FILE] [--record-mode] [--pipe=NAME]\n"
               "       [--misbehave=slow|short|cut|garbage|long|silent[:OPCODE]] [--delay-ms=N] [--log=FILE]\n");
  return 2;
}

bool ParseMisbehaviour(std::string_view text, ql::tools::Misbehaviour& out) {
  using Mode = ql::tools::Misbehaviour::Mode;
  const auto colon = text.find(':');
  const std::string_view mode = text.substr(0, colon);
  if (colon != std::string_view::npos) out.opcode = std::atoi(std::string(text.substr(colon + 1)).c_str());
  if (mode == "slow") out.mode = Mode::kSlow;
  else if (mode == "short") out.mode = Mode::kShort;
  else if (mode == "cut") out.mode = Mode::kCut;
  else if (mode == "garbage") out.mode = Mode::kGarbage;
  else if (mode == "long") out.mode = Mode::kLong;
  else if (mode == "silent") out.mode = Mode::kSilent;
  else return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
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
      if (!ParseMisbehaviour(arg.substr(12), options.misbehaviour)) return Usage();
    } else {
      return Usage();
    }
  }
  if (dataset.empty()) return Usage();
  if (!pipeName.empty()) {
    const auto path = ql::net::PipeSocketPath(pipeName);
    if (!path) {
      std::fprintf(stderr, "qlserver: %s is no pipe name under QL_PIPEDIR\n", pipeName.c_str());
      return 1;
    }
    options.pipePath = *path;
  }

  ql::core::SetFlavour(flavour);
  ql::fulltext::RegisterFullTextServices();
  std::vector<std::uint8_t> context(ql::core::ContextSize(), 0);
  ql::core::CreateContext(context);
  if (!strings.empty() &&
      ql::core::RunWithRecoveryPoint([&] { return ql::core::OpenStringFiles(strings); }) != 0) {
    std::fprintf(stderr, "qlserver: cannot open the string file %s\n", strings.c_str());
    return 1;
  }
  if (ql::core::OpenFilTransport(dataset, "") != 0) {
    std::fprintf(stderr, "qlserver: cannot open the dataset %s\n", dataset.c_str());
    return 1;
  }
  ql::core::RequestState& state = ql::core::CurrentRequestState();
  state.transportType = ql::core::kTransportFil;
  state.cursor.EnsureSavedKeyBlock();
  options.capacity = ql::core::kRequestHeaderSize + (flavour == ql::core::BuildKind::Dos ? 32008 : 64008);
  std::FILE* log = logPath.empty() ? nullptr : std::fopen(logPath.c_str(), "w");
  options.log = log;

  int code = 0;
  {
    ql::tools::BlockServer server(options);
    if (!server.Start()) {
      std::fprintf(stderr, "qlserver: cannot listen\n");
      code = 1;
    } else {
      std::printf("ready %u %u\n", server.TcpPort(), server.DecnetPort());
      std::fflush(stdout);
      server.Run();
    }
  }
  ql::core::CloseFilTransport();
  if (log != nullptr) std::fclose(log);
  return code;
}
