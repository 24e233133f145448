/*
 * Parses configuration text into a list of section, key and value entries and answers lookups in
 * it. Parse lowers section and key names, and Value and Values lower what they are asked for, so
 * plain comparison ignores case; Number and Flag build on Value. The process shares one
 * configuration: CurrentNetConfig fills it on first use, and ReloadNetConfig and SetNetConfigText
 * replace its contents, so a reference obtained earlier sees the new entries.
 */
#include "platform/net/netconf.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ql::net {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

NetConfig& Current() {
  static NetConfig config;
  return config;
}
bool& Loaded() {
  static bool loaded = false;
  return loaded;
}

}  // namespace

NetConfig NetConfig::Parse(std::string_view text) {
  NetConfig config;
  std::string section;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // On a last line without a newline, end is npos and substr takes all that is left.
    const std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    const std::string_view line = Trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[') {
      // After a header without its closing bracket the previous section stays in force. A lone "["
      // ends here too, so the length minus 2 below cannot wrap.
      if (line.back() != ']') {
        config.problems_.push_back("line " + std::to_string(lineNumber) + ": " + std::string(line));
        continue;
      }
      section = Lower(Trim(line.substr(1, line.size() - 2)));
      continue;
    }
    // The first "=" divides, so "a = b=c" has the value "b=c".
    const auto equals = line.find('=');
    const std::string_view key = equals == std::string_view::npos ? "" : Trim(line.substr(0, equals));
    if (key.empty()) {
      config.problems_.push_back("line " + std::to_string(lineNumber) + ": " + std::string(line));
      continue;
    }
    config.entries_.push_back({section, Lower(key), std::string(Trim(line.substr(equals + 1)))});
  }
  return config;
}

std::optional<std::string> NetConfig::Value(std::string_view section, std::string_view key) const {
  const std::string s = Lower(section), k = Lower(key);
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->section == s && it->key == k) return it->value;
  }
  return std::nullopt;
}

std::vector<std::string> NetConfig::Values(std::string_view section, std::string_view key) const {
  const std::string s = Lower(section), k = Lower(key);
  std::vector<std::string> values;
  for (const Entry& e : entries_) {
    if (e.section == s && e.key == k) values.push_back(e.value);
  }
  return values;
}

long NetConfig::Number(std::string_view section, std::string_view key, long fallback) const {
  const auto value = Value(section, key);
  // strtol would let an empty value pass as 0, since its end pointer would already be at the
  // closing zero.
  if (!value || value->empty()) return fallback;
  char* end = nullptr;
  const long n = std::strtol(value->c_str(), &end, 0);
  // The whole value must be used up: "0x20" gives 32, while "30s" stops at the s and gives the
  // fallback.
  return end != nullptr && *end == '\0' ? n : fallback;
}

bool NetConfig::Flag(std::string_view section, std::string_view key, bool fallback) const {
  const auto value = Value(section, key);
  if (!value) return fallback;
  const std::string v = Lower(*value);
  if (v == "yes" || v == "on" || v == "true" || v == "1") return true;
  if (v == "no" || v == "off" || v == "false" || v == "0") return false;
  return fallback;
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto start = text.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    // After the last word find_first_of gives npos, which min turns into the text's length.
    const auto end = std::min(text.find_first_of(" \t", start), text.size());
    words.emplace_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

int TimeoutSetting(const NetConfig& config, std::string_view section, std::string_view key, int fallback) {
  // Clamped as a long before the cast, so the result fits an int: 5000000 becomes 3600000 and -1
  // becomes 0.
  return static_cast<int>(std::clamp(config.Number(section, key, fallback), 0L, 3600000L));
}

const NetConfig& CurrentNetConfig() {
  if (!Loaded()) ReloadNetConfig();
  return Current();
}

void ReloadNetConfig() {
  // Set before reading, so a missing file counts as an empty configuration and is not tried again
  // at the next use.
  Loaded() = true;
  Current() = NetConfig();
  const char* path = std::getenv("QL_NETCONF");
  if (path == nullptr || *path == '\0') return;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  Current() = NetConfig::Parse(text.str());
}

void SetNetConfigText(std::string_view text) {
  // Without this the first CurrentNetConfig would load the file over the text.
  Loaded() = true;
  Current() = NetConfig::Parse(text);
}

}  // namespace ql::net
