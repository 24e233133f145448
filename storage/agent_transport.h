// The two ways an AgentBlock (agent_block.h) reaches the file-server agent:
//  - IPX: one packet of type 4 to the agent's socket 85E7h at the network and node of the
//    server's NET_ADDRESS, from a socket opened for the exchange; up to six sends two seconds
//    apart, a progress reply (result 1) starting the count again. Only a reply of a whole
//    block from the agent's own address is taken, and the whole exchange ends after
//    kAgentExchangeDeadlineMs however often the agent says it is still working.
//  - the named pipe "\\SERVER\PIPE\DQLPIPE" in message mode: one block written, one read,
//    each within three seconds; a reply shorter than a block is a read failure.
// Waits count on the injectable clock and end on the socket's own readiness (no window, no
// interrupt-time routine). Every failure shows its message in an error box (ShowAgentError)
// and answers a non-zero code.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "storage/agent_block.h"

namespace ql::storage {

inline constexpr int kAgentTransportNone = 0;
inline constexpr int kAgentTransportIpx = 1;
inline constexpr int kAgentTransportPipe = 2;

inline constexpr std::uint16_t kAgentSocket = 0x85E7;
inline constexpr int kAgentSends = 6;
inline constexpr int kAgentResendMs = 2000;
inline constexpr int kAgentExchangeDeadlineMs = 60000;
inline constexpr int kAgentPipeSeconds = 3;

// Answers of the transports besides the reply's result (0 or -1).
inline constexpr int kIpxSetupFailed = 2;
inline constexpr int kIpxNoAnswer = 3;
inline constexpr int kPipeOpenFailed = 1;
inline constexpr int kPipeReadFailed = 2;
inline constexpr int kPipeWriteFailed = 3;
inline constexpr int kPipeTimedOut = 5;

// `answer` (when not empty) receives the reply's 200 bytes of answer data, `value` its value
// word. Transport 0 (or any other) answers 2.
int SendAgentRequest(int transport, std::string_view server, const AgentRequestFields& request,
                     std::span<std::uint8_t> answer, std::uint16_t& value);
int SendAgentIpx(std::string_view server, const AgentRequestFields& request, std::span<std::uint8_t> answer,
                 std::uint16_t& value);
int SendAgentPipe(std::string_view server, const AgentRequestFields& request, std::span<std::uint8_t> answer,
                  std::uint16_t& value);
// 0, 1 open failed, 2 read failed, 3 write failed, 5 time-out.
int TransactPipe(std::string_view pipeName, std::span<const std::uint8_t> request, std::span<std::uint8_t> reply,
                 std::size_t& bytesRead, int seconds);

// Tests: the overall deadline of an IPX exchange (0: kAgentExchangeDeadlineMs again).
void SetAgentExchangeDeadline(int ms);

// Copies the text into LastErrorText and shows it (error box mode 2).
void ShowAgentError(std::string_view text);
// "%s: %u" of string 532 and the code.
std::string FormatAgentError(int code);

}  // namespace ql::storage
