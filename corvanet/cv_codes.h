// Result codes of the network client calls: 0 success, 88xxh failures of the client side,
// 8900h plus the server's completion byte for refusals.
#pragma once

#include "platform/net/core_wire.h"

namespace ql::corvanet {

inline constexpr int kCvSuccess = 0;
inline constexpr int kCvAlreadyDone = 0x8800;        // attached / logged in already; DOS call unsupported
inline constexpr int kCvNotInUse = 0x8801;           // connection not in use
inline constexpr int kCvRedirectionFailed = 0x8803;  // the redirection call answered 3
inline constexpr int kCvNoDriveConnection = 0x8804;  // no connection behind the drive
inline constexpr int kCvNoFreeSlot = 0x8808;         // no free DOS shell slot
inline constexpr int kCvListTooSmall = 0x880D;
inline constexpr int kCvNoSuchConnection = 0x880F;
inline constexpr int kCvShellSlot = 0x8811;          // a connection value asked of a shell slot
inline constexpr int kCvNoPrimary = 0x8831;
inline constexpr int kCvBadParameter = 0x8836;       // an item not in the table, a list of size 0, a name or request too long
inline constexpr int kCvNotNetworkDrive = 0x883C;
inline constexpr int kCvMalformedReply = net::kNetMalformedReply;  // a reply shorter or longer than its layout
inline constexpr int kCvNoAnswer = net::kNetNoAnswer;
inline constexpr int kCvNoClient = 0x88FF;

inline constexpr int kCvWildcardName = 0x89F0;
inline constexpr int kCvNoSuchProperty = 0x89FB;
inline constexpr int kCvNoAddress = 0x89FC;
inline constexpr int kCvAddressUnknown = 0x89FE;
inline constexpr int kCvRefused = 0x89FF;
inline constexpr int kCvInvalidPath = 0x899C;

// CVParsePath's own answers for an empty path and a server part without a volume.
inline constexpr int kCvNullPath = 0x2345;
inline constexpr int kCvServerWithoutVolume = 0x3456;

inline constexpr int ServerCode(int completion) { return 0x8900 + (completion & 0xFF); }
inline constexpr bool IsFailure(int result) { return result >= 0x8800 && result <= 0x89FF; }

}  // namespace ql::corvanet
