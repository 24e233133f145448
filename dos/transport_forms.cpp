// The DOS forms of the network transports (SPX "CVB", TCP/IP "IN", DECnet "DEC" and the named
// pipe "NP"). None of them is part of this build yet: each answers that it is not available,
// so open_connection refuses a connection string that names it (string 568), and a request
// that reaches one fails as a request without a connection does. A transport that is built
// replaces its four forms here.
#include "core/client_requests.h"
#include "core/error_state.h"
#include "core/request_block.h"
#include "dos/hook_forms.h"

namespace ql::dos::forms {
namespace {

constexpr const char* kNotAvailable = "The network transport is not available";

int RefuseOpen() {
  core::SetLastErrorText(kNotAvailable);
  return -1;
}

void FailRequest(std::span<std::uint8_t> block) {
  core::SetBlockStatus(block, -1);
  core::SetErrorNumber(core::kErrNoConnection);
}

}  // namespace

int IsSpxTransportAvailable() { return 0; }
int IsTcpTransportAvailable() { return 0; }
int IsDecnetTransportAvailable() { return 0; }
int IsPipeTransportAvailable() { return 0; }

int OpenSpxTransport(const char*, const char*) { return RefuseOpen(); }
int OpenTcpTransport(const char*, const char*) { return RefuseOpen(); }
int OpenDecnetTransport(const char*, const char*) { return RefuseOpen(); }
int OpenPipeTransport(const char*, const char*) { return RefuseOpen(); }

void SendSpxRequest(std::span<std::uint8_t> block) { FailRequest(block); }
void SendTcpRequest(std::span<std::uint8_t> block) { FailRequest(block); }
void SendDecnetRequest(std::span<std::uint8_t> block) { FailRequest(block); }
void SendPipeRequest(std::span<std::uint8_t> block) { FailRequest(block); }

void CloseSpxTransport() {}
void CloseTcpTransport() {}
void CloseDecnetTransport() {}
void ClosePipeTransport() {}

}  // namespace ql::dos::forms
