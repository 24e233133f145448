// The choice block: what the choice dialog (and the character-cell form of the same choices)
// leaves for the driver. It is the form's record, so its layout is fixed:
//
//   offset  size  field
//     0       1   mode letter "A", "N", "S" or "D"
//     1      68   dataset directory: the connection string up to its last colon (text)
//    69      88   second directory of mode "D", ending in a backslash once chosen (text)
//   157      50   25 table slots, 16 bits each, little-endian: k when table k is chosen, else -1
//
// Text fields hold at most their size - 1 characters and a terminator.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ql::rebuild {

inline constexpr int kTableSlots = 25;
inline constexpr std::size_t kChoiceBlockSize = 207;
inline constexpr std::size_t kModeAt = 0;
inline constexpr std::size_t kDatasetDirectoryAt = 1;
inline constexpr std::size_t kDatasetDirectoryLength = 68;
inline constexpr std::size_t kSecondDirectoryAt = 69;
inline constexpr std::size_t kSecondDirectoryLength = 88;
inline constexpr std::size_t kTableSlotsAt = 157;

class ChoiceBlock {
 public:
  ChoiceBlock() { Clear(); }

  // Zeroes the block, every slot -1.
  void Clear();

  char Mode() const { return static_cast<char>(bytes_[kModeAt]); }
  void SetMode(char mode) { bytes_[kModeAt] = static_cast<std::uint8_t>(mode); }

  std::string DatasetDirectory() const { return Text(kDatasetDirectoryAt, kDatasetDirectoryLength); }
  void SetDatasetDirectory(std::string_view text) { SetText(kDatasetDirectoryAt, kDatasetDirectoryLength, text); }
  std::string SecondDirectory() const { return Text(kSecondDirectoryAt, kSecondDirectoryLength); }
  void SetSecondDirectory(std::string_view text) { SetText(kSecondDirectoryAt, kSecondDirectoryLength, text); }

  // Slot k (0..24); -1 outside.
  std::int16_t Slot(int k) const;
  void SetSlot(int k, std::int16_t value);
  void FillSlots(std::int16_t value);
  std::array<std::int16_t, kTableSlots> Slots() const;

  std::uint8_t* Bytes() { return bytes_.data(); }

 private:
  std::string Text(std::size_t at, std::size_t size) const;
  void SetText(std::size_t at, std::size_t size, std::string_view text);

  std::array<std::uint8_t, kChoiceBlockSize> bytes_{};
};

}  // namespace ql::rebuild
