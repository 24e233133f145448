// The session context items that document storage reads and writes (ids from the core), with
// the fixed sizes its buffers are made of.
#pragma once

#include <cstddef>

#include "core/session_context.h"

namespace ql::storage::ctx {

inline constexpr int kUserId = core::kCtxUserId;                            // 9
inline constexpr int kConnectString = core::kCtxConnectString;              // 68
inline constexpr int kLaunchDocInfo = core::kCtxLaunchDocInfo;              // 119: CurrentDocument
inline constexpr int kUserRights = core::kCtxUserRights;                    // 16: right n = bit n
inline constexpr int kRightsTable = core::kCtxRightsTable;                  // 64: 16 entries of 4
inline constexpr int kStreamHeader = core::kCtxStreamHeader;                // 225
inline constexpr int kResultList = core::kCtxResultList;                    // 14
inline constexpr int kHostMode = core::kCtxHostMode;                        // 2
inline constexpr int kIntegrationResult = core::kCtxIntegrationResult;      // 80: never logged or shown
inline constexpr int kWorkstation = core::kCtxWorkstation;                  // 264: WorkstationRecord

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
