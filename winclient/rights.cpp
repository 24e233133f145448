#include "winclient/rights.h"

#include <cstdint>
#include <vector>

#include "core/session_context.h"

namespace ql::winclient {
namespace {

int TestBit(int item, int bit) {
  if (bit < 0 || !core::ContextExists()) return 0;
  std::vector<std::uint8_t> bytes(core::ContextItemSize(item), 0);
  const std::size_t at = static_cast<std::size_t>(bit / 8);
  if (at >= bytes.size()) return 0;
  core::GetContextItem(item, bytes);
  return (bytes[at] & (1u << (bit % 8))) != 0 ? 1 : 0;
}

}  // namespace

int HasUserRight(int right) { return TestBit(core::kCtxUserRights, right); }

int TestRightsTable(int entry) { return TestBit(core::kCtxRightsTable, entry); }

}  // namespace ql::winclient
