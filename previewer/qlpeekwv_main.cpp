// qlpeekwv: shows one document through the viewer control and can hand it back to the client.
//
//   qlpeekwv PATH [TOKEN NUMBER [TITLE][!!STATUS]] [|DIGIT]
//
// The client's launcher starts it (viewer_command_line.h). Runs headless under a UI script
// like every Windows program of the system.
#include <string>

#include "core/flavour.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/winsys.h"
#include "previewer/standins/standins.h"
#include "previewer/viewer_command_line.h"
#include "previewer/viewer_host.h"

int main(int argc, char** argv) {
  ql::core::SetFlavour(ql::core::BuildKind::Windows);
  // The arguments arrive from the host in UTF-8; inside, the command line is OEM text.
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  line = line.substr(0, ql::previewer::kMaxCommandLine);
  if (auto oem = ql::dosfs::Utf8ToOem(line)) line = *oem;
  ql::previewer::standins::RegisterViewerStandIn();
  ql::previewer::standins::RegisterInterfaceStandIn();
  return ql::previewer::viewerhost::PreviewMain(ql::winsys::GetProgramInstance(), 0, line,
                                                ql::winsys::SW_SHOWNORMAL);
}
