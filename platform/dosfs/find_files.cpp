// Find first / next with DOS wildcards. A pattern and a name are both brought into the
// eleven-character form of a DOS directory entry (eight of name, three of extension, blank
// padded, upper case); "*" fills the rest of its part with "?", and "?" matches any
// character including the padding, so "*." is "????????   " and takes only names without an
// extension, as DOS did.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/dosfs/internal.h"

namespace ql::dosfs {
namespace {

bool IsBadNameChar(unsigned char c) {
  if (c < 0x20) return true;
  switch (c) {
    case ' ': case '"': case '*': case '+': case ',': case '/': case ':': case ';':
    case '<': case '=': case '>': case '?': case '[': case '\\': case ']': case '|':
      return true;
    default:
      return false;
  }
}

// The 11-character entry form of a valid 8.3 name; nullopt for any other name.
std::optional<std::string> EntryForm(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 ||
      (dot != std::string_view::npos && ext.empty()) || ext.find('.') != std::string_view::npos)
    return std::nullopt;
  for (char c : name)
    if (c != '.' && IsBadNameChar(static_cast<unsigned char>(c))) return std::nullopt;
  std::string form(11, ' ');
  std::copy(base.begin(), base.end(), form.begin());
  std::copy(ext.begin(), ext.end(), form.begin() + 8);
  return internal::OemUpperText(form);
}

// The 11-character form of a pattern: each part to its first "*" or its length limit.
std::string PatternForm(std::string_view pattern) {
  size_t dot = pattern.find('.');
  std::string_view base = pattern.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1);
  std::string form(11, ' ');
  auto fill = [&](std::string_view part, size_t at, size_t width) {
    for (size_t i = 0; i < width && i < part.size(); ++i) {
      if (part[i] == '*') {
        std::fill(form.begin() + static_cast<long>(at + i), form.begin() + static_cast<long>(at + width), '?');
        return;
      }
      if (part[i] == '.') return;
      form[at + i] = part[i];
    }
  };
  fill(base, 0, 8);
  fill(ext, 8, 3);
  return internal::OemUpperText(form);
}

bool FormsMatch(const std::string& pattern, const std::string& entry) {
  for (size_t i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != entry[i]) return false;
  return true;
}

}  // namespace

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  internal::State();
  std::optional<std::string> entry = EntryForm(name);
  if (!entry) return false;
  // "." alone and ".*"-style patterns name nothing DOS could list.
  if (pattern.empty()) return false;
  return FormsMatch(PatternForm(pattern), *entry);
}

bool FindFirst(std::string_view dosPattern, std::uint8_t attributes, FindData& data) {
  data = FindData{};
  if (internal::ConsumeInjection(kInjectOther)) return false;
  std::string_view dir, last;
  internal::SplitLastComponent(dosPattern, dir, last);
  std::string dirPath(dir);
  if (dirPath.size() > 1 && (dirPath.back() == '\\' || dirPath.back() == '/') &&
      dirPath[dirPath.size() - 2] != ':')
    dirPath.pop_back();
  if (dirPath.empty()) dirPath = ".";
  if (dirPath.size() == 2 && dirPath[1] == ':') dirPath += ".";
  std::optional<internal::ResolvedPath> where = internal::Resolve(dirPath, true);
  if (!where) return internal::Fail(kErrPathNotFound);
  std::string host = where->HostPath();
  DIR* d = opendir(host.c_str());
  if (d == nullptr) return internal::Fail(kErrPathNotFound);
  std::string pattern = PatternForm(last);
  bool emptyPattern = last.empty();
  while (dirent* e = readdir(d)) {
    std::string_view hostName(e->d_name);
    if (hostName == "." || hostName == ".." || emptyPattern) continue;
    std::optional<std::string> oem = Utf8ToOem(hostName);
    if (!oem) continue;
    std::optional<std::string> form = EntryForm(*oem);
    if (!form || !FormsMatch(pattern, *form)) continue;
    struct stat st;
    if (stat((host + "/" + std::string(hostName)).c_str(), &st) != 0) continue;
    FindData found;
    found.name = *oem;
    if (S_ISDIR(st.st_mode)) {
      if (!(attributes & kAttrDirectory)) continue;
      found.attributes = kAttrDirectory;
    } else if (S_ISREG(st.st_mode)) {
      found.attributes = kAttrArchive;
      if ((st.st_mode & 0222) == 0) found.attributes |= kAttrReadOnly;
      found.size = st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
    } else {
      continue;  // devices, sockets and pipes are no DOS files
    }
    found.when = ToDosDateTime(static_cast<std::int64_t>(st.st_mtime));
    data.pending.push_back(std::move(found));
  }
  closedir(d);
  std::sort(data.pending.begin(), data.pending.end(),
            [](const FindData& a, const FindData& b) { return a.name < b.name; });
  if (data.pending.empty()) return internal::Fail(kErrFileNotFound);
  data.next = 0;
  return FindNext(data);
}

bool FindNext(FindData& data) {
  if (data.next >= data.pending.size()) return internal::Fail(kErrNoMoreFiles);
  const FindData& e = data.pending[data.next++];
  data.name = e.name;
  data.attributes = e.attributes;
  data.when = e.when;
  data.size = e.size;
  return true;
}

}  // namespace ql::dosfs
