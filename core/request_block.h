// The request block: one operation on a dataset and, in the same bytes, its answer. The
// layout is described at the top of request_block.cpp, which packs and unpacks it. Both
// sides of a connection use these routines; the state's executing-side flag tells them which
// direction they work in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/request_opcode.h"
#include "core/request_state.h"

namespace ql::core {

inline constexpr std::size_t kRequestHeaderSize = 84;
// Record requests and every request without a large data part: 84 + 1988 bytes.
inline constexpr std::size_t kRequestBlockSize = 2072;
inline constexpr std::size_t kRequestParamSize = 25;
// File names of the file opcodes: 24 characters and a zero in the parameter field.
inline constexpr std::size_t kMaxRequestFileName = 24;

namespace request_offset {
inline constexpr std::size_t kLength = 0;
inline constexpr std::size_t kReserved = 4;
inline constexpr std::size_t kOpcode = 6;
inline constexpr std::size_t kStatus = 8;
inline constexpr std::size_t kTable = 10;
inline constexpr std::size_t kIndex = 12;
inline constexpr std::size_t kNode = 14;
inline constexpr std::size_t kEntry = 18;
inline constexpr std::size_t kCurrentRecord = 20;
inline constexpr std::size_t kChangeCounter = 24;
inline constexpr std::size_t kNode2 = 26;
inline constexpr std::size_t kEntry2 = 30;
inline constexpr std::size_t kChangeCounter2 = 32;
inline constexpr std::size_t kSavedKey = 34;
inline constexpr std::size_t kParam = 59;
inline constexpr std::size_t kData = 84;
}  // namespace request_offset

// Header fields read straight from a block (no state involved). A block shorter than the
// header reads as zeros.
std::uint32_t BlockLength(std::span<const std::uint8_t> block);
std::uint16_t BlockOpcode(std::span<const std::uint8_t> block);
std::int16_t BlockStatus(std::span<const std::uint8_t> block);
std::uint16_t BlockTable(std::span<const std::uint8_t> block);
std::uint16_t BlockIndex(std::span<const std::uint8_t> block);
void SetBlockStatus(std::span<std::uint8_t> block, int status);
void SetBlockIndex(std::span<std::uint8_t> block, unsigned index);
// The data part's length as the length field says, or -1 when the field is below 84 or runs
// past the block.
long BlockDataLength(std::span<const std::uint8_t> block);

// Fills the header of `block` and copies the data part. `key` (may be null) is 25 bytes for
// the parameter field. `data` (may be null) and `length` give the data part; a negative
// length means the data already stands at 84 (it is neither cleared nor copied) and its
// absolute value is the length. Answers 0, or -1 when the block cannot hold the header or the
// data part (the block then carries no data part).
int PackRequest(RequestState& state, unsigned opcode, int status, unsigned table, unsigned index,
                const std::uint8_t* key, const std::uint8_t* data, std::int32_t length,
                std::span<std::uint8_t> block);
int PackRequest(unsigned opcode, int status, unsigned table, unsigned index,
                const std::uint8_t* key, const std::uint8_t* data, std::int32_t length,
                std::span<std::uint8_t> block);

// Reads the header fields (every out-pointer may be null), takes over the cursor state the
// block carries, copies the parameter field (25 bytes) to `key` and the data part to `data`.
// `length` is the count to copy; -1 means the table's record length (twice that for opcode 12,
// 12 bytes for opcode 20, 21 for opcode 18 on the executing side). No more is copied than the
// data part holds and than `data` can take. Answers the bytes copied into `data` (0 when none),
// or -1 when the block's length field is not valid (nothing is taken over then, and the
// status reads -1).
long UnpackRequest(RequestState& state, std::uint16_t* opcode, std::int16_t* status,
                   std::uint16_t* table, std::uint16_t* index, std::uint8_t* key,
                   std::span<std::uint8_t> data, std::int32_t length,
                   std::span<const std::uint8_t> block);
long UnpackRequest(std::uint16_t* opcode, std::int16_t* status, std::uint16_t* table,
                   std::uint16_t* index, std::uint8_t* key, std::span<std::uint8_t> data,
                   std::int32_t length, std::span<const std::uint8_t> block);

}  // namespace ql::core
