// A workstation on the emulated network for the location-connect and agent tests: drive Q:
// is a fresh host folder, the DOS redirector serves the shares the test names, the window
// layer runs headless (a failed run throws), and QLOAM commands run in this process.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/flavour.h"
#include "core/recording_hooks.h"
#include "platform/clock/clock.h"
#include "platform/dosfs/dosfs.h"
#include "platform/net/netconf.h"
#include "platform/net/resident_programs.h"
#include "platform/winsys/ui_script.h"
#include "platform/winsys/window.h"
#include "storage/agent_client.h"
#include "storage/credential_scrambler.h"
#include "storage/oam_command.h"
#include "storage/tests/fake_services.h"
#include "tools/testsupport/scratch_files.h"

namespace ql::storage::testing {

struct RunFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class NetworkTest : public ::testing::Test {
 protected:
  NetworkTest() : folder_(testsupport::FreshFolder("qlnet")) {
    for (const char* d : {"local", "net", "docs", "docs/sub", "open", "data/sub"})
      std::filesystem::create_directories(folder_ + "/" + d);
    ::setenv("QL_DRIVES", ("C=/;Q=" + folder_ + "/local").c_str(), 1);
    dosfs::ReloadEnvironment();
    winsys::ResetUiScriptState();
    winsys::ResetWindowSystem();
    winsys::ClearUiScript();
    winsys::OpenUiTranscript("");
    winsys::SetRunFailureHandler([](const std::string& why) { throw RunFailed(why); });
    core::recording::Reset();
    services.strings.clear();
  }
  ~NetworkTest() override {
    net::SetNetConfigText("");
    net::RestartResidentPrograms();
    ResetAgentClient();
    winsys::ResetWindowSystem();
    winsys::ResetUiScriptState();
    core::SetFlavour(core::BuildKind::Windows);
    clock::Thaw();
    ::unsetenv("QL_DRIVES");
    dosfs::ReloadEnvironment();
  }

  // The redirector's shares: \\SRV\DOCS (password SECRET), \\SRV\OPEN, and the NFS export
  // 10.1.2.4:/data; `extra` adds lines to the configuration.
  void StartWorkstation(const std::string& extra = "") {
    net::SetNetConfigText("[redirector]\nroot = " + folder_ + "/net\ncomputer = ws1\nuser = alice\n" +
                          "share = \\\\SRV\\DOCS " + folder_ + "/docs password=secret\n" +
                          "share = \\\\SRV\\OPEN " + folder_ + "/open\n" +
                          "nfs = 10.1.2.4:/data " + folder_ + "/data\n" + extra + "[dos]\nlastdrive = E\n");
    net::RestartResidentPrograms();
    ResetAgentClient();
  }

  void Write(const std::string& name, const std::string& text) {
    testsupport::WriteWholeFile(folder_ + "/" + name, text);
  }
  std::string Read(const std::string& name) { return testsupport::ReadWholeFile(folder_ + "/" + name); }

  // Runs a command; answers the result, with the area's two halves.
  int Run(const std::string& command) {
    area_.assign(kOamAreaSize, '\0');
    std::memcpy(area_.data(), command.data(), std::min(command.size(), area_.size() - 1));
    return RunQloamCommand(area_);
  }
  std::string Answer() const { return std::string(area_.data(), strnlen(area_.data(), 80)); }
  std::string ConnectText() const { return std::string(area_.data() + 80, strnlen(area_.data() + 80, 80)); }
  std::uint32_t AnsweredSize() const {
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(area_[14 + i])) << (8 * i);
    return size;
  }

  static std::string Scrambled(const std::string& password) { return ScrambleCredential(password); }

  static std::string Transcript() {
    std::string all;
    for (const std::string& l : winsys::TranscriptLines()) all += l + "\n";
    return all;
  }

  FakeServices services;
  std::string folder_;
  std::vector<char> area_;
};

}  // namespace ql::storage::testing
