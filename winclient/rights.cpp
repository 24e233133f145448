/*
 * Answers each question from a fresh copy of the context item; without a context the copy is
 * empty, so the range checks answer 0.
 */
#include "winclient/rights.h"

#include <cstdint>
#include <vector>

#include "core/session_context.h"

namespace ql::winclient {
namespace {

std::vector<std::uint8_t> ContextBytes(int item) {
  if (!core::ContextExists()) return {};
  std::vector<std::uint8_t> bytes(core::ContextItemSize(item), 0);
  core::GetContextItem(item, bytes);
  return bytes;
}

}  // namespace

int HasUserRight(int right) {
  if (right < 0) return 0;
  const std::vector<std::uint8_t> bytes = ContextBytes(core::kCtxUserRights);
  const std::size_t at = static_cast<std::size_t>(right / 8);
  if (at >= bytes.size()) return 0;
  // Right 86 is bit 6 of byte 10, since 86 / 8 = 10 and 86 % 8 = 6.
  return (bytes[at] & (1u << (right % 8))) != 0 ? 1 : 0;
}

int TestRightsTable(int byteIndex, int row, int mask) {
  if (byteIndex < 0 || row < 0) return 0;
  const std::vector<std::uint8_t> bytes = ContextBytes(core::kCtxRightsTable);
  // Byte 1 of row 2 is at 1 + 4 x 2 = 9.
  const std::size_t at = static_cast<std::size_t>(byteIndex) + 4 * static_cast<std::size_t>(row);
  if (at >= bytes.size()) return 0;
  return bytes[at] & mask;
}

}  // namespace ql::winclient
