// Text of scanned documents: TIFF files ("II*\0" little-endian, "MM\0" big-endian) may carry
// recognised text and annotations in the private tag 33581. Every 16- and 32-bit value of the
// TIFF structure and of the tag's data is in the file's byte order.
//
//   offset 4: u32 offset of the first image file directory (IFD)
//   IFD: u16 entry count, entries of 12 bytes {u16 tag, u16 type, u32 count, u32 value
//        offset}, u32 offset of the next IFD (0 = last)
//   tag 33581: count = length of its data, value offset = where the data starts
//   data: chunks {u32 kind, u32 data length, data}; the first is 'Sht1'; 'Txt1' data is
//        {u16 text offset within the data, u16 text length, ...}; 'Ole1' and 'Snd1' are
//        followed by 2 bytes, a name (one-byte length, 0xFF: a u16 length follows) and an
//        OLE 1.0 object {u32 version 0x0501, u32 format, u32 length + class name, and when the
//        format is not 0: u32 length + a further part, u32 length + the data block}
//
// The kinds are compared as u32 values in the file's order, so in a little-endian file their
// bytes spell the names. The IFD chain stops at an offset outside the file or one seen
// before; chunks and text are read only inside the tag's data and the file, and the reader
// reads at most ReadBudgetFor(file size) bytes in all.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "fulltext/document_file.h"
#include "fulltext/token_reader.h"

namespace ql::fulltext {

enum class TiffByteOrder { kLittleEndian, kBigEndian };

// The byte order of a TIFF file from its first four bytes, or false when it is none.
bool DetectTiff(const std::uint8_t first[4], TiffByteOrder& order);

class TiffTokenReader final : public TokenReader {
 public:
  static constexpr std::uint16_t kTextTag = 33581;
  static constexpr std::size_t kMaxToken = 20;

  TiffTokenReader(ByteFile& file, TiffByteOrder order)
      : file_(file, ReadBudgetFor(file.Size())), order_(order) {}
  // ReadTiffTokens.
  int ReadToken(TokenBuffer& token) override;

 private:
  bool FindTiffTextTag();
  int ReadTiffChunks(TokenBuffer& token);
  bool NextTiffToken(TokenBuffer& token);
  bool ReadU16(std::uint64_t offset, std::uint32_t& value);
  bool ReadU32(std::uint64_t offset, std::uint32_t& value);
  std::uint32_t U32(const std::uint8_t* p) const;
  std::uint32_t U16(const std::uint8_t* p) const;
  bool SkipOleObject(std::uint64_t& position, std::uint64_t end);

  BudgetedFile file_;  // IFDs may overlap and tags share data: every read counts
  TiffByteOrder order_;
  bool started_ = false;
  std::uint64_t nextIfd_ = 0;
  std::set<std::uint64_t> visitedIfds_;
  std::uint64_t dataPosition_ = 0;
  std::uint64_t dataEnd_ = 0;
  bool atDataStart_ = false;
  std::vector<std::uint8_t> text_;  // the pending text range
  std::size_t textPosition_ = 0;
};

}  // namespace ql::fulltext
