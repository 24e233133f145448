// Connecting a document's storage location before QLOAM touches its file, and releasing it
// after. Mapping method 2 redirects a free drive letter to a network share or NFS export
// (MapNetworkDrive); method 1 maps a drive to a Corvanet server's volume, attaching and
// logging in when needed (MapCorvanetDrive). Credentials come from the connect text
// (connect_text.h) or from the user (credential_dialog.h); what was connected goes back into
// the connect text, so that the release undoes its own connects and nothing else.
//
// Location path forms (ParseLocationPath):
//   X:... or \path              local: nothing is mapped
//   \\a.b.c.d\rest              an NFS target: server \\a.b.c.d, rest \rest (as /rest)
//   \\server:path               server \\server, rest path
//   \\server\share\rest         server \\server\share, rest \rest
//   :host:...:path              an NFS mount name: the text between the first and the last
//                               colon with the colons made blanks; rest path
//   host:path                   server \\host, rest path
// Slashes become backslashes except in an NFS target.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/oam_types.h"

namespace ql::storage {

struct CvCalls;  // network_client.h

// Failure codes of the two methods (and the message each becomes in ConnectLocation).
namespace connect_failure {
inline constexpr int kGeneral = 2;          // no client library, other failures: 725
inline constexpr int kMappingFailed = 3;    // 725
inline constexpr int kNotResolved = 4;      // 724
inline constexpr int kCredentials = 5;      // refused or cancelled: 722
inline constexpr int kAttachFailed = 6;     // 723
inline constexpr int kNoFreeDrive = 7;      // 725
inline constexpr int kNotFound = 8;         // network path or name not found: 750
inline constexpr int kFirstNfs = 10;        // NFS mount failures 10 to 15: 760 to 765
}  // namespace connect_failure

// 0 success (the path may now name a mapped drive), 2 a failure with its text set ("ERROR"
// and the message's text, "UNKNOWN" for the silent codes 7 and 8). With the agent
// (the default) and /dql, an agent path attaches to (or detaches from) the agent's server
// instead of being mapped.
int ConnectLocation(std::string& path, OamContext& context, bool release, bool withAgent = true);

struct LocationPath {
  std::string server;
  std::string rest;
  bool mount = false;
  bool nfs = false;
  std::array<std::uint8_t, 4> address{};
};
// 0 for a local path, 1 for a network path.
int ParseLocationPath(std::string_view path, LocationPath& out);

// path in: the document's path; out: "%c:%s", the drive and the rest. 0 or a failure code.
int MapNetworkDrive(std::string& path, std::string& connectText, bool release, bool& asked);
int MapCorvanetDrive(std::string& path, std::string& connectText, bool release, bool& asked);

// Redirects the drive to `remote` with the credentials (an NFS target's go as the
// redirector's credentials block in the DOS build, through WNetAddConnection in the Windows
// build). 0 or the system's error number.
int AddRedirection(char drive, const std::string& remote, bool nfs, const std::string& user,
                   const std::string& password);

// Logs in on an attached Corvanet connection unless somebody is logged in on it already: the
// user of the connect text's %U (else the primary connection's user) and the password of its
// %P; refused, the user is asked (user and password, upper-cased) up to three times. 0, or 5
// when refused to the end or cancelled. New credentials the user gave go into the connect
// text (%U, scrambled %P); `asked` is set when the user was asked.
int LoginToCorvanetServer(const CvCalls& cv, std::string_view server, int connection,
                          std::string& connectText, bool& asked);

// \\SERVER\VOLUME\PATH -> SERVER/VOLUME:\PATH; any other path is returned as it is.
std::string NormaliseCvPath(std::string_view path);

}  // namespace ql::storage
