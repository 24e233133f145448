/*
 * Packs and unpacks the agent's fixed block by byte offset, for the asking and the answering side.
 * A request is put together in order: BuildAgentRequest clears the block and writes the paths, one
 * of the two identity writers fills the bytes from 167, and ChecksumAgentBlock comes last because
 * its sum covers those bytes too. BuildAgentReply sets its own checksum.
 */
#include "storage/agent_block.h"

#include <algorithm>

#include "core/byte_order.h"

namespace ql::storage {
namespace {

constexpr std::size_t kChecksumAt = 3;
constexpr std::size_t kCodeAt = 5;
constexpr std::size_t kFirstAt = 7;
constexpr std::size_t kSecondAt = 86;
constexpr std::size_t kArgumentAt = 165;
constexpr std::size_t kIdentityAt = 167;
constexpr std::size_t kLoginTimeAt = 169;
constexpr std::size_t kObjectIdAt = 176;
constexpr std::size_t kComputerField = 18;
constexpr std::size_t kUserAt = 185;
constexpr std::size_t kUserField = 21;
// Replies reuse the bytes from 7 on, where a request holds its first path, so a block is read
// either as a request or as a reply.
constexpr std::size_t kValueAt = 7;
constexpr std::size_t kDataAt = 9;
constexpr std::size_t kSubErrorAt = 2;

// Clears the field before copying and stops one byte short of its end, so the text stays
// zero-terminated: the 18-byte computer field holds 17 characters.
void PutText(AgentBlock& block, std::size_t at, std::size_t field, std::string_view text) {
  std::fill_n(block.begin() + static_cast<std::ptrdiff_t>(at), field, 0);
  std::copy_n(text.begin(), std::min(text.size(), field - 1), block.begin() + static_cast<std::ptrdiff_t>(at));
}

std::string TextOf(const AgentBlock& block, std::size_t at, std::size_t field) {
  const auto begin = block.begin() + static_cast<std::ptrdiff_t>(at);
  return std::string(begin, std::find(begin, begin + static_cast<std::ptrdiff_t>(field), 0));
}

}  // namespace

bool BuildAgentRequest(const AgentRequestFields& fields, AgentBlock& block) {
  // The terminator needs a byte, so 78 characters fit and 79 are refused, before the block is
  // touched.
  if (fields.first.size() >= kAgentPathField || fields.second.size() >= kAgentPathField) return false;
  block.fill(0);
  core::PutLe16(block.data() + kCodeAt, static_cast<std::uint16_t>(fields.code));
  PutText(block, kFirstAt, kAgentPathField, fields.first);
  PutText(block, kSecondAt, kAgentPathField, fields.second);
  core::PutLe16(block.data() + kArgumentAt, fields.argument);
  return true;
}

void PutIpxIdentity(AgentBlock& block, std::uint16_t connectionNumber, const std::uint8_t* loginTime,
                    const std::uint8_t* objectId) {
  core::PutLe16(block.data() + kIdentityAt, connectionNumber);
  std::copy_n(loginTime, 7, block.begin() + kLoginTimeAt);
  std::copy_n(objectId, 4, block.begin() + kObjectIdAt);
}

void PutPipeIdentity(AgentBlock& block, std::string_view computer, std::string_view user) {
  PutText(block, kIdentityAt, kComputerField, computer);
  PutText(block, kUserAt, kUserField, user);
  // Zeroes bytes 206 to 209, the rest of the block after the user name.
  std::fill(block.begin() + kUserAt + kUserField, block.end(), 0);
}

std::uint16_t ChecksumAgentBlock(AgentBlock& block) {
  const std::uint16_t previous = core::GetLe16(block.data() + kChecksumAt);
  std::uint16_t sum = 0;
  // Starts after the checksum word and stops before byte 209. The sum wraps at 16 bits.
  for (std::size_t i = kCodeAt; i < kAgentBlockSize - 1; ++i) sum = static_cast<std::uint16_t>(sum + block[i]);
  core::PutLe16(block.data() + kChecksumAt, sum);
  return previous;
}

AgentReply ReadAgentReply(const AgentBlock& block) {
  AgentReply reply;
  reply.subError = block[kSubErrorAt];
  // The signed cast turns the stored word 0xFFFF back into -1.
  reply.result = static_cast<std::int16_t>(core::GetLe16(block.data() + kCodeAt));
  reply.value = core::GetLe16(block.data() + kValueAt);
  std::copy_n(block.begin() + kDataAt, kAgentAnswerSize, reply.data.begin());
  return reply;
}

AgentRequestFields ReadAgentRequest(const AgentBlock& block) {
  return {core::GetLe16(block.data() + kCodeAt), TextOf(block, kFirstAt, kAgentPathField),
          TextOf(block, kSecondAt, kAgentPathField), core::GetLe16(block.data() + kArgumentAt)};
}

void BuildAgentReply(AgentBlock& block, const AgentReply& reply) {
  block.fill(0);
  block[kSubErrorAt] = reply.subError;
  core::PutLe16(block.data() + kCodeAt, static_cast<std::uint16_t>(reply.result));
  core::PutLe16(block.data() + kValueAt, reply.value);
  std::copy(reply.data.begin(), reply.data.end(), block.begin() + kDataAt);
  ChecksumAgentBlock(block);
}

}  // namespace ql::storage
