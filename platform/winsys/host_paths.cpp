/*
 * Maps names with backslashes or differing letter case onto paths of the host file system, and
 * finds the program's own directory. A path is resolved one component at a time, each looked up in
 * the directory matched so far. A component without a match keeps its spelling, so the result may
 * name a file that does not exist.
 */
#include "platform/winsys/host_paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/winsys/ansi_text.h"

namespace ql::winsys {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals name without regard to case, or name itself.
std::string MatchEntry(const std::string& dir, const std::string& name) {
  if (name.empty() || name == "." || name == "..") return name;
  const std::string base = dir.empty() ? "." : dir;
  // An exact match wins; the scan below, in no set order, only serves names that differ in case.
  if (Exists(base + "/" + name)) return name;
  DIR* d = ::opendir(base.c_str());
  if (!d) return name;
  std::string found = name;
  while (dirent* e = ::readdir(d)) {
    if (EqualsNoCase(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

std::string ExecutablePath() {
  std::vector<char> buf(4096);
  // readlink writes no terminating zero, so the returned length must bound the string.
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "";
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::string ExecutableDirectory() {
  std::string p = ExecutablePath();
  std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

std::string WindowsDirectory() {
  const char* env = std::getenv("QL_WINDIR");
  std::string dir = (env && *env) ? env : ExecutableDirectory();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string MatchHostPath(const std::string& name) {
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  std::string out;
  std::size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    out = "/";
    i = 1;
  }
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(i, slash - i);
    // Empty parts are dropped, so "a//b/" is looked up as "a", then "b" in the matched "a".
    if (!part.empty()) {
      std::string dir = out.empty() ? "" : (out == "/" ? "/" : out);
      std::string matched = MatchEntry(dir.empty() ? "." : dir, part);
      if (!out.empty() && out.back() != '/') out += '/';
      out += matched;
    }
    i = slash + 1;
  }
  return out;
}

std::string ResolveInDirectory(const std::string& dir, const std::string& name) {
  // A name with a separator ignores dir: "sub\x.ini" is resolved from the current directory.
  if (name.find('/') == std::string::npos && name.find('\\') == std::string::npos)
    return MatchHostPath(dir + "/" + name);
  return MatchHostPath(name);
}

}  // namespace ql::winsys
