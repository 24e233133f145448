// A second process for the lock and share tests. It reads one command a line on standard
// input and answers one line, "ok <value>" or "err <run-time error>":
//   open <dos path> <flags> <share 0-4>     lock <h> <offset> <length>
//   unlock <h> <offset> <length>            read <h> <offset> <count>
//   write <h> <offset> <text>               close <h>
// It ends at "quit" or at the end of its input.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dosfs/dosfs.h"

namespace {

namespace fs = ql::dosfs;

std::string Answer(bool ok, long long value) {
  return ok ? "ok " + std::to_string(value) : "err " + std::to_string(fs::LastError());
}

std::string Run(const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb == "open") {
    std::string path;
    unsigned flags = 0;
    int share = 0;
    in >> path >> flags >> share;
    int h = fs::Open(path, flags, static_cast<fs::Share>(share));
    return Answer(h >= 0, h);
  }
  int h = 0;
  long long a = 0, b = 0;
  in >> h >> a;
  if (verb == "lock" || verb == "unlock") {
    in >> b;
    bool ok = verb == "lock" ? fs::LockRegion(h, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b))
                             : fs::UnlockRegion(h, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
    return Answer(ok, 0);
  }
  if (verb == "read") {
    in >> b;
    if (fs::Seek(h, a, 0) < 0) return Answer(false, 0);
    std::vector<char> buffer(static_cast<size_t>(b));
    long n = fs::Read(h, buffer.data(), static_cast<std::uint32_t>(b));
    return Answer(n >= 0, n);
  }
  if (verb == "write") {
    std::string text;
    in >> text;
    if (fs::Seek(h, a, 0) < 0) return Answer(false, 0);
    long n = fs::Write(h, text.data(), static_cast<std::uint32_t>(text.size()));
    return Answer(n >= 0, n);
  }
  if (verb == "close") return Answer(fs::Close(h), 0);
  return "err -1";
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line) && line != "quit") std::cout << Run(line) << std::endl;
  return 0;
}
