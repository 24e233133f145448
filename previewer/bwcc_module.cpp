// The custom-control library the previewer calls once at start-up: an in-process module of our
// own. Its control classes ("borshade", "borbtn") are built into the window layer; the entry
// (ordinal 11) only answers the library's version.
#include "platform/winsys/module_loader.h"
#include "previewer/preview_state.h"

namespace ql::previewer {

namespace {

constexpr std::uint16_t kBwccEntryOrdinal = 11;

unsigned BwccEntry() { return 0x0200; }

}  // namespace

void RegisterBwccModule() {
  winsys::RegisterModule("BWCC", {{"", kBwccEntryOrdinal, winsys::AsFarProc(&BwccEntry)}});
}

}  // namespace ql::previewer
