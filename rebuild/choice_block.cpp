/*
 * Holds the choices in one byte array and reads or writes each field at its fixed offset, so the
 * array itself can serve as the form's record. Slot numbers outside 0 to 24 are ignored on writing
 * and read as -1.
 */
#include "rebuild/choice_block.h"

#include <algorithm>
#include <cstring>

#include "core/byte_order.h"

namespace ql::rebuild {

static_assert(kTableSlotsAt + 2 * kTableSlots == kChoiceBlockSize, "the slots end the block");

void ChoiceBlock::Clear() {
  bytes_.fill(0);
  // Zeroed slots would read as table 0 chosen in each of them.
  FillSlots(-1);
}

std::int16_t ChoiceBlock::Slot(int k) const {
  if (k < 0 || k >= kTableSlots) return -1;
  // Slot 2, for example, lies at 157 + 2 x 2 = 161.
  return static_cast<std::int16_t>(core::GetLe16(&bytes_[kTableSlotsAt + 2 * static_cast<std::size_t>(k)]));
}

void ChoiceBlock::SetSlot(int k, std::int16_t value) {
  if (k < 0 || k >= kTableSlots) return;
  core::PutLe16(&bytes_[kTableSlotsAt + 2 * static_cast<std::size_t>(k)], static_cast<std::uint16_t>(value));
}

void ChoiceBlock::FillSlots(std::int16_t value) {
  for (int k = 0; k < kTableSlots; ++k) SetSlot(k, value);
}

std::array<std::int16_t, kTableSlots> ChoiceBlock::Slots() const {
  std::array<std::int16_t, kTableSlots> slots{};
  for (int k = 0; k < kTableSlots; ++k) slots[static_cast<std::size_t>(k)] = Slot(k);
  return slots;
}

std::string ChoiceBlock::Text(std::size_t at, std::size_t size) const {
  const char* text = reinterpret_cast<const char*>(&bytes_[at]);
  return std::string(text, strnlen(text, size - 1));
}

void ChoiceBlock::SetText(std::size_t at, std::size_t size, std::string_view text) {
  // Clearing the whole field first leaves no tail of a longer old text and supplies the
  // terminator.
  std::memset(&bytes_[at], 0, size);
  std::memcpy(&bytes_[at], text.data(), std::min(text.size(), size - 1));
}

}  // namespace ql::rebuild
