// LAN Manager named pipes of the emulated network, in message mode: each pipe is a Unix
// SOCK_SEQPACKET socket in the directory QL_PIPEDIR, so that one write is one message, as
// message-mode pipes kept their messages apart. Names map to sockets as
//   \\SERVER\PIPE\NAME[\MORE]   ->  $QL_PIPEDIR/server/name[/more]
//   \PIPE\NAME[\MORE]           ->  $QL_PIPEDIR/name[/more]            (a pipe of this machine)
// in lower case, "/" also separating. Without QL_PIPEDIR, or for a name with an empty, "." or
// ".." component or a socket path too long for the system, there is no such pipe.
//
// Handles are the socket descriptors. Answers are DOS error numbers: 2 no such pipe, 231 all
// its instances busy (the server does not take the connection), 232 no data yet (no-wait
// mode), 234 a message longer than the buffer (the rest is lost), 109 the other end closed,
// 6 a bad handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ql::net {

inline constexpr int kPipeNotFound = 2;
inline constexpr int kPipeBadHandle = 6;
inline constexpr int kPipeBroken = 109;
inline constexpr int kPipeBusy = 231;
inline constexpr int kPipeNoData = 232;
inline constexpr int kPipeMoreData = 234;

// DosSetNmPHandState: bit 15 no-wait, bits 8-9 read mode (1 message).
inline constexpr unsigned kPipeNoWait = 0x8000;
inline constexpr unsigned kPipeReadMessages = 0x0100;

std::optional<std::string> PipeSocketPath(std::string_view pipeName);

// The client end: open for reading and writing, in wait mode until the state is set.
int OpenPipe(std::string_view pipeName, int& handle);
int SetPipeHandleState(int handle, unsigned state);
// `written` is 0 when a no-wait pipe could not take the message yet.
int WritePipe(int handle, std::span<const std::uint8_t> message, std::size_t& written);
// One message; 232 when none is there yet on a no-wait pipe.
int ReadPipe(int handle, std::span<std::uint8_t> buffer, std::size_t& read);
// Waits (as WaitReadable does) up to `ms` for a message or the other end's close.
bool WaitPipe(int handle, int ms);
void ClosePipe(int handle);

// The server end, for test peers: a listening socket for the pipe (replacing a stale one),
// or -1. Accept its connections with accept(2).
int ListenPipe(std::string_view pipeName);

}  // namespace ql::net
