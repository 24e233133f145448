/*
 * Rewrites document paths for the current workstation from a small text map that is read once and
 * then kept in the session's storage state. The mapping and case functions both get their entries
 * from LoadPathMap, which picks a file, cuts its text into lines and fields and fills the cached
 * list. Freeing the map or naming another fallback just drops that cache, so the next lookup reads
 * a file again. Entry order in the file matters, because a lookup stops at the first entry that
 * fits.
 */
#include "storage/path_map.h"

#include <cstdint>

#include "storage/context_items.h"
#include "storage/storage_services.h"
#include "storage/storage_state.h"
#include "storage/text_case.h"

namespace ql::storage {
namespace {

constexpr int kMappedPathTooLongMessage = 627;
constexpr std::string_view kDefaultMapName = "default.map";

// Lines of printable text, empty ones dropped.
std::vector<std::string> MapLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    const auto u = static_cast<std::uint8_t>(c);
    if (c == '\r' || c == '\n') {
      if (!line.empty()) lines.push_back(std::move(line));
      // A moved-from string has no defined content, so it is cleared before the next line is
      // collected. With CR LF the LF meets an empty line and adds nothing.
      line.clear();
    } else if (u >= 32 && u <= 126) {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// Yields one field more than there are commas: "a , b" gives "a" and "b", and "a," gives "a" and
// an empty field. Blanks at the very end of the line stay.
std::vector<std::string> SplitAtCommas(std::string_view line) {
  std::vector<std::string> fields;
  std::string field;
  std::size_t i = 0;
  while (true) {
    if (i == line.size() || line[i] == ',') {
      const bool atComma = i < line.size();
      if (atComma)
        while (!field.empty() && field.back() == ' ') field.pop_back();
      fields.push_back(std::move(field));
      field.clear();
      if (!atComma) break;
      ++i;
      while (i < line.size() && line[i] == ' ') ++i;
      continue;
    }
    field.push_back(line[i++]);
  }
  return fields;
}

// A workstation id names a file of the dataset directory only when it stays inside it.
bool IsSafeMapFileStem(std::string_view id) {
  return id.find_first_of("\\/:") == std::string_view::npos &&
         id.find("..") == std::string_view::npos;
}

std::string WorkstationId() {
  std::uint8_t workstation[ctx::kWorkstationSize] = {};
  Services().GetContextItem(ctx::kWorkstation, workstation);
  return FieldText(workstation, 9);
}

// An empty file counts as missing, so the caller goes on to the fallback map. The limit is applied
// again here in case an installed service returns more than it was asked for.
std::optional<std::string> ReadMapText(const std::string& name) {
  std::optional<std::string> text = Services().ReadDataFile(name, kMaxPathMapFile);
  if (text && text->size() > kMaxPathMapFile) text->resize(kMaxPathMapFile);
  if (text && text->empty()) return std::nullopt;
  return text;
}

}  // namespace

void ApplyCaseRule(std::string& text, char rule) {
  if (rule == 'L')
    LowerInPlace(text);
  else if (rule == 'U')
    UpperInPlace(text);
}

std::vector<PathMapEntry> ParsePathMap(std::string_view text) {
  std::vector<PathMapEntry> entries;
  for (const std::string& raw : MapLines(text)) {
    // The test sees the line before leading blanks are cut, so " #x,y" is an entry with prefix
    // "#x". MapLines drops empty lines, which keeps raw[0] valid.
    if (raw[0] == '#') continue;
    std::string_view line(raw);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    // One comma guarantees two fields, which the unchecked fields[0] and fields[1] below rely on.
    if (line.find(',') == std::string_view::npos) continue;
    std::vector<std::string> fields = SplitAtCommas(line);
    PathMapEntry entry;
    entry.prefix = fields[0];
    entry.replacement = fields[1];
    if (fields.size() > 2 && !fields[2].empty()) entry.caseRule = UpperByte(fields[2][0]);
    // A field shorter than two characters leaves the entry without a substitution; characters
    // after the second are ignored.
    if (fields.size() > 3 && fields[3].size() >= 2)
      entry.substitution = std::make_pair(fields[3][0], fields[3][1]);
    entries.push_back(std::move(entry));
  }
  return entries;
}

const std::vector<PathMapEntry>& LoadPathMap() {
  PathMapState& state = CurrentStorageState().pathMap;
  if (state.loaded) return state.entries;
  // Set before any file is read, so a workstation without a map keeps an empty list instead of
  // trying the files again on each path.
  state.loaded = true;
  state.entries.clear();

  std::optional<std::string> text;
  std::string id = WorkstationId();
  if (IsSafeMapFileStem(id)) {
    LowerInPlace(id);
    text = ReadMapText(id + ".map");
  }
  if (!text)
    text = ReadMapText(state.fallbackName.empty() ? std::string(kDefaultMapName)
                                                  : state.fallbackName);
  if (text) state.entries = ParsePathMap(*text);
  return state.entries;
}

// The fallback name survives, so the next load looks for the same files.
void FreePathMap() {
  PathMapState& state = CurrentStorageState().pathMap;
  state.loaded = false;
  state.entries.clear();
}

void SetPathMapName(std::string_view name) {
  PathMapState& state = CurrentStorageState().pathMap;
  state.fallbackName.assign(name);
  state.loaded = false;
  state.entries.clear();
}

int MapDocumentPath(std::string_view path, std::string& out) {
  for (const PathMapEntry& entry : LoadPathMap()) {
    const bool isDefault = entry.IsDefault();
    if (!isDefault && !StartsWithNoCase(path, entry.prefix)) continue;
    // With prefix "F:\" and replacement "S:\X\", "f:\a.txt" becomes "S:\X\a.txt". The default
    // entry has nothing to replace and takes the whole path.
    std::string mapped =
        isDefault ? std::string(path) : entry.replacement + std::string(path.substr(entry.prefix.size()));
    // On this failure out keeps its old content.
    if (!isDefault && mapped.size() > kMaxMappedPath) {
      const std::string message = Services().GetString(kMappedPathTooLongMessage);
      Services().SetLastErrorText(message);
      Services().ShowErrorBox(message, 2);
      return -1;
    }
    ApplyCaseRule(mapped, entry.caseRule);
    // Runs after the case rule, so the first character of the pair has to be in the case that rule
    // produces: under 'L', a pair starting with 'A' changes nothing.
    if (entry.substitution)
      for (char& c : mapped)
        if (c == entry.substitution->first) c = entry.substitution->second;
    out = std::move(mapped);
    return 0;
  }
  out.assign(path);
  return 0;
}

int ApplyPathCase(std::string_view path, std::string& out) {
  out.assign(path);
  for (const PathMapEntry& entry : LoadPathMap()) {
    if (!entry.IsDefault()) continue;
    // The default entry's substitution is not applied here, unlike in MapDocumentPath.
    ApplyCaseRule(out, entry.caseRule);
    break;
  }
  return 0;
}

}  // namespace ql::storage
