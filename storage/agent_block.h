// AgentBlock: the 210 bytes that carry one request to the file-server agent and its reply
// back, the same on IPX and on the named pipe. Words are low byte first except where said.
//
//   offset size  request                                  reply
//     0     2    0
//     2     1    0                                        sub-error (non-zero with result -1)
//     3     2    checksum: the 16-bit sum of bytes 5 to 208; over IPX XORed with the
//                workstation's connection number on the server
//     5     2    request code (AgentRequest)              result: 0 success, -1 failure,
//                                                         1 still working (IPX progress)
//     7    79    first path, zero-terminated (zeros       7: u16 value; 9 to 208: 200 bytes
//                when absent)                             of answer data
//    86    79    second path or text (zeros when absent)
//   165     2    argument
//   IPX:  167 u16 the workstation's connection number, 169 7 bytes its login time (as the
//         client reports it), 176 4 bytes the user's bindery object id (high byte first)
//   pipe: 167 18 bytes the computer name, 185 21 bytes the user name (both zero-terminated,
//         from the LAN Manager workstation data), 206 u16 0, 208 u16 0
//
// Answer data of request 1 (file information): u16 words 0, 2, 4, 5, 6, 8 and 9 are the
// device, serial, mode, link count, owner, group and device of a FileInfoRecord, the four
// u32 from word 11 (byte 22) its size and access, change and creation times; the u32 at byte
// 71 is the server's time. Of request 2 (directory test): the attributes in word 21 (byte 42).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ql::storage {

inline constexpr std::size_t kAgentBlockSize = 210;
inline constexpr std::size_t kAgentPathField = 79;
inline constexpr std::size_t kAgentAnswerSize = 200;
using AgentBlock = std::array<std::uint8_t, kAgentBlockSize>;

namespace agent_request {
inline constexpr int kFileInfo = 1;
inline constexpr int kDirectoryTest = 2;
inline constexpr int kBeginAccess = 3;
inline constexpr int kFinishAccess = 4;
inline constexpr int kCopy = 5;
inline constexpr int kDelete = 6;
inline constexpr int kMakeDirectory = 7;
}  // namespace agent_request

inline constexpr int kAgentSuccess = 0;
inline constexpr int kAgentFailure = -1;
inline constexpr int kAgentWorking = 1;

struct AgentRequestFields {
  int code = 0;
  std::string first, second;
  std::uint16_t argument = 0;
};

// False (and nothing built) when a text does not fit its field: a cut path would name another
// file.
bool BuildAgentRequest(const AgentRequestFields& fields, AgentBlock& block);
void PutIpxIdentity(AgentBlock& block, std::uint16_t connectionNumber, const std::uint8_t* loginTime,
                    const std::uint8_t* objectId);
void PutPipeIdentity(AgentBlock& block, std::string_view computer, std::string_view user);
// Sets the checksum word and answers the value it held before.
std::uint16_t ChecksumAgentBlock(AgentBlock& block);

struct AgentReply {
  std::int16_t result = 0;
  std::uint8_t subError = 0;
  std::uint16_t value = 0;
  std::array<std::uint8_t, kAgentAnswerSize> data{};
};
AgentReply ReadAgentReply(const AgentBlock& block);

// The agent's side (test peers).
AgentRequestFields ReadAgentRequest(const AgentBlock& block);
void BuildAgentReply(AgentBlock& block, const AgentReply& reply);

}  // namespace ql::storage
