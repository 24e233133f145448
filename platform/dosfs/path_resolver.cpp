// DOS paths onto host paths: drive, current directory, "." and "..", case-blind lookup of
// each component, lower-case names for what does not exist yet.
#include <dirent.h>
#include <sys/stat.h>

#include <cctype>

#include "platform/dosfs/internal.h"

namespace ql::dosfs {
namespace internal {
namespace {

// Turns a DOS path into a drive number and a list of host names below that drive's root. Resolve
// picks the drive and starting directory, cuts the rest into tokens and walks them, asking
// FindEntry for the host spelling of each name. The public functions render the result as a host
// path, as a DOS path, or store it as a drive's current directory. They rely on the settings for
// drive roots and current directories, and Resolve sets the error itself when it fails.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string JoinHost(const std::string& root, const std::vector<std::string>& parts,
                     size_t count) {
  std::string path = root;
  for (size_t i = 0; i < count; ++i) {
    // A root of "/" already ends in the separator, so "/" and "usr" give "/usr" and not "//usr".
    if (path.empty() || path.back() != '/') path.push_back('/');
    path += parts[i];
  }
  return path;
}

std::string LowerCaseName(std::string_view oemName) {
  std::string lower(oemName);
  // Case is changed on the OEM bytes before conversion, since OemLower works on one code page byte
  // at a time. The cast keeps bytes above 127 from turning negative.
  for (char& c : lower) c = static_cast<char>(OemLower(static_cast<unsigned char>(c)));
  return OemToUtf8(lower);
}

// The host name in `dir` that the OEM component names: the name as given, else its lower
// case (what we create; both found without reading the directory), else the first name in
// byte order whose OEM form is equal without regard to case.
std::optional<std::string> FindEntry(const std::string& dir, std::string_view oemName) {
  // dir must not be empty, as back() needs a character; Resolve ensures this by refusing unmapped
  // drives.
  std::string prefix = dir + (dir.back() == '/' ? "" : "/");
  struct stat st;
  std::string exact = OemToUtf8(oemName);
  // lstat sees a symbolic link itself, so even a dangling link counts as a name in use.
  if (lstat((prefix + exact).c_str(), &st) == 0) return exact;
  std::string lower = LowerCaseName(oemName);
  if (lower != exact && lstat((prefix + lower).c_str(), &st) == 0) return lower;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::string wanted = OemUpperText(oemName);
  std::optional<std::string> found;
  while (dirent* e = readdir(d)) {
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    std::optional<std::string> oem = Utf8ToOem(name);
    if (!oem || OemUpperText(*oem) != wanted) continue;
    // readdir gives no fixed order, so the smallest name is kept to make the choice repeatable.
    // For "readMe" with "Readme" and "README" present, "README" wins.
    if (!found || name < *found) found = std::string(name);
  }
  closedir(d);
  return found;
}

}  // namespace

std::string ResolvedPath::HostPath() const {
  const std::string& root = DriveRoot(drive);
  return JoinHost(root, components, components.size());
}

// "C:\A\B.TXT" gives "C:\A\" and "B.TXT"; "C:X" gives "C:" and "X". A path ending in a separator
// has an empty last part. Both views point into dosPath and must not outlive its text.
void SplitLastComponent(std::string_view dosPath, std::string_view& dir, std::string_view& last) {
  size_t start = (dosPath.size() >= 2 && dosPath[1] == ':') ? 2 : 0;
  size_t cut = dosPath.size();
  while (cut > start && !IsSeparator(dosPath[cut - 1])) --cut;
  dir = dosPath.substr(0, cut);
  last = dosPath.substr(cut);
}

std::optional<ResolvedPath> Resolve(std::string_view dosPath, bool mustExist) {
  Settings& s = State();
  ResolvedPath out;
  out.drive = s.currentDrive;
  std::string_view rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    out.drive = std::toupper(static_cast<unsigned char>(rest[0])) - 'A' + 1;
    rest.remove_prefix(2);
  }
  // A NUL is refused because c_str() would end the host path there and name something else.
  if (out.drive < 1 || out.drive > kMaxDrive || DriveRoot(out.drive).empty() ||
      rest.find('\0') != std::string_view::npos) {
    Fail(kErrPathNotFound);
    return std::nullopt;
  }
  // "C:FOO" starts from drive C's own current directory, "C:\FOO" from its root.
  if (rest.empty() || !IsSeparator(rest[0])) out.components = s.currentDir[out.drive];

