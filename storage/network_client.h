// The Corvanet client calls of location connect, the agent client and its IPX transport. The
// DOS build calls the client library (corvanet/) directly; the Windows build loads CVCALLS.DLL
// (and CVIPXSPX.DLL for IPX) by name for one operation and frees them at its end, as it did.
// A procedure the loaded library lacks stays null and is named by Missing().
#pragma once

#include <string>

#include "corvanet/windows_libraries.h"
#include "platform/winsys/types.h"

namespace ql::storage {

struct CvCalls {
#define QL_CALL_SLOT(name) decltype(&corvanet::name) name = nullptr;
  QL_CVCALLS_PROCEDURES(QL_CALL_SLOT)
};
struct IpxCalls {
  QL_CVIPXSPX_PROCEDURES(QL_CALL_SLOT)
#undef QL_CALL_SLOT
};

class NetworkClient {
 public:
  enum class Libraries { kCalls, kCallsAndIpx };
  explicit NetworkClient(Libraries libraries = Libraries::kCalls);
  ~NetworkClient();
  NetworkClient(const NetworkClient&) = delete;
  NetworkClient& operator=(const NetworkClient&) = delete;

  // False when a library could not be loaded (Windows build only).
  bool Loaded() const { return loaded_; }
  // The first procedure that is missing, "" when every one is there.
  const std::string& Missing() const { return missing_; }
  // Loaded and nothing missing.
  bool Usable() const { return loaded_ && missing_.empty(); }

  const CvCalls& Cv() const { return cv_; }
  const IpxCalls& Ipx() const { return ipx_; }

 private:
  CvCalls cv_;
  IpxCalls ipx_;
  bool loaded_ = true;
  std::string missing_;
  winsys::HINSTANCE calls_ = 0, ipxLibrary_ = 0;
};

// The user logged in on a connection (a leading "CN=" removed, at most 16 characters), ""
// when nobody is.
std::string LoggedInUser(const CvCalls& cv, int connection);

}  // namespace ql::storage
