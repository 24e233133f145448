/*
 * Builds the query datagrams of the two name protocols and judges the answers, without touching a
 * socket or keeping any state. An answer is first compared with what was asked; only when it
 * belongs to the question does its content decide between an address, asking the next server and
 * giving up. The DNS query also serves as the pattern for checking its answer, so ReadDnsAnswer
 * needs the very bytes that were sent.
 */
#include "dos/name_queries.h"

#include <algorithm>

namespace ql::dos {
namespace {

constexpr std::size_t kDnsHeader = 12;
constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kTypeCname = 5;

// Reads the high byte first, as DNS sends numbers: 0x01 0x2C gives 300. The caller must have
// checked that both bytes are there.
std::uint16_t Get16(std::span<const std::uint8_t> m, std::size_t at) {
  return static_cast<std::uint16_t>(m[at] << 8 | m[at + 1]);
}

std::uint8_t Upper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c; }

// Writes each label after its length: "ab.c" becomes 2 A B 1 C. The closing zero is left to
// EncodeDnsName, which may add a domain first. Empty labels, as in "a..b" or "host.", are refused.
bool AppendLabels(std::string_view name, std::vector<std::uint8_t>& out) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t dot = std::min(name.find('.', at), name.size());
    const std::string_view label = name.substr(at, dot - at);
    if (label.empty() || label.size() > kMaxDnsLabel) return false;
    out.push_back(static_cast<std::uint8_t>(label.size()));
    for (char c : label) out.push_back(Upper(static_cast<std::uint8_t>(c)));
    if (dot == name.size()) return true;
    at = dot + 1;
  }
}

}  // namespace

std::vector<std::uint8_t> BuildIen116Query(std::string_view name) {
  const std::size_t n = std::min<std::size_t>(name.size(), 255);
  std::vector<std::uint8_t> query(2 + n);
  query[0] = 1;
  query[1] = static_cast<std::uint8_t>(n);
  std::copy_n(name.begin(), n, query.begin() + 2);
  return query;
}

AnswerOutcome ReadIen116Answer(std::span<const std::uint8_t> answer, std::string_view name) {
  const std::size_t m = std::min<std::size_t>(name.size(), 255);
  if (answer.size() < m + 2 || answer[0] != 1 || answer[1] != m) return {};
  // The server repeats the name asked for, and this protocol's query has no identification, so the
  // repeated name is what ties an answer to it. Case must match here.
  if (!std::equal(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(m), answer.begin() + 2)) return {};
  // After the name come a type of 2, a length of 4 and the address. For a 5-letter name these are
  // at 7, 8 and 9 to 12, so 13 bytes are needed.
  if (answer.size() < m + 8 || answer[2 + m] != 2 || answer[3 + m] != 4) return {AnswerVerdict::kAskNext};
  return {AnswerVerdict::kAddress, MakeIpAddress(answer[4 + m], answer[5 + m], answer[6 + m], answer[7 + m])};
}

std::optional<std::vector<std::uint8_t>> EncodeDnsName(std::string_view name, std::string_view domain) {
  std::vector<std::uint8_t> out;
  if (!AppendLabels(name, out)) return std::nullopt;
  if (name.find('.') == std::string_view::npos && !domain.empty() && !AppendLabels(domain, out)) return std::nullopt;
  out.push_back(0);
  // The limit covers the length bytes and the closing zero too: "host" with domain "lan" takes 10
  // bytes.
  if (out.size() > kMaxDnsName) return std::nullopt;
  return out;
}

std::vector<std::uint8_t> BuildDnsQuery(std::uint16_t identification, std::span<const std::uint8_t> encodedName) {
  std::vector<std::uint8_t> query(kDnsHeader + encodedName.size() + 4, 0);
  // The byte order does not matter, because ReadDnsAnswer compares these two bytes with the query
  // as they stand.
  query[0] = static_cast<std::uint8_t>(identification);
  query[1] = static_cast<std::uint8_t>(identification >> 8);
  query[2] = 0x01;  // recursion desired
  query[5] = 1;     // one question
  std::copy(encodedName.begin(), encodedName.end(), query.begin() + kDnsHeader);
  query[query.size() - 3] = 1;  // type A
  query[query.size() - 1] = 1;  // class IN
  return query;
}

std::optional<std::size_t> SkipDnsName(std::span<const std::uint8_t> message, std::size_t at) {
  while (at < message.size()) {
    const std::uint8_t length = message[at];
    if (length == 0) return at + 1;
    if ((length & 0xC0) != 0) {
      if (at + 2 > message.size()) return std::nullopt;
      // A compression pointer takes two bytes and ends the name. It is not followed, so pointers
      // that form a circle cannot trap the loop.
      return at + 2;
    }
    at += 1 + length;
  }
  return std::nullopt;
}

AnswerOutcome ReadDnsAnswer(std::span<const std::uint8_t> answer, std::span<const std::uint8_t> query) {
  AnswerOutcome outcome;
  // Relies on a query from BuildDnsQuery; one shorter than the header would make this subtraction
  // wrap around.
  const std::size_t questionLength = query.size() - kDnsHeader;
  if (answer.size() < kDnsHeader + questionLength) return outcome;
  // A set top bit in the third byte marks a response, so a query sent back unchanged is not taken
  // for an answer.
  if (answer[0] != query[0] || answer[1] != query[1] || (answer[2] & 0x80) == 0) return outcome;
  if (Get16(answer, 4) != 1) return outcome;
  for (std::size_t i = 0; i < questionLength; ++i)
    if (Upper(answer[kDnsHeader + i]) != Upper(query[kDnsHeader + i])) return outcome;

  if ((answer[3] & 0x0F) != 0) return {AnswerVerdict::kAskNext};
  const std::uint16_t count = Get16(answer, 6);
  if (count == 0) return {AnswerVerdict::kStopAsking};
  std::size_t at = kDnsHeader + questionLength;
  for (std::uint16_t i = 0; i < count; ++i) {
    const auto afterName = SkipDnsName(answer, at);
    // The 10 bytes after the name are type, class, time to live and data length; they must be
    // present before they are read.
    if (!afterName || *afterName + 10 > answer.size()) return {AnswerVerdict::kAskNext};
    const std::uint16_t type = Get16(answer, *afterName);
    const std::size_t dataLength = Get16(answer, *afterName + 8);
    const std::size_t data = *afterName + 10;
    if (data + dataLength > answer.size()) return {AnswerVerdict::kAskNext};
    // An alias record is stepped over, since the address of the name it points to may follow in
    // the same answer.
    if (type == kTypeCname) {
      at = data + dataLength;
      continue;
    }
    if (type != kTypeA) return {AnswerVerdict::kStopAsking};
    if (dataLength != 4) return {AnswerVerdict::kAskNext};
    return {AnswerVerdict::kAddress, MakeIpAddress(answer[data], answer[data + 1], answer[data + 2], answer[data + 3])};
  }
  return {AnswerVerdict::kStopAsking};
}

}  // namespace ql::dos
