// The two store files of the full-text index in the dataset directory, opened once per
// process on the executing side and kept open until closed (the local transport's close and
// exclusive mode close them):
//
//   ps.kdt   postings: slots with no header. A slot starts at a WORDS record's posting offset
//            and is posting-length bytes long; it holds one document set, the bytes after
//            the set have no meaning. Slots are rewritten in place while the set fits and
//            otherwise abandoned for a new slot at the end (AppendPostingSlot).
//   pwl.kdt  word lists: blocks with no header, each one document set of the WORDS record
//            numbers of one document; position and length are kept by the document's profile.
//
// Both files are created empty when missing. The path is the dataset directory and the name;
// a directory too long for its session item is refused rather than cut.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ql::fulltext {

inline constexpr int kPostingReservation = 254;
inline constexpr int kWordListReservation = 254;  // each open holds one reservation

// The handle, or -1 after an engine error report.
int OpenPostingFile();
void ClosePostingFile();
int OpenWordListFile();
void CloseWordListFile();
void CloseFullTextFiles();

// Opcode 30: appends the block under the lock of byte 0 of pwl.kdt and answers 0 with its
// position, or 8 (message in LastErrorText). An empty block does nothing and answers 0.
int AppendPwlBlock(std::span<const std::uint8_t> block, std::uint32_t& position);
// Opcode 31: reads block.size() bytes at `position`: 0, or 1 with the message (530 above
// the set limit, 64,008 bytes or 32,008 in the DOS flavour; 581 short read) in LastErrorText.
int ReadPwlBlock(std::uint32_t position, std::span<std::uint8_t> block);
// Opcode 32: rewrites the bytes at `position`; failures leave their message in LastErrorText.
void WritePwlBlock(std::uint32_t position, std::span<const std::uint8_t> block);

// The one append of ps.kdt: under the lock of the WORDS data file's header (bytes 0 to 9 of
// `wordsHandle`), writes the set followed by zero bytes up to `slotSize` at the end of ps.kdt
// and answers 0 with the slot's offset, or 8 with the message in LastErrorText.
int AppendPostingSlot(int wordsHandle, std::span<const std::uint8_t> set, std::uint32_t slotSize,
                      std::uint32_t& offset);

}  // namespace ql::fulltext
