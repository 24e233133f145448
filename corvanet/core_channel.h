// The core request channel: finds which resident network client is loaded (the DOS shell or
// the DOS requester), calls either through the register record, sends core requests built
// from fragment lists, reads the shell's connection and server-name tables, and holds the
// byte-order and character helpers the other calls share.
//
// Connection ids: 1 to 8 are slots of the DOS shell's connection table, larger values the
// requester's connection handles, 0 none or the default. A call that answers an id answers
// a code of cv_codes.h instead when it fails (codes are 8800h and above).
//
// The Windows forms of these calls (the libraries loaded by name) are a separate set of the
// same names in a namespace of their own; these are the DOS forms.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "corvanet/cv_codes.h"
#include "platform/net/real_mode.h"

namespace ql::corvanet {

// The register record: SI, DS, DI, ES, AX, BX, CX, DX, BP and flags (output only).
using CVRegisters = net::Registers;

// Call-control bits.
inline constexpr unsigned kCvKeepDs = 0x01;      // keep the record's DS (else the library's own)
inline constexpr unsigned kCvKeepEs = 0x02;      // keep the record's ES (else the current ES)
inline constexpr unsigned kCvAlwaysCall = 0x80;  // shell calls: call even without a client

// Client kinds.
inline constexpr int kCvClientNone = 0;
inline constexpr int kCvClientShell = 1;
inline constexpr int kCvClientRequesterShell = 2;
// Requester flags.
inline constexpr unsigned kCvRequesterPresent = 0x8000;
inline constexpr unsigned kCvRequesterAnswered = 0x4000;

// One piece of a request or of a reply.
struct CVFragment {
  std::uint8_t* data;
  std::uint16_t length;
};

inline constexpr std::size_t kCvMaxCoreData = 546;
inline constexpr std::size_t kCvServerNameSize = 48;

int CVFindRequester();
int CVClientKind();
unsigned CVRequesterFlags();
// The client calls go to the requester (else to the DOS shell).
bool CVUsesRequester();

int CVCallShell(unsigned control, CVRegisters& registers);
int CVCallRequester(unsigned control, CVRegisters& registers, int function, int module);

// Sends core request `function`. `received` (optional) gets the reply's length; the reply is
// scattered over the reply fragments in order. 0, 8801h, 89xxh or a client's code.
int CVSendCoreRequest(int connection, int function, std::span<const CVFragment> request,
                      std::span<const CVFragment> reply, std::size_t* received = nullptr);

int CVGetConnectionHandle(std::string_view serverName);
// The server's name (at most 47 characters).
int CVGetFileServerName(int connection, std::string& name);
bool CVIsConnectionInUse(int connection);
int CVGetServerVersion(int connection);
int CVGetShellVersion(int* major, int* minor, int* revision);
int CVGetDirectoryPath(int connection, int directoryHandle, std::string& path);
void CVTouchConnection(int connection);

constexpr std::uint16_t CVWordSwap(std::uint16_t value) {
  return static_cast<std::uint16_t>(value >> 8 | value << 8);
}

// Double-byte character stepping over the lead-byte table (empty: every character is one
// byte). Positions are byte offsets into `text`.
int CVCharWidth(std::uint8_t byte);
bool CVHasLeadBytes();
std::size_t CVFindCharStart(std::string_view text, std::size_t position);
std::size_t CVPrevChar(std::string_view text, std::size_t position);
// Maps the extended wildcard bytes in place (AAh to 12h, AEh to 11h, BFh to 10h); the length.
std::size_t CVMapWildcardChars(std::string& name);

// The shell's tables of EF00h to EF04h (empty when no shell answers).
std::span<std::uint8_t> CVShellTable(int table, std::size_t size);
inline constexpr std::size_t kCvConnectionEntrySize = 32;

// Forgets what the first call found, so that the next call looks again (a restarted
// workstation, in tests).
void CVResetClientState();

}  // namespace ql::corvanet
