// The session context items that document storage reads and writes, with their sizes.
#pragma once

#include <cstddef>

namespace ql::storage::ctx {

inline constexpr int kUserId = 1;               // 9: current user id
inline constexpr int kConnectString = 4;        // 68
inline constexpr int kLaunchDocInfo = 5;        // 119: CurrentDocument
inline constexpr int kUserRights = 6;           // 16: right n = bit n
inline constexpr int kRightsTable = 7;          // 64: 16 entries of 4 bytes
inline constexpr int kStreamHeader = 14;        // 225
inline constexpr int kResultList = 29;          // 14: handle of the result's numbers, position, count
inline constexpr int kHostMode = 35;            // 2
inline constexpr int kIntegrationResult = 40;   // 80: never logged or shown
inline constexpr int kWorkstation = 44;         // 264: WorkstationRecord

inline constexpr std::size_t kUserIdSize = 9;
inline constexpr std::size_t kConnectStringSize = 68;
inline constexpr std::size_t kLaunchDocInfoSize = 119;
inline constexpr std::size_t kUserRightsSize = 16;
inline constexpr std::size_t kRightsTableSize = 64;
inline constexpr std::size_t kStreamHeaderSize = 225;
inline constexpr std::size_t kResultListSize = 14;
inline constexpr std::size_t kHostModeSize = 2;
inline constexpr std::size_t kIntegrationResultSize = 80;
inline constexpr std::size_t kWorkstationSize = 264;

}  // namespace ql::storage::ctx
