// WordRecord: the WORDS table record (table 12, 28 bytes, little-endian), one per indexed
// word that has documents:
//
//    0  21 bytes  word text "WORD%section", zero-terminated and zero-padded (key 1, whole)
//   21  u16       posting length: the size of the word's slot in ps.kdt; 0 = single document
//   23  u32       posting offset in ps.kdt; in the single-document form the document number
//   27  byte      slot step k (1 to 14): the growth step of the slot
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/byte_order.h"

namespace ql::fulltext {

inline constexpr std::size_t kWordRecordLength = 28;
inline constexpr std::size_t kWordTextField = 21;
inline constexpr std::size_t kMaxWordText = 20;
inline constexpr int kWordsTable = 12;

struct WordRecord {
  std::array<std::uint8_t, kWordRecordLength> bytes{};

  std::string Word() const {
    return std::string(reinterpret_cast<const char*>(bytes.data()),
                       strnlen(reinterpret_cast<const char*>(bytes.data()), kWordTextField));
  }
  void SetWord(std::string_view word) {
    std::memset(bytes.data(), 0, kWordTextField);
    std::memcpy(bytes.data(), word.data(), std::min(word.size(), kMaxWordText));
  }
  std::uint16_t PostingLength() const { return core::GetLe16(bytes.data() + 21); }
  void SetPostingLength(std::uint16_t v) { core::PutLe16(bytes.data() + 21, v); }
  std::uint32_t PostingOffset() const { return core::GetLe32(bytes.data() + 23); }
  void SetPostingOffset(std::uint32_t v) { core::PutLe32(bytes.data() + 23, v); }
  std::uint8_t Step() const { return bytes[27]; }
  void SetStep(std::uint8_t v) { bytes[27] = v; }
};

}  // namespace ql::fulltext
