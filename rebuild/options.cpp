/*
 * Each option is looked up by its own pass over the argument list, so the options may stand in any
 * order and none uses an argument up. The range and flag options share one substring search whose
 * result is a view into the argument itself; the caller's value stays as it was when nothing
 * matches. The workstation option matches only at the start of an argument, looks the id up by key
 * and puts the record found, or the default one, into the session context.
 */
#include "rebuild/options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/error_state.h"
#include "core/hooks.h"
#include "core/key_builder.h"
#include "core/record_fields.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "core/workstation_defaults.h"

namespace ql::rebuild {
namespace {

constexpr std::size_t kRangeArgumentCopy = 80;
constexpr std::size_t kRangeValueLength = 40;
constexpr std::size_t kWorkstationIdLength = 9;
constexpr long kWorkstationNoticeMs = 5000;
constexpr int kWorkstationIdField = 128;

// An argument made of switches alone becomes an empty view; "/-ALTQL" becomes "ALTQL".
std::string_view WithoutLeadingSwitches(std::string_view argument) {
  while (!argument.empty() && (argument.front() == '/' || argument.front() == '-'))
    argument.remove_prefix(1);
  return argument;
}

// The characters go through unsigned char because toupper and tolower are undefined for negative
// values, which letters above 127 have where char is signed.
std::string Cased(std::string text, bool upper) {
  for (char& c : text) {
    const auto u = static_cast<unsigned char>(c);
    c = static_cast<char>(upper ? std::toupper(u) : std::tolower(u));
  }
  return text;
}

// The rest of the first argument that holds `name` in lower or upper case, after the name.
std::optional<std::string_view> FindOption(std::span<const char* const> arguments,
                                           const std::vector<std::string>& names,
                                           std::size_t copyLimit = std::string_view::npos) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    // The limit cuts the raw argument, so with 80 the leading switches count towards it and a name
    // reaching past the 80th character is not found.
    std::string_view rest = WithoutLeadingSwitches(std::string_view(arguments[i]).substr(0, copyLimit));
    for (const std::string& name : names) {
      // An empty name would be found at position 0 of every argument.
      if (name.empty()) continue;
      const std::size_t at = rest.find(name);
      if (at != std::string_view::npos) return rest.substr(at + name.size());
    }
  }
  return std::nullopt;
}

std::vector<std::string> BothCases(const std::string& name) {
  return {Cased(name, false), Cased(name, true)};
}

void ParseFlag(std::span<const char* const> arguments, const std::string& name, bool& flag) {
  if (FindOption(arguments, BothCases(name))) flag = true;
}

}  // namespace

void ParseRangeOption(std::span<const char* const> arguments, std::string& range) {
  std::vector<std::string> names = BothCases(core::StringText(4038));
  names.push_back("MENDQL=");
  names.push_back("mendql=");
  const auto value = FindOption(arguments, names, kRangeArgumentCopy);
  if (!value) return;
  // With "/MENDQL=100-200/X" the value is "100-200/X" and the cut leaves "100-200"; without a
  // slash, find gives npos and the whole value stays.
  const std::string_view cut = value->substr(0, value->find('/'));
  range = std::string(cut.substr(0, kRangeValueLength));
}

void ParseAskOption(std::span<const char* const> arguments, bool& flag) {
  ParseFlag(arguments, core::StringText(4039), flag);
}
void ParseAltOption(std::span<const char* const> arguments, bool& flag) {
  ParseFlag(arguments, "ALTQL", flag);
}
void ParseNoArcOption(std::span<const char* const> arguments, bool& flag) {
  ParseFlag(arguments, "NOARC", flag);
}

void ParseWorkstationOption(std::span<const char* const> arguments) {
  const std::string name = Cased(core::StringText(4041), true);
  if (name.empty()) return;
  std::optional<std::string> id;
  for (std::size_t i = 1; i < arguments.size() && !id; ++i) {
    const std::string_view rest = WithoutLeadingSwitches(arguments[i]);
    if (rest.size() < name.size() || Cased(std::string(rest.substr(0, name.size())), true) != name)
      continue;
    const std::size_t eq = rest.find('=');
    if (eq == std::string_view::npos) continue;
    id = std::string(rest.substr(eq + 1, kWorkstationIdLength));
  }
  if (!id) return;

  // A blank record holding just the id serves as the source of the search key; if no key can be
  // built, the id is treated like one without a record.
  std::vector<std::uint8_t> record(core::RecordLength(core::kWorkstation), 0);
  core::PutFieldText(record, kWorkstationIdField, *id);
  std::array<std::uint8_t, core::kKeyBufferSize> key{};
  bool found = false;
  if (core::BuildKey(core::kWorkstation, 1, key, record) >= 0) {
    std::vector<std::uint8_t> stored(record.size(), 0);
    if (core::FindRecord(core::kWorkstation, 1, key.data(), stored) == 0) {
      record = stored;
      found = true;
    }
  }
  if (!found) {
    core::SetLastErrorText(core::StringText(4042));
    core::hooks::ShowErrorBox(core::LastErrorText().c_str(), 0);
    core::hooks::WaitMilliseconds(kWorkstationNoticeMs);
    core::InitWorkstationRecord(record, core::kWindowsWorkstationId);
  }
  // Lengthened with zeros to the context item's size if shorter, never cut.
  record.resize(std::max(record.size(), core::ContextItemSize(core::kCtxWorkstation)), 0);
  core::SetContextItem(core::kCtxWorkstation, record);
}

}  // namespace ql::rebuild
