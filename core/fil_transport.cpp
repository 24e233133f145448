#include "core/fil_transport.h"

#include <string>

#include "core/code_pages.h"
#include "core/data_dictionary.h"
#include "core/flavour.h"
#include "core/dispatcher.h"
#include "core/error_state.h"
#include "core/executor_engine.h"
#include "core/fulltext_seam.h"
#include "core/region_lock.h"
#include "core/request_messages.h"
#include "core/request_state.h"
#include "platform/dosfs/dosfs.h"

namespace ql::core {

namespace {

// The programs hold ANSI text in the Windows build and DOS text in the DOS build.
std::string ToDos(const std::string& text) { return IsDosBuild() ? text : AnsiToOem(text); }
std::string FromDos(const std::string& text) { return IsDosBuild() ? text : OemToAnsi(text); }

}  // namespace

int IsFilTransportAvailable() { return 1; }

int OpenFilTransport(std::string_view server, std::string_view path) {
  std::string directory;
  if (!server.empty() && !path.empty()) {
    directory = std::string(server) + ":" + std::string(path);
  } else {
    directory = std::string(server.empty() ? path : server);
  }
  if (directory.empty()) directory = "data\\";
  if (directory.back() != '\\' && directory.back() != '/') directory += '\\';

  const std::string profiles = directory + DataFileName(kProfiles);
  const int handle = dosfs::Open(ToDos(profiles), dosfs::kRead);
  if (handle < 0) {
    SetLastErrorText(RequestMessage(663));
    return -1;
  }
  // The probe tells a host that refuses the lock call (no file sharing) from a byte that
  // another program holds at this moment, while it adds or deletes a profile: that one is
  // waited for as any other lock of the flavour.
  if (dosfs::LockRegion(handle, 0, 1)) {
    dosfs::UnlockRegion(handle, 0, 1);
  } else if (const int error = dosfs::LastError(); error == dosfs::kErrAccessDenied) {
    LockRegion(handle, 0, 1);
    UnlockRegion(handle, 0, 1);
  } else {
    dosfs::Close(handle);
    SetErrorNumber(error);
    SetLastErrorText(RequestMessage(error == dosfs::kErrInvalidArgument ? 522 : 771));
    return -1;
  }
  dosfs::Close(handle);

  auto full = dosfs::TrueName(ToDos(directory));
  if (!full) {
    SetLastErrorText(RequestMessage(663));
    return -1;
  }
  if (full->empty() || full->back() != '\\') *full += '\\';
  if (full->size() > kMaxDataDirectory) {
    SetLastErrorText(RequestMessage(663));
    return -1;
  }
  CurrentRequestState().dataDirectory = FromDos(*full);
  return 0;
}

void SendFilRequest(std::span<std::uint8_t> block) {
  RequestState& state = CurrentRequestState();
  // Put back also when a fatal error unwinds through the dispatcher to a DOS entry, whose
  // session goes on.
  struct RestoreSide {
    RequestState& state;
    bool outer;
    ~RestoreSide() { state.executingSide = outer; }
  } restore{state, state.executingSide};
  state.executingSide = true;
  DispatchRequest(state, block);
}

void CloseFilTransport() {
  ExecutorEngine& engine = CurrentExecutorEngine();
  engine.CloseAllTables();
  const FullTextServices& fts = CurrentFullTextServices();
  if (fts.closeFullTextFiles) fts.closeFullTextFiles();
}

}  // namespace ql::core
