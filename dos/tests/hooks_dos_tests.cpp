// The hooks of the DOS library's tests: the DOS forms, as the utilities bind them, with three
// stand-ins a test needs: error boxes are recorded (the DOS forms show none), the video mode
// is the test's, and the named-pipe transport is a loopback over the local one that reports
// its opens, closes and requests, so that a network transport can be watched without a network.
#include "core/fil_transport.h"
#include "core/recording_hooks.h"
#include "dos/hook_forms.h"
#include "dos/tests/dos_fixture.h"

namespace ql::dos::testing {
namespace {
int videoMode = 3;
}  // namespace

void SetVideoMode(int mode) { videoMode = mode; }

std::vector<std::string>& PipeTransportEvents() {
  static std::vector<std::string> events;
  return events;
}

std::function<void(const std::string&)>& PipeTransportWatcher() {
  static std::function<void(const std::string&)> watcher;
  return watcher;
}

std::function<void(std::span<const std::uint8_t>)>& PipeRequestWatcher() {
  static std::function<void(std::span<const std::uint8_t>)> watcher;
  return watcher;
}

namespace {
void Report(const std::string& event) {
  PipeTransportEvents().push_back(event);
  if (PipeTransportWatcher()) PipeTransportWatcher()(event);
}
}  // namespace

namespace test_forms {
void ShowErrorBox(const char* text, int mode) {
  core::recording::ShowErrorBox(text, mode);
  hook_forms::ShowErrorBox(text, mode);
}
int GetVideoMode() { return videoMode; }
int IsPipeTransportAvailable() { return 1; }
int OpenPipeTransport(const char* server, const char* path) {
  Report("open");
  return core::OpenFilTransport(server, path);
}
void SendPipeRequest(std::span<std::uint8_t> block) {
  if (PipeRequestWatcher()) PipeRequestWatcher()(block);
  core::SendFilRequest(block);
}
void ClosePipeTransport() {
  Report("close");
  core::CloseFilTransport();
}
}  // namespace test_forms
}  // namespace ql::dos::testing

namespace ql::core {
namespace dos_test_forms {
using namespace dos::hook_forms;
using dos::testing::test_forms::ClosePipeTransport;
using dos::testing::test_forms::GetVideoMode;
using dos::testing::test_forms::IsPipeTransportAvailable;
using dos::testing::test_forms::OpenPipeTransport;
using dos::testing::test_forms::SendPipeRequest;
using dos::testing::test_forms::ShowErrorBox;
}  // namespace dos_test_forms
#define QL_HOOK_FORM dos_test_forms
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
}  // namespace ql::core
