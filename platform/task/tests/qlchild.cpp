// The program that the task and integration tests start.
//   qlchild args FILE WORD...     writes each word on a line of FILE
//   qlchild reply FILE TEXT       writes TEXT (no line end) into FILE
//   qlchild hold FILE RELEASE     writes FILE, then waits (at most 20 s) for RELEASE
// A FILE written as a DOS path ("Q:\\DIR\\NAME") is found through QL_DRIVES, as the
// programs an integration starts are handed the DOS names of their files (lower case, as the
// DOS namespace creates them). Exits with 7 so a test can tell that it ran to the end.
#include <poll.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <cctype>
#include <cstdlib>

namespace {
std::string HostFile(std::string name) {
  if (name.size() < 3 || name[1] != ':' || name[2] != '\\') return name;
  const char* drives = std::getenv("QL_DRIVES");
  const std::string key = std::string(1, static_cast<char>(std::toupper(name[0]))) + "=";
  std::string map = drives ? drives : "";
  for (std::size_t at = 0; at < map.size();) {
    const std::size_t end = std::min(map.find(';', at), map.size());
    const std::string entry = map.substr(at, end - at);
    if (entry.compare(0, 2, key) == 0) {
      std::string rest = name.substr(2);
      for (char& c : rest) c = c == '\\' ? '/' : static_cast<char>(std::tolower(c));
      return entry.substr(2) + rest;
    }
    at = end + 1;
  }
  return name;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 1;
  const std::string file = HostFile(argv[2]);
  argv[2] = const_cast<char*>(file.c_str());
  const std::string mode = argv[1];
  if (mode == "args") {
    std::ofstream out(argv[2]);
    for (int i = 3; i < argc; ++i) out << argv[i] << '\n';
  } else if (mode == "reply" && argc >= 4) {
    std::ofstream(argv[2], std::ios::binary) << argv[3];
  } else if (mode == "hold" && argc >= 4) {
    const std::string release = HostFile(argv[3]);
    argv[3] = const_cast<char*>(release.c_str());
    { std::ofstream out(argv[2]); out << "started\n"; }
    struct stat st;
    for (int i = 0; i < 2000 && ::stat(argv[3], &st) != 0; ++i) ::poll(nullptr, 0, 10);
  } else {
    return 1;
  }
  return 7;
}