  std::vector<std::string_view> tokens;
  for (size_t i = 0; i < rest.size();) {
    size_t j = i;
    while (j < rest.size() && !IsSeparator(rest[j])) ++j;
    std::string_view token = rest.substr(i, j - i);
    // "MSG." names MSG, as in a DOS directory entry; "." and ".." stay what they are.
    if (token != "." && token != "..")
      while (!token.empty() && token.back() == '.') token.remove_suffix(1);
    // Empty tokens vanish, so doubled and trailing separators have no effect. A token of three or
    // more dots is stripped to nothing and dropped as well.
    if (!token.empty()) tokens.push_back(token);
    i = j + 1;
  }
  const std::string& root = DriveRoot(out.drive);
  out.exists = true;
  for (size_t t = 0; t < tokens.size(); ++t) {
    std::string_view token = tokens[t];
    // Position alone decides this: in "NEW\." the name NEW is not last, so it must already be a
    // directory.
    bool last = t + 1 == tokens.size();
    if (token == ".") continue;
    if (token == "..") {
      // Climbing stops at the drive's root: nothing above it is reachable.
      if (!out.components.empty()) out.components.pop_back();
      continue;
    }
    std::string dir = JoinHost(root, out.components, out.components.size());
    std::optional<std::string> name = FindEntry(dir, token);
    if (!last) {
      struct stat st;
      if (!name || stat((dir + "/" + *name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        Fail(kErrPathNotFound);
        return std::nullopt;
      }
      out.components.push_back(*name);
      continue;
    }
    if (name) {
      out.components.push_back(*name);
    } else {
      struct stat st;
      // Tells a missing name from a missing parent: error 3 if the directory itself is gone, 2 if
      // only the name is.
      if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        Fail(kErrPathNotFound);
        return std::nullopt;
      }
      if (mustExist) {
        Fail(kErrFileNotFound);
        return std::nullopt;
      }
      out.components.push_back(LowerCaseName(token));
      out.exists = false;
    }
  }
  return out;
}

}  // namespace internal

std::optional<std::string> HostPath(std::string_view dosPath, bool mustExist) {
  if (internal::ConsumeInjection(kInjectOther)) return std::nullopt;
  std::optional<internal::ResolvedPath> r = internal::Resolve(dosPath, mustExist);
  if (!r) return std::nullopt;
  return r->HostPath();
}

std::optional<std::string> TrueName(std::string_view dosPath) {
  if (internal::ConsumeInjection(kInjectOther)) return std::nullopt;
  std::optional<internal::ResolvedPath> r = internal::Resolve(dosPath, false);
  if (!r) return std::nullopt;
  std::string out;
  out.push_back(static_cast<char>('A' + r->drive - 1));
  out += ":\\";
  for (size_t i = 0; i < r->components.size(); ++i) {
    if (i > 0) out.push_back('\\');
    std::optional<std::string> oem = Utf8ToOem(r->components[i]);
    // A host name with no form in the code page is kept in its host spelling.
    out += oem ? *oem : r->components[i];
  }
  return out;
}

bool ChangeDirectory(std::string_view dosPath) {
  if (internal::ConsumeInjection(kInjectOther)) return false;
  std::optional<internal::ResolvedPath> r = internal::Resolve(dosPath, true);
  // Replaces the error 2 that Resolve sets for a missing last component with 3.
  if (!r) return internal::Fail(kErrPathNotFound);
  struct stat st;
  // Resolve also accepts a plain file as the last component, so the type is checked here.
  if (stat(r->HostPath().c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return internal::Fail(kErrPathNotFound);
  internal::State().currentDir[r->drive] = r->components;
  return true;
}

}  // namespace ql::dosfs
