// Starts the test file server as a real child process on loopback and a fresh emulated
// workstation in this process that reaches it.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "corvanet/core_channel.h"
#include "corvanet/ipx_spx.h"
#include "platform/net/netconf.h"
#include "platform/net/resident_programs.h"
#include "tools/testsupport/child_process.h"
#include "tools/testsupport/scratch_files.h"

namespace ql::corvanet::testing {

inline constexpr const char* kServerStation = "00000001:000000000001";

class FileServer {
 public:
  // `bindery` is the fixture text; "%SYS%" in it stands for a fresh folder with DOCS\A.
  explicit FileServer(std::string bindery, std::vector<std::string> options = {}) {
    folder_ = testsupport::FreshFolder("qlfs");
    std::filesystem::create_directories(folder_ + "/sys/docs/a");
    for (auto at = bindery.find("%SYS%"); at != std::string::npos; at = bindery.find("%SYS%"))
      bindery.replace(at, 5, folder_ + "/sys");
    testsupport::WriteWholeFile(folder_ + "/bindery.txt", bindery);
    std::vector<std::string> args = {QL_FILESERVER, "--bindery=" + folder_ + "/bindery.txt",
                                     std::string("--address=") + kServerStation, "--log=" + LogPath()};
    args.insert(args.end(), options.begin(), options.end());
    child_ = std::make_unique<testsupport::ChildProcess>(testsupport::ChildOptions{.args = args});
    std::string line;
    if (child_->ReadLine(line, 20000) && line.starts_with("ready ")) port_ = std::stoi(line.substr(6));
  }

  bool Ready() const { return port_ > 0; }
  int Port() const { return port_; }
  std::string LogPath() const { return folder_ + "/requests.log"; }
  const std::string& Folder() const { return folder_; }
  // The log's lines: "KIND FUNCTION HEX".
  std::vector<std::string> Requests() const {
    std::vector<std::string> lines;
    std::istringstream in(testsupport::ReadWholeFile(LogPath()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::string folder_;
  std::unique_ptr<testsupport::ChildProcess> child_;
  int port_ = 0;
};

// A fresh workstation: the resident programs of this configuration, nothing remembered.
inline void StartWorkstation(const std::string& config) {
  net::SetNetConfigText(config);
  net::RestartResidentPrograms();
  CVResetClientState();
  IPXResetEntry();
}

// The configuration of a workstation whose client reaches `server` as DOCS.
inline std::string WorkstationConfig(const std::string& client, const FileServer& server,
                                     const std::string& extra = "") {
  return "[corvanet]\nclient = " + client + "\nipx = yes\nstation = 00000001:0000000000AA\n" +
         "node = " + kServerStation + " " + std::to_string(server.Port()) + "\n" +
         "server = DOCS " + kServerStation + ":9100\ntimeout-ms = 400\nretries = 1\n" + extra +
         "[dos]\nlastdrive = E\n";
}

inline const char* kBindery =
    "server DOCS 3.12\n"
    "volume SYS %SYS%\n"
    "object SUPERVISOR 1 00000001 super\n"
    "object ALICE 1 0001A11C wonder\n"
    "object BOB 1 0002B0B0 builder refuse-first=BD\n"
    "property ALICE 1 LOGIN_CONTROL 0 0x31 @62=02\n";

}  // namespace ql::corvanet::testing
