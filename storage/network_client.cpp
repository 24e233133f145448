/*
 * Fills the tables of client procedures, either straight from the linked library or by name from
 * loaded DLLs, and ties the DLLs' lifetime to the object. The pointers in the tables are therefore
 * good only while the NetworkClient lives. A failed load ends the constructor early with Loaded()
 * false.
 */
#include "storage/network_client.h"

#include "core/flavour.h"
#include "platform/winsys/module_loader.h"

namespace ql::storage {
namespace {

// LoadLibrary of 16-bit Windows reports errors as values below 32, not as null.
constexpr winsys::HINSTANCE kFirstValidHandle = 32;

template <typename Procedure>
void Bind(winsys::HINSTANCE library, const char* name, Procedure& slot, std::string& missing) {
  slot = reinterpret_cast<Procedure>(winsys::GetProcAddress(library, name));
  if (slot == nullptr && missing.empty()) missing = name;
}

}  // namespace

NetworkClient::NetworkClient(Libraries libraries) {
  const bool ipx = libraries == Libraries::kCallsAndIpx;
  if (core::IsDosBuild()) {
#define QL_BIND_DIRECT(name) cv_.name = &corvanet::name;
    QL_CVCALLS_PROCEDURES(QL_BIND_DIRECT)
#undef QL_BIND_DIRECT
#define QL_BIND_DIRECT(name) ipx_.name = &corvanet::name;
    if (ipx) { QL_CVIPXSPX_PROCEDURES(QL_BIND_DIRECT) }
#undef QL_BIND_DIRECT
    // Both library handles stay 0 here, so the destructor frees nothing.
    return;
  }
  if (ipx) {
    ipxLibrary_ = winsys::LoadLibrary("CVIPXSPX.DLL");
    if (ipxLibrary_ < kFirstValidHandle) {
      // Set back to 0 so that the destructor does not pass an error number to FreeLibrary.
      ipxLibrary_ = 0;
      loaded_ = false;
      return;
    }
  }
  calls_ = winsys::LoadLibrary("CVCALLS.DLL");
  if (calls_ < kFirstValidHandle) {
    calls_ = 0;
    loaded_ = false;
    return;
  }
#define QL_BIND_LOADED(name) Bind(calls_, #name, cv_.name, missing_);
  QL_CVCALLS_PROCEDURES(QL_BIND_LOADED)
#undef QL_BIND_LOADED
#define QL_BIND_LOADED(name) Bind(ipxLibrary_, #name, ipx_.name, missing_);
  if (ipx) { QL_CVIPXSPX_PROCEDURES(QL_BIND_LOADED) }
#undef QL_BIND_LOADED
}

std::string LoggedInUser(const CvCalls& cv, int connection) {
  const int number = cv.CVGetConnectionNumber(connection);
  if (corvanet::IsFailure(number)) return {};
  std::string name;
  if (cv.CVGetConnectionInformation(connection, static_cast<std::uint32_t>(number), &name, nullptr, nullptr,
                                    nullptr) != 0)
    return {};
  // The prefix goes before the cut, so "CN=" does not use up 3 of the 16 characters.
  if (name.size() >= 3 && (name[0] == 'C' || name[0] == 'c') && (name[1] == 'N' || name[1] == 'n') && name[2] == '=')
    name.erase(0, 3);
  return name.substr(0, 16);
}

NetworkClient::~NetworkClient() {
  if (calls_ != 0) winsys::FreeLibrary(calls_);
  if (ipxLibrary_ != 0) winsys::FreeLibrary(ipxLibrary_);
}

}  // namespace ql::storage
