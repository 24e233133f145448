/*
 * Reads host records one at a time from a text file and searches them by name or by address. All
 * functions share the state behind State(): the remembered path, the open stream and a single
 * entry. Both searches rewind the file through OpenHostsFile and then call ReadHostsEntry until a
 * record matches, so a search made while walking the table with ReadHostsEntry loses the caller's
 * place.
 */
#include "dos/hosts_table.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/dosfs/text_stream.h"
#include "platform/net/netconf.h"

namespace ql::dos {
namespace {

constexpr std::size_t kMaxLine = 511;

struct HostsFile {
  std::optional<std::string> path;  // the file found (or last tried) on the first open
  std::unique_ptr<dosfs::TextStream> stream;
  // Once set it stays set, whatever later calls of OpenHostsFile pass, until ForgetHostsFile
  // replaces the whole state.
  bool keep = false;
  // ReadHostsEntry and FindHostByName return a pointer to this one, so the next record read
  // overwrites what an earlier caller still holds.
  HostEntry entry;
};

HostsFile& State() {
  static HostsFile file;
  return file;
}

bool OpenPath(const std::string& path) {
  auto stream = std::make_unique<dosfs::TextStream>();
  if (!stream->Open(path, dosfs::TextStream::Mode::kRead)) return false;
  State().stream = std::move(stream);
  return true;
}

// With PATH "C:\NET;;D:\" the list is HOSTS, C:\NET\HOSTS, D:\HOSTS: the empty part is skipped and
// a closing backslash is not doubled.
std::vector<std::string> CandidatePaths() {
  std::vector<std::string> paths{"HOSTS"};
  const char* path = std::getenv("PATH");
  const std::string directories = path != nullptr ? path : "";
  for (std::size_t at = 0; at < directories.size();) {
    const std::size_t end = std::min(directories.find(';', at), directories.size());
    std::string directory = directories.substr(at, end - at);
    at = end + 1;
    if (!directory.empty() && directory.back() == '\\') directory.pop_back();
    if (!directory.empty()) paths.push_back(directory + "\\HOSTS");
  }
  return paths;
}

// The next line of at most kMaxLine characters; false at the end.
bool ReadLine(dosfs::TextStream& stream, std::string& line) {
  line.clear();
  for (;;) {
    const int c = stream.GetChar();
    if (c < 0) return !line.empty();
    if (c == '\n') return true;
    line.push_back(static_cast<char>(c));
    // The newline after exactly kMaxLine characters is still unread and comes back as an empty
    // line, which ParseHostsLine skips.
    if (line.size() == kMaxLine) return true;
  }
}

// Fills the entry from a line; false for a line that holds none.
bool ParseHostsLine(std::string_view line, HostEntry& entry) {
  if (line.empty() || line[0] == '#') return false;
  line = line.substr(0, line.find('#'));
  const auto separator = line.find_first_of(" \t");
  if (separator == std::string_view::npos) return false;
  const auto words = net::SplitWords(line.substr(separator));
  if (words.empty()) return false;
  // Cleared only once the line is known to hold a record; otherwise aliases of the record before
  // would stay in the list.
  entry = HostEntry{};
  entry.addresses.push_back(ParseIpAddress(line.substr(0, separator)));
  entry.name = words[0];
  for (std::size_t i = 1; i < words.size() && entry.aliases.size() < kMaxHostAliases; ++i)
    entry.aliases.push_back(words[i]);
  return true;
}

void CloseUnlessKept() {
  // Only the stream goes. The entry stays in the state, so the pointer FindHostByName returns is
  // still valid after this.
  if (!State().keep) State().stream.reset();
}

}  // namespace

IpAddress ParseIpAddress(std::string_view text) {
  std::vector<unsigned> parts;
  unsigned value = 0;
  bool digits = false;
  for (char c : text) {
    if (c == '.') {
      // Refuses a dot with no digits before it, as in ".1" or "1..2", and a fourth dot.
      if (!digits || parts.size() == 3) return kNoIpAddress;
      parts.push_back(value);
      value = 0;
      digits = false;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<unsigned>(c - '0');
      // Checked after each digit, so the value never grows past 2559 and cannot overflow however
      // long the text is.
      if (value > 255) return kNoIpAddress;
      digits = true;
    } else {
      return kNoIpAddress;
    }
  }
  if (!digits) return kNoIpAddress;
  parts.push_back(value);
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(parts[i]); };
  switch (parts.size()) {
    case 2: return MakeIpAddress(byte(0), 0, 0, byte(1));
    case 3: return MakeIpAddress(byte(0), 0, byte(1), byte(2));
    case 4: return MakeIpAddress(byte(0), byte(1), byte(2), byte(3));
    default: return kNoIpAddress;
  }
}

bool OpenHostsFile(bool keep) {
  HostsFile& file = State();
  if (keep) file.keep = true;
  if (!file.path) {
    for (const std::string& candidate : CandidatePaths()) {
      // Stored before the attempt: when no candidate opens, the last one is remembered and later
      // calls try that path alone.
      file.path = candidate;
      if (OpenPath(candidate)) return true;
    }
    return false;
  }
  // Rewound by opening it again from its start.
  file.stream.reset();
  return OpenPath(*file.path);
}

const HostEntry* ReadHostsEntry() {
  HostsFile& file = State();
  // A closed stream is opened again at the start of the file, so a read after a finished search
  // gives the first record, unless the table is kept open.
  if (!file.stream && (!file.path || !OpenPath(*file.path))) return nullptr;
  std::string line;
  while (ReadLine(*file.stream, line)) {
    if (ParseHostsLine(line, file.entry)) return &file.entry;
  }
  return nullptr;
}

const HostEntry* FindHostByName(std::string_view name) {
  if (!OpenHostsFile(false)) return nullptr;
  const HostEntry* found = nullptr;
  while (const HostEntry* entry = ReadHostsEntry()) {
    if (entry->name == name ||
        std::find(entry->aliases.begin(), entry->aliases.end(), name) != entry->aliases.end()) {
      found = entry;
      break;
    }
  }
  CloseUnlessKept();
  return found;
}

std::optional<std::string> FindHostByAddress(IpAddress address) {
  if (!OpenHostsFile(false)) return std::nullopt;
  std::optional<std::string> name;
  while (const HostEntry* entry = ReadHostsEntry()) {
    if (!entry->addresses.empty() && entry->addresses[0] == address) {
      name = entry->name;
      break;
    }
  }
  CloseUnlessKept();
  return name;
}

void ForgetHostsFile() { State() = HostsFile(); }

}  // namespace ql::dos
