// A small Windows-style program for the child-process tests: "box" shows one message box
// and prints its answer; "loop" shows a window and runs its message loop until quit.
#include <cstdio>
#include <cstring>

#include "platform/winsys/message_box.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"

int main(int argc, char** argv) {
  using namespace ql::winsys;
  if (argc > 1 && std::strcmp(argv[1], "box") == 0) {
    int answer = MessageBox(0, "Rebuild the full text now?", "Rebuild", MB_YESNO | MB_ICONQUESTION);
    std::printf("answer %d\n", answer);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "loop") == 0) {
    WNDCLASS wc;
    wc.lpszClassName = "ProbeClass";
    wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      if (msg == WM_CHAR) std::printf("char %c\n", static_cast<char>(wp));
      if (msg == WM_DESTROY) PostQuitMessage(9);
      return DefWindowProc(h, msg, wp, lp);
    };
    RegisterClass(wc);
    CreateWindow("ProbeClass", "Probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, 0, 0, 0);
    MSG m;
    while (GetMessage(&m, 0, 0, 0)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    return static_cast<int>(m.wParam);
  }
  std::fprintf(stderr, "usage: winsys_probe box|loop\n");
  return 2;
}
