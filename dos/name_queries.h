// The two name-server protocols of the host lookup, as the resolver writes its questions and
// reads the answers (all numbers high byte first unless said otherwise).
//
// IEN 116 (UDP port 42): the question is item type 1 (a name), its length n and the n
// characters. The answer repeats that item and adds item type 2 (an address) of length 4 with
// the address: bytes 0 = 1, 1 = n, 2..n+1 the name, n+2 = 2, n+3 = 4, n+4..n+7 the address.
//
// DNS (UDP port 53): a 12-byte header (identification, stored low byte first; flags 0100h
// "recursion desired"; one question; no other records), the question name as length-prefixed
// labels ending with the root label, type 1 (A) and class 1 (IN). An answer is a response
// (flags bit 15) with the same identification and the question echoed (one question, the same
// name in any case, type and class); the low 4 bits of byte 3 are its response code, bytes 6-7
// its answer count. Each answer: a name (labels, or a 2-byte compression pointer, flagged by
// the top two bits of a length byte), type, class, a 4-byte time to live, the data length and
// the data (4 bytes of address for type 1; a name for type 5, CNAME).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dos/sockets.h"

namespace ql::dos {

inline constexpr std::size_t kMaxDnsLabel = 63;
inline constexpr std::size_t kMaxDnsName = 255;

enum class AnswerVerdict {
  kNotOurs,     // not an answer to this question: ignored, the wait goes on
  kAddress,     // the address was found
  kAskNext,     // an answer without an address, a failure code, or one that cannot be read:
                // the next server
  kStopAsking,  // (DNS) no answer records, or a record of another type: nobody knows the name
};
struct AnswerOutcome {
  AnswerVerdict verdict = AnswerVerdict::kNotOurs;
  IpAddress address = 0;
};

std::vector<std::uint8_t> BuildIen116Query(std::string_view name);
// Reads an answer to BuildIen116Query(name): it must repeat the name.
AnswerOutcome ReadIen116Answer(std::span<const std::uint8_t> answer, std::string_view name);

// The name upper-cased as labels split at dots, with the labels of `domain` after a name that
// has no dot, and the root label; nullopt when a label is empty or longer than 63 characters or
// the whole is longer than 255 bytes.
std::optional<std::vector<std::uint8_t>> EncodeDnsName(std::string_view name, std::string_view domain);
std::vector<std::uint8_t> BuildDnsQuery(std::uint16_t identification, std::span<const std::uint8_t> encodedName);
// The offset after the name at `at` (a zero byte ends it one byte on, a compression pointer
// two bytes on), or nullopt when the name runs past the message.
std::optional<std::size_t> SkipDnsName(std::span<const std::uint8_t> message, std::size_t at);

// Reads an answer to `query` (CNAME records stepped over), within the answer's length.
AnswerOutcome ReadDnsAnswer(std::span<const std::uint8_t> answer, std::span<const std::uint8_t> query);

}  // namespace ql::dos
