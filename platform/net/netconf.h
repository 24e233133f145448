// The network configuration of the emulated workstation: the file that QL_NETCONF names.
//
// Format: lines of `key = value` under `[section]` headers; `#` or `;` starts a comment line;
// blanks around keys and values are dropped; section and key names are compared without case;
// a key may be given more than once (every value is kept, in order). Lines before the first
// header belong to the section "". A line that is neither is ignored and listed in Problems().
//
// Each part of the network layer reads its own section (the network client reads
// [corvanet], the DOS services [dos], the redirector [redirector], the TCP/IP kernel [tcpip],
// the DECnet library [decnet]); a new part adds a section and reads it through the same
// accessors. Unset QL_NETCONF, or a file that cannot be read, is an empty configuration: no
// network software is loaded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ql::net {

class NetConfig {
 public:
  struct Entry {
    std::string section;  // lower case
    std::string key;      // lower case
    std::string value;
  };

  static NetConfig Parse(std::string_view text);

  // The last value of the key, or nullopt.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  // Every value of the key, in file order.
  std::vector<std::string> Values(std::string_view section, std::string_view key) const;
  // Value(...) read as a decimal or 0x-hexadecimal number; `fallback` when absent or not a
  // number.
  long Number(std::string_view section, std::string_view key, long fallback) const;
  // Value(...) read as yes/no (on/off, true/false, 1/0); `fallback` otherwise.
  bool Flag(std::string_view section, std::string_view key, bool fallback) const;

  const std::vector<Entry>& Entries() const { return entries_; }
  const std::vector<std::string>& Problems() const { return problems_; }

 private:
  std::vector<Entry> entries_;
  std::vector<std::string> problems_;
};

// The words of a text separated by blanks or tabs (a setting's value of several words).
std::vector<std::string> SplitWords(std::string_view text);

// A time-out setting in milliseconds, as Number(...) held to 0 .. 1 hour.
int TimeoutSetting(const NetConfig& config, std::string_view section, std::string_view key, int fallback);

// The configuration of this process: QL_NETCONF read once on first use.
const NetConfig& CurrentNetConfig();
// Reads QL_NETCONF again.
void ReloadNetConfig();
// Tests: use this text instead of the file (until the next ReloadNetConfig).
void SetNetConfigText(std::string_view text);

}  // namespace ql::net
