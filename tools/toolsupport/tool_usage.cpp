// The usage request and text, apart from the messages so that a tool that links no hooks
// (mkctx) can use them.
#include <cstdio>

#include "tools/toolsupport/tool_messages.h"

namespace ql::tools {

bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--help" || arg == "-h" || arg == "/?") return true;
  }
  return false;
}

int PrintUsage(std::string_view text, bool asked) {
  std::FILE* out = asked ? stdout : stderr;
  std::fwrite(text.data(), 1, text.size(), out);
  return asked ? 0 : 2;
}

}  // namespace ql::tools
