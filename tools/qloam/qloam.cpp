// qloam COMMAND...: runs one QLOAM command string in this process (drives from QL_DRIVES)
// and prints three lines: the result code, the answer as text (bytes 0-79 up to the first
// zero byte) and the whole 160-byte answer area in lower-case hex. The words of the command
// line are joined with blanks.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "storage/oam_command.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qloam COMMAND...\n");
    return 2;
  }
  std::string command;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command += ' ';
    command += argv[i];
  }
  std::vector<char> area(std::max(command.size() + 1, ql::storage::kOamAreaSize), '\0');
  std::memcpy(area.data(), command.data(), command.size());
  const int result = ql::storage::RunQloamCommand(area);
  std::printf("%d\n%.*s\n", result, static_cast<int>(strnlen(area.data(), 80)), area.data());
  for (std::size_t i = 0; i < ql::storage::kOamAreaSize; ++i)
    std::printf("%02x", static_cast<unsigned char>(area[i]));
  std::printf("\n");
  return 0;
}
