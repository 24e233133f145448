// CurrentDocument: the 119-byte launch information of session context item 5. The template
// expander works on a copy of it and the client's launch code (opening documents, the launch
// screen, the launched-document list, activity bookkeeping) reads and writes the same bytes.
// Numbers are little-endian; bit n of a mask word stands for profile index n (0..9).
//
// | bytes   | content                                                                     |
// |---------|-----------------------------------------------------------------------------|
// | 0-8     | application code of the launch (the document key): 9 characters, zero-padded; |
// |         | a direct start of an application is "*" followed by its code               |
// | 9-12    | start time of the launch (u32, seconds)                                     |
// | 13-16   | end time of the launch (u32, seconds)                                       |
// | 17-25   | dataset id of the documents (9 characters, context item 23)                 |
// | 26-65   | ten document numbers (u32), one per profile index                           |
// | 66-85   | ten selected versions (u16), one per profile index                          |
// | 86-87   | file-used bits: the documents to mark in use                                |
// | 88-89   | location-connected bits: the documents whose release event runs at the end  |
// | 90-91   | connect kind: the release event of the end, 3, or 5 after call type 5       |
// | 92-93   | read-only-open bits (%FR): the documents opened for viewing only            |
// | 94-95   | check bits (%FC): the documents to book when the launch ends                |
// | 96-97   | first-file bits: the document of the first file code                        |
// | 98-99   | client kind (QueryClientKind)                                               |
// | 100-101 | second-number bits: the documents selected by their second number (PROFILES |
// |         | field 40); kept with the selection like the key                             |
// | 102-103 | refresh flags: bit 0 refresh after the launch (set by %C), bit 1 clear the  |
// |         | launch information when it is finished, bit 2 the launch has ended          |
// | 104-116 | side-file name and extension (13 characters): the check-in list             |
// | 117-118 | launch mode (u16): 0 an ordinary launch, 745 a held document may be opened  |
// |         | and the launch stays registered after booking                              |
//
// An expansion of call type 1, 5 or -6 keeps only bytes 0-8, 17-85, 92-93 and 100-101 and
// clears the rest (the times and the launch mode among them: the launch code sets them after
// the command is built).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "core/byte_order.h"

namespace ql::storage {

inline constexpr std::size_t kCurrentDocumentSize = 119;
inline constexpr int kLaunchProfiles = 10;

namespace current_document {
inline constexpr std::size_t kApplicationCode = 0;
inline constexpr std::size_t kStartTime = 9;
inline constexpr std::size_t kEndTime = 13;
inline constexpr std::size_t kDatasetId = 17;
inline constexpr std::size_t kDocumentNumbers = 26;
inline constexpr std::size_t kVersions = 66;
inline constexpr std::size_t kFileUsedBits = 86;
inline constexpr std::size_t kConnectedBits = 88;
inline constexpr std::size_t kConnectKind = 90;
inline constexpr std::size_t kReadOnlyBits = 92;
inline constexpr std::size_t kCheckBits = 94;
inline constexpr std::size_t kFirstFileBits = 96;
inline constexpr std::size_t kClientKind = 98;
inline constexpr std::size_t kSecondNumberBits = 100;
inline constexpr std::size_t kRefreshFlags = 102;
inline constexpr std::size_t kSideFileName = 104;
inline constexpr std::size_t kLaunchMode = 117;

inline constexpr std::size_t kCodeLength = 9;
inline constexpr std::size_t kSideFileNameLength = 13;

inline constexpr std::uint16_t kRefreshRequested = 0x1;
inline constexpr std::uint16_t kClearRequested = 0x2;
inline constexpr std::uint16_t kLaunchEnded = 0x4;
}  // namespace current_document

class CurrentDocument {
 public:
  CurrentDocument() { bytes_.fill(0); }
  explicit CurrentDocument(std::span<const std::uint8_t> bytes) {
    bytes_.fill(0);
    std::memcpy(bytes_.data(), bytes.data(), std::min(bytes.size(), bytes_.size()));
  }

  std::span<std::uint8_t, kCurrentDocumentSize> Bytes() { return bytes_; }
  std::span<const std::uint8_t, kCurrentDocumentSize> Bytes() const { return bytes_; }

  std::uint16_t Word(std::size_t offset) const { return core::GetLe16(&bytes_[offset]); }
  void SetWord(std::size_t offset, std::uint16_t value) { core::PutLe16(&bytes_[offset], value); }
  std::uint32_t Long(std::size_t offset) const { return core::GetLe32(&bytes_[offset]); }
  void SetLong(std::size_t offset, std::uint32_t value) { core::PutLe32(&bytes_[offset], value); }

  void SetBit(std::size_t offset, int index) {
    SetWord(offset, static_cast<std::uint16_t>(Word(offset) | (1u << index)));
  }
  void ClearBit(std::size_t offset, int index) {
    SetWord(offset, static_cast<std::uint16_t>(Word(offset) & ~(1u << index)));
  }
  bool Bit(std::size_t offset, int index) const { return (Word(offset) >> index) & 1u; }

  std::uint32_t DocumentNumber(int index) const {
    return Long(current_document::kDocumentNumbers + 4 * static_cast<std::size_t>(index));
  }
  void SetDocumentNumber(int index, std::uint32_t number) {
    SetLong(current_document::kDocumentNumbers + 4 * static_cast<std::size_t>(index), number);
  }
  std::uint16_t Version(int index) const {
    return Word(current_document::kVersions + 2 * static_cast<std::size_t>(index));
  }
  void SetVersion(int index, std::uint16_t version) {
    SetWord(current_document::kVersions + 2 * static_cast<std::size_t>(index), version);
  }

  std::string Text(std::size_t offset, std::size_t length) const {
    std::size_t n = 0;
    while (n < length && bytes_[offset + n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(&bytes_[offset]), n);
  }
  // Clears the field and writes at most length characters (no terminator when it is full).
  void SetText(std::size_t offset, std::size_t length, std::string_view text) {
    std::memset(&bytes_[offset], 0, length);
    std::memcpy(&bytes_[offset], text.data(), std::min(length, text.size()));
  }

  // What an expansion of call type 1, 5 or -6 keeps (see the layout above).
  CurrentDocument KeptForCommand() const {
    using namespace current_document;
    CurrentDocument kept;
    std::memcpy(&kept.bytes_[kApplicationCode], &bytes_[kApplicationCode], kCodeLength);
    std::memcpy(&kept.bytes_[kDatasetId], &bytes_[kDatasetId], kFileUsedBits - kDatasetId);
    kept.SetWord(kReadOnlyBits, Word(kReadOnlyBits));
    kept.SetWord(kSecondNumberBits, Word(kSecondNumberBits));
    return kept;
  }

 private:
  std::array<std::uint8_t, kCurrentDocumentSize> bytes_;
};

}  // namespace ql::storage
