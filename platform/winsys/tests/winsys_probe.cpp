// A small Windows-style program for the child-process tests: "box" shows one message box
// and prints its answer.
#include <cstdio>
#include <cstring>

#include "platform/winsys/message_box.h"
#include "platform/winsys/winuser.h"

int main(int argc, char** argv) {
  using namespace ql::winsys;
  if (argc > 1 && std::strcmp(argv[1], "box") == 0) {
    int answer = MessageBox(0, "Rebuild the full text now?", "Rebuild", MB_YESNO | MB_ICONQUESTION);
    std::printf("answer %d\n", answer);
    return 0;
  }
  std::fprintf(stderr, "usage: winsys_probe box\n");
  return 2;
}
