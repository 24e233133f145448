// qlfileserver: a test file server on loopback (a test peer, not a product). It answers the
// core requests of the network client from a bindery fixture (bindery_fixture.h) and, given a
// dataset, serves the data server's SPX socket with the system's own dispatcher.
//
//   qlfileserver --bindery=FILE [--address=NET:NODE] [--port=N] [--core-socket=HEX]
//                [--dataset=DIR] [--data-socket=HEX] [--flavour=dos|win] [--strings=FILE]
//                [--busy=N[:OPCODE]] [--misbehave=slow|short|garbage|long|silent[:FUNCTION]]
//                [--data-misbehave=cut[:OPCODE]] [--delay-ms=N] [--log=FILE]
//
// --strings opens the main string file (a DOS path) that the data server localises records with;
// --busy=N:OPCODE answers only requests of that opcode busy; --data-misbehave=cut sends the
// data server's answers (of that opcode only) with their last packet cut to half its bytes.
//
// It prints one line when it is ready, "ready PORT NET:NODE:SOCKET" (its UDP port and the
// address of its core socket), and runs until its standard input ends.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/flavour.h"
#include "platform/net/ipx_driver.h"
#include "platform/net/ipx_station.h"
#include "tools/peersupport/executing_side.h"
#include "tools/peersupport/misbehaviour.h"
#include "tools/qlfileserver/bindery_fixture.h"
#include "tools/qlfileserver/core_service.h"
#include "tools/qlfileserver/data_service.h"
#include "tools/toolsupport/tool_messages.h"

namespace {

int Usage(bool asked = false) {
  return ql::tools::PrintUsage(
      "usage: qlfileserver --bindery=FILE [--address=NET:NODE] [--port=N] [--core-socket=HEX]\n"
      "       [--dataset=DIR] [--data-socket=HEX] [--flavour=dos|win] [--strings=FILE]\n"
      "       [--busy=N[:OPCODE]] [--misbehave=slow|short|garbage|long|silent[:FUNCTION]]\n"
      "       [--data-misbehave=cut[:OPCODE]] [--delay-ms=N] [--log=FILE]\n",
      asked);
}

bool InputEnded() {
  pollfd in{0, POLLIN, 0};
  if (poll(&in, 1, 0) <= 0) return false;
  char buffer[256];
  return read(0, buffer, sizeof buffer) <= 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (ql::tools::AsksForHelp(argc, argv)) return Usage(true);
  std::string binderyPath, datasetDir, logPath, strings;
  std::string address = "00000001:000000000001";
  long port = 0, coreSocket = 0x9100, dataSocket = 0x8478, busy = 0, busyOpcode = -1;
  ql::core::BuildKind flavour = ql::core::BuildKind::Dos;
  ql::tools::Misbehaviour misbehaviour, dataMisbehaviour;
  misbehaviour.delayMs = 2000;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    const auto value = [&](std::string_view name) { return std::string(arg.substr(name.size())); };
    if (arg.starts_with("--bindery=")) binderyPath = value("--bindery=");
    else if (arg.starts_with("--address=")) address = value("--address=");
    else if (arg.starts_with("--port=")) port = std::strtol(value("--port=").c_str(), nullptr, 10);
    else if (arg.starts_with("--core-socket=")) coreSocket = std::strtol(value("--core-socket=").c_str(), nullptr, 16);
    else if (arg.starts_with("--dataset=")) datasetDir = value("--dataset=");
    else if (arg.starts_with("--data-socket=")) dataSocket = std::strtol(value("--data-socket=").c_str(), nullptr, 16);
    else if (arg == "--flavour=win") flavour = ql::core::BuildKind::Windows;
    else if (arg == "--flavour=dos") flavour = ql::core::BuildKind::Dos;
    else if (arg.starts_with("--strings=")) strings = value("--strings=");
    else if (arg.starts_with("--busy=")) {
      char* end = nullptr;
      const std::string text = value("--busy=");
      busy = std::strtol(text.c_str(), &end, 10);
      if (*end == ':') busyOpcode = std::strtol(end + 1, nullptr, 10);
    }
    else if (arg.starts_with("--delay-ms=")) misbehaviour.delayMs = std::atoi(value("--delay-ms=").c_str());
    else if (arg.starts_with("--log=")) logPath = value("--log=");
    else if (arg.starts_with("--misbehave=")) {
      if (!ql::tools::ParseMisbehaviour(arg.substr(12), misbehaviour)) return Usage();
    } else if (arg.starts_with("--data-misbehave=")) {
      if (!ql::tools::ParseMisbehaviour(arg.substr(17), dataMisbehaviour) ||
          dataMisbehaviour.mode != ql::tools::Misbehaviour::Mode::kCut)
        return Usage();
    } else {
      return Usage();
    }
  }
  const auto station = ql::net::ParseIpxAddress(address);
  if (binderyPath.empty() || !station || port < 0 || port > 65535) return Usage();
  std::string error;
  auto bindery = ql::tools::ReadBindery(binderyPath, error);
  if (!bindery) {
    std::fprintf(stderr, "qlfileserver: %s\n", error.c_str());
    return 1;
  }

  ql::net::StationConfig config;
  config.address = station->station;
  config.bind.port = static_cast<std::uint16_t>(port);
  ql::net::SetThisStation(std::make_unique<ql::net::IpxStation>(config));
  if (!ql::net::ThisStation().IsUp()) {
    std::fprintf(stderr, "qlfileserver: cannot bind a loopback port\n");
    return 1;
  }
  std::FILE* log = logPath.empty() ? nullptr : std::fopen(logPath.c_str(), "w");
  const ql::net::IpxAddress self{station->station, static_cast<std::uint16_t>(coreSocket)};
  ql::tools::CoreService core(std::move(*bindery), self, misbehaviour, log);
  std::uint16_t socket = self.socket;
  ql::net::ThisStation().OpenSocket(socket, [&core](std::span<const std::uint8_t> packet) { core.OnPacket(packet); });

  std::unique_ptr<ql::tools::DataService> data;
  if (!datasetDir.empty()) {
    std::string error;
    if (!ql::tools::OpenExecutingSide(datasetDir, flavour, strings, error)) {
      std::fprintf(stderr, "qlfileserver: %s\n", error.c_str());
      return 1;
    }
    ql::net::InstallIpxDriver(ql::net::NetConfig::Parse("[corvanet]\nipx = yes\n"));
    const std::size_t capacity = ql::tools::ExecutingBlockCapacity(flavour);
    data = std::make_unique<ql::tools::DataService>(static_cast<std::uint16_t>(dataSocket), capacity,
                                                    static_cast<int>(busy), static_cast<int>(busyOpcode),
                                                    dataMisbehaviour);
    if (!data->Start()) {
      std::fprintf(stderr, "qlfileserver: cannot open the data server's socket\n");
      return 1;
    }
  }

  std::printf("ready %u %s:%04X\n", ql::net::ThisStation().Port(), ql::net::FormatStation(station->station).c_str(),
              static_cast<unsigned>(coreSocket));
  std::fflush(stdout);
  while (!InputEnded()) {
    if (data) {
      data->Poll();
    } else {
      ql::net::ThisStation().Poll(10);
    }
  }
  if (!datasetDir.empty()) ql::tools::CloseExecutingSide();
  if (log != nullptr) std::fclose(log);
  return 0;
}
