// qlpeekwv: shows one document through the viewer control and can hand it back to the client.
//
//   qlpeekwv PATH [TOKEN NUMBER [TITLE][!!STATUS]] [|DIGIT]
//
// The client's launcher starts it (viewer_command_line.h). Runs headless under a UI script
// like every Windows program of the system.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "core/flavour.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/winsys.h"
#include "previewer/standins/standins.h"
#include "previewer/viewer_host.h"

int main(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "/?") {
    std::fputs("usage: qlpeekwv PATH [TOKEN NUMBER [TITLE][!!STATUS]] [|DIGIT]\n"
               "  Shows the document PATH through the viewer control; |0 lets it be handed back\n"
               "  to the client. Runs headless from the UI script QL_UI_SCRIPT and writes what it\n"
               "  shows to QL_UI_TRANSCRIPT. Exit code 0, 1 after a failure box or a name the DOS\n"
               "  code page cannot hold, 3 when the UI script left a question unanswered, 144 after\n"
               "  a fatal error.\n",
               stdout);
    return 0;
  }
  ql::core::SetFlavour(ql::core::BuildKind::Windows);
  // The arguments arrive from the host in UTF-8; inside, the command line is OEM text (the
  // parser cuts it to its length).
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  std::string why;
  const std::optional<std::string> oem = ql::dosfs::Utf8ToOem(line, &why);
  if (!oem) {
    std::fprintf(stderr, "qlpeekwv: %s: %s\n", line.c_str(), why.c_str());
    return 1;
  }
  line = *oem;
  ql::previewer::standins::RegisterViewerStandIn();
  ql::previewer::standins::RegisterInterfaceStandIn();
  return ql::previewer::viewerhost::PreviewMain(ql::winsys::GetProgramInstance(), 0, line,
                                                ql::winsys::SW_SHOWNORMAL);
}
