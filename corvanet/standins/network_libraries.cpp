#include "corvanet/standins/network_libraries.h"

#include <cstring>
#include <string_view>

#include "corvanet/windows_libraries.h"
#include "platform/clock/clock.h"
#include "platform/net/dos_redirector.h"
#include "platform/net/lanman_pipe.h"
#include "platform/net/resident_programs.h"
#include "platform/winsys/module_loader.h"

namespace ql::corvanet::standins {
namespace {

constexpr int kNetworkPathNotFound = 53;

// NETAPI's time of day of a server (21 bytes, low byte first: u32 seconds since 1970, u32
// milliseconds, hour, minute, second, hundredths, u16 time-zone minutes, u16 tick interval,
// day, month, u16 year, weekday). The servers of the emulated redirector run on this
// machine's clock.
int NetRemoteTOD(const char* server, std::uint8_t* timeOfDay) {
  if (server == nullptr || timeOfDay == nullptr || !net::IsRedirectorServer(server)) return kNetworkPathNotFound;
  const std::int64_t now = clock::WallSeconds();
  const std::time_t when = static_cast<std::time_t>(now);
  std::tm utc{};
  gmtime_r(&when, &utc);
  std::memset(timeOfDay, 0, 21);
  for (int i = 0; i < 4; ++i) timeOfDay[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(now) >> (8 * i));
  timeOfDay[8] = static_cast<std::uint8_t>(utc.tm_hour);
  timeOfDay[9] = static_cast<std::uint8_t>(utc.tm_min);
  timeOfDay[10] = static_cast<std::uint8_t>(utc.tm_sec);
  timeOfDay[14] = 0x3A;  // 310: the tick interval in 0.0001 s
  timeOfDay[15] = 0x01;
  timeOfDay[16] = static_cast<std::uint8_t>(utc.tm_mday);
  timeOfDay[17] = static_cast<std::uint8_t>(utc.tm_mon + 1);
  const int year = utc.tm_year + 1900;
  timeOfDay[18] = static_cast<std::uint8_t>(year);
  timeOfDay[19] = static_cast<std::uint8_t>(year >> 8);
  timeOfDay[20] = static_cast<std::uint8_t>(utc.tm_wday);
  return 0;
}

int DosSetNmPHandState(int handle, unsigned state) { return net::SetPipeHandleState(handle, state); }

}  // namespace

void RegisterNetworkLibraries() {
  // The network software was loaded before Windows: drives redirected earlier are there.
  net::EnsureResidentPrograms();
  using winsys::AsFarProc;
#define QL_STANDIN_PROCEDURE(name) {#name, 0, AsFarProc(&name)},
  winsys::RegisterModule("CVCALLS", {QL_CVCALLS_PROCEDURES(QL_STANDIN_PROCEDURE)});
  winsys::RegisterModule("CVIPXSPX", {QL_CVIPXSPX_PROCEDURES(QL_STANDIN_PROCEDURE)});
#undef QL_STANDIN_PROCEDURE
  winsys::RegisterModule("NETAPI", {{"NetRemoteTOD", 0, AsFarProc(&NetRemoteTOD)},
                                    {"DosSetNmPHandState", 0, AsFarProc(&DosSetNmPHandState)}});
}

void UnregisterNetworkLibraries() {
  for (const char* name : {"CVCALLS", "CVIPXSPX", "NETAPI"}) winsys::UnregisterModule(name);
}

}  // namespace ql::corvanet::standins
