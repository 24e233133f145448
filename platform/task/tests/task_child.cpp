// The program that the task and integration tests start.
//   task_child args FILE WORD...     writes each word on a line of FILE
//   task_child reply FILE TEXT       writes TEXT (no line end) into FILE
//   task_child hold FILE RELEASE     writes FILE, then waits (at most 20 s) for RELEASE
// Exits with 7 so a test can tell that it ran to the end.
#include <poll.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 1;
  const std::string mode = argv[1];
  if (mode == "args") {
    std::ofstream out(argv[2]);
    for (int i = 3; i < argc; ++i) out << argv[i] << '\n';
  } else if (mode == "reply" && argc >= 4) {
    std::ofstream(argv[2], std::ios::binary) << argv[3];
  } else if (mode == "hold" && argc >= 4) {
    { std::ofstream out(argv[2]); out << "started\n"; }
    struct stat st;
    for (int i = 0; i < 2000 && ::stat(argv[3], &st) != 0; ++i) ::poll(nullptr, 0, 10);
  } else {
    return 1;
  }
  return 7;
}
