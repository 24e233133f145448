// The DOS network redirector of the emulated workstation: UNC shares and NFS exports that the
// network configuration maps to host directories, reached by redirecting a drive letter to
// them. A redirected drive resolves through the DOS file layer like any other drive.
//
// [redirector] settings (values are blank-separated words; host directories hold no blanks):
//   share = \\SERVER\SHARE HOSTDIR [password=TEXT]    a share, or \\SERVER alone; a share with
//                                                      a password is refused without it
//   nfs = A.B.C.D:/EXPORT HOSTDIR [user=NAME] [password=TEXT]
//   computer = NAME, user = NAME                       the LAN Manager workstation data
//                                                      (defaults "WORKSTATION" and no user)
//   root = HOSTDIR                                     the network root: the redirections are
//                                                      kept in HOSTDIR/redirections, so that
//                                                      they outlive a process as they outlived
//                                                      a program on DOS (absent: this process
//                                                      only)
// The redirector is loaded when the configuration has a [redirector] section. Server, share
// and user names and passwords compare without case, as LAN Manager compared them.
//
// DOS functions (interrupt 21h; failures set carry with the error in AX):
//   5F02h  BX index: DS:SI 16 bytes local name, ES:DI 128 bytes remote name; BL answers 4
//          and CX the user value; 18 past the last
//   5F03h  BL 4, CX user value, DS:SI "X:", ES:DI the remote name and its zero, then the
//          credentials: a share's password (zero-terminated), or for an NFS target
//          ("\\A.B.C.D/PATH /l:s") the credentials block below
//   5F04h  DS:SI "X:"
//   5F44h  BX level 10, CX buffer size, ES:DI buffer: far pointers (offsets 0 and 4) to the
//          computer name and the user name, whose texts follow from offset 32
//   60h    DS:SI a path on a redirected drive or a UNC name, ES:DI 128 bytes: its true name
//          (\\SERVER\SHARE\PATH, upper case)
// and interrupt 2Fh AX = B800h: AL non-zero and BX 8 (a redirector is installed).
// 5F03h answers 5 for a share password that is missing and 86 for a wrong one, 7 and 6 for
// NFS credentials that are missing or wrong, 53 for an unknown server and 67 for an unknown
// share, 50 for an NFS address without exports, 34 for an NFS path that is not an export
// itself (the caller tries the directory above), 85 for a drive letter in use, 15 for a bad
// local name, 3 when the share's host directory is gone. UNC names of servers it does not
// serve, and drives or list entries that are not its own, go on to the Corvanet requester when
// one is loaded ([corvanet] client = requester).
//
// NFS credentials block: u8 length of the whole block, u8 kNfsBlockFormat, u16 low 16 bits of
// the time in seconds (low byte first), the user name and the password, each zero-terminated.
// From offset kNfsScrambleStart on, each byte is replaced by the running XOR of
// kNfsScrambleSeed and every plain byte from that offset up to and including it.
//
// State file (root/redirections), one line per redirected drive, fields separated by a tab:
//   X:  REMOTE NAME  USER VALUE (4 hex digits)  HOSTDIR
// Rewritten whole (through a temporary file and a rename) whenever a redirection is added or
// cancelled; read when the redirector loads. A line that does not read is dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/netconf.h"

namespace ql::net {

void InstallDosRedirector(const NetConfig& config);
void RemoveDosRedirector();
bool IsDosRedirectorInstalled();

// Test seam: the next `count` redirections (5F03h and WNetAddConnection) fail with `code`
// before anything is looked at.
void InjectRedirectorError(int code, int count = 1);

inline constexpr std::uint8_t kNfsBlockFormat = 0x4E;
inline constexpr std::size_t kNfsScrambleStart = 4;
inline constexpr std::uint8_t kNfsScrambleSeed = 0x3C;

struct NfsCredentials {
  std::string user;
  std::string password;
};
std::vector<std::uint8_t> EncodeNfsCredentials(const NfsCredentials& credentials, std::uint16_t time);
// nullopt for a block whose length, format or texts do not read.
std::optional<NfsCredentials> DecodeNfsCredentials(std::span<const std::uint8_t> block);

// True when the redirector serves the server "\\NAME" (or "NAME"): a share or an export of it.
bool IsRedirectorServer(std::string_view server);

// The Windows network call for NFS targets: redirects `local` ("X:") to `remote`, which may
// carry " /u:USER" after the name, with a plain password. 0 or the same error numbers as
// 5F03h.
int WNetAddConnection(std::string_view remote, std::string_view password, std::string_view local);

}  // namespace ql::net
