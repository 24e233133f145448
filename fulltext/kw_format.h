// The word-processor document files of the KW family: the common header and the character
// tables of both kinds. File header (little-endian):
//
//   0  4 bytes  magic "\xFFKWC"
//   4  u32      offset of the document area (where the text starts)
//   8  byte     product type (1 = the word processor)
//   9  byte     file type (22 is read as plain text)
//  10  byte     major version (2 = the newer kind, any other = the older kind)
//  11  byte     minor version
//  12  u16      encryption key (not 0: encrypted, not indexed)
//  14  u16      newer kind: offset of the packet index (below 16 counts as 16)
#pragma once

#include <cstdint>
#include <optional>

#include "fulltext/document_file.h"

namespace ql::fulltext {

struct KwHeader {
  std::uint32_t documentArea = 0;
  std::uint8_t productType = 0;
  std::uint8_t fileType = 0;
  std::uint8_t majorVersion = 0;
  std::uint8_t minorVersion = 0;
  std::uint16_t encryptionKey = 0;
  std::uint16_t packetIndex = 16;

  bool IsEncrypted() const { return encryptionKey != 0; }
  // Product type other than 1, or file type 22: the text is read as plain text.
  bool IsPlainText() const { return productType != 1 || fileType == 22; }
  bool IsNewerKind() const { return majorVersion == 2; }
};

inline constexpr std::uint8_t kKwMagic[4] = {0xFF, 'K', 'W', 'C'};

// The header of a KW file, or nullopt when the file does not start with it.
std::optional<KwHeader> ReadKwHeader(ByteFile& file);

// MapKwChar: the ANSI byte of an extended character (character set, code).
std::uint8_t MapKwChar(std::uint8_t characterSet, std::uint8_t code);
// The ANSI byte of a single-byte character code 1 to 32 of the newer kind.
std::uint8_t MapKwNewSmallCode(std::uint8_t code);

}  // namespace ql::fulltext
