// The session context: the state of one session that many modules share (user, rights,
// paths, current workstation, groups, search scope, launched-document lists, switches).
// It is one far block made from an initial image; modules read and write it only by item
// number, each item of a fixed size, so that a whole session can be saved by copying it.
//
// Layout: items 1..48 (10, 12, 13, 15, 16 and 34 do not exist) lie one after the other in
// id order, each of the size in the table of session_context.cpp; 5254 bytes. In the DOS
// flavour item 9 has 3 bytes and everything after it lies 2 bytes further on: 5256 bytes.
// Slots that held far pointers (29, 30, 31) hold block handles (block_handles.h).
//
// A call before CreateContext, or with an item number not in the table, is fatal -22.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ql::core {

inline constexpr int kCtxUserId = 1;
inline constexpr int kCtxSecurityExempt = 2;
inline constexpr int kCtxConnectString = 4;
inline constexpr int kCtxLaunchDocInfo = 5;
inline constexpr int kCtxUserRights = 6;
inline constexpr int kCtxRightsTable = 7;
inline constexpr int kCtxDataDirectory = 8;
inline constexpr int kCtxStreamHeader = 14;
inline constexpr int kCtxLaunchFlag = 18;
inline constexpr int kCtxLookupMode = 19;
inline constexpr int kCtxProfileDirty = 20;
inline constexpr int kCtxPendingCommand = 21;
inline constexpr int kCtxDefaultDataset = 23;
inline constexpr int kCtxScopeKind = 27;
inline constexpr int kCtxScopeNames = 28;
inline constexpr int kCtxResultList = 29;
inline constexpr int kCtxLaunchedDocs = 30;
inline constexpr int kCtxQueuedDocs = 31;
inline constexpr int kCtxUserGroupCount = 32;
inline constexpr int kCtxUserGroups = 33;
inline constexpr int kCtxHostMode = 35;
inline constexpr int kCtxFieldDefault = 37;
inline constexpr int kCtxIndexStopTime = 38;
inline constexpr int kCtxIndexRunMinutes = 39;
inline constexpr int kCtxIntegrationResult = 40;
inline constexpr int kCtxDosConnectString = 43;
inline constexpr int kCtxWorkstation = 44;
inline constexpr int kCtxNumberWordLength = 47;
inline constexpr int kCtxJournalOn = 48;

// The session's block (member of SessionGlobals).
struct ContextState {
  std::uint8_t* block = nullptr;
};

// Creates the block once from the first ContextSize() bytes of `image` (a shorter image is
// fatal -22) and answers it; when the block exists it is answered unchanged.
std::uint8_t* CreateContext(std::span<const std::uint8_t> image);
// Frees the result list named by item 29 (when its handle is not 0), then the block.
void FreeContext();
bool ContextExists();

// The block size of the current flavour (5254 or 5256).
std::size_t ContextSize();
// The size of an item, 0 for a number not in the table.
std::size_t ContextItemSize(int id);

// Copies the item into `buffer`, which must hold the item's size (fatal -22 otherwise).
int GetContextItem(int id, std::span<std::uint8_t> buffer);
// Copies the item's size of bytes from `buffer` into the block.
int SetContextItem(int id, std::span<const std::uint8_t> buffer);

// Conveniences over the two: a text item up to its first zero; a text written cut to the
// item's size - 1 and zero-filled; a 2-byte and a 4-byte little-endian number.
std::string GetContextText(int id);
void SetContextText(int id, std::string_view text);
std::int16_t GetContextWord(int id);
void SetContextWord(int id, std::int16_t value);
std::uint32_t GetContextLong(int id);
void SetContextLong(int id, std::uint32_t value);

}  // namespace ql::core
