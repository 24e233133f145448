// qlclient: the test host of the client interface (not a product).
//
//   qlclient [OPTIONS] CONNECT
//
// CONNECT is the dataset's connection string ("C:\path\data:ID"). It opens the frame, the
// user's screen record and a main screen in the program state given, then runs the frame's
// message loop, writing "qlclient ..." lines to the UI transcript: "qlclient screen NAME",
// "qlclient key CODE" for each key read, "qlclient row ROW key CODE" after a row selection,
// "qlclient command C" for each screen command, "qlclient loop C" for each command that ends
// the frame loop. The loop ends on command 164 (close) or the quit message.
//
// With --profile the main screen is a profile screen and command 145 enters a new profile in
// its fields and stores it ("qlclient stored N", "qlclient field F=VALUE" per field, or
// "qlclient left"); --comment=N edits document N's comment first ("qlclient comment TEXT",
// then "qlclient comment stored LENGTH" or "qlclient comment left"). The menu's preferences
// (1115) and About (1165) run the client's dialogs.
//
// --open=N[,N...] opens each document in its application before the frame loop
// ("qlclient launched COMMAND LINE", then "qlclient in use LETTER by USER open ENTRIES", or
// "qlclient open refused N"); while the loop runs, each time the clock passes 500 ms the
// launched tasks are given up to 10 s to end, and each end is booked ("qlclient task ended
// marked N open ENTRIES"). --retrieve=N brings archived document N back (command 81).
//
// Options: --state=N --program-id=N --user=ID --rights=HEX32 --rights-table=HEX128 --mode=N
// --3d --windows --read-keys --timeout=SECONDS --prompt=FIELD --list=ROWS --scope=A,B,C
// --profile --comment=DOCUMENT --open=DOCUMENTS --retrieve=DOCUMENT
// Exit code 0, 1 when the dataset cannot be opened, 2 on bad usage, 144 after a fatal error.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/fatal_error.h"
#include "core/flavour.h"
#include "core/program_id.h"
#include "tools/qlclient/client_host.h"

namespace {

using ql::qlclient::HostOptions;

bool Value(std::string_view arg, std::string_view name, std::string* out) {
  if (arg.substr(0, name.size()) != name) return false;
  *out = std::string(arg.substr(name.size()));
  return true;
}

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

bool ParseOptions(int argc, char** argv, HostOptions* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string v;
    if (Value(arg, "--state=", &v)) o->state = std::atoi(v.c_str());
    else if (Value(arg, "--program-id=", &v)) o->programId = std::atoi(v.c_str());
    else if (Value(arg, "--user=", &v)) o->user = v;
    else if (Value(arg, "--rights=", &v)) o->rights = v;
    else if (Value(arg, "--rights-table=", &v)) o->rightsTable = v;
    else if (Value(arg, "--mode=", &v)) o->clientMode = std::atoi(v.c_str());
    else if (Value(arg, "--timeout=", &v)) o->timeout = std::atoi(v.c_str());
    else if (Value(arg, "--prompt=", &v)) o->prompt = std::atoi(v.c_str());
    else if (Value(arg, "--list=", &v)) o->listRows = std::atoi(v.c_str());
    else if (Value(arg, "--scope=", &v)) o->scope = SplitCommas(v);
    else if (arg == "--3d") o->threeD = true;
    else if (arg == "--windows") o->windows = true;
    else if (arg == "--read-keys") o->readKeys = true;
    else if (arg == "--profile") o->profile = true;
    else if (Value(arg, "--comment=", &v)) o->comment = static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    else if (Value(arg, "--open=", &v)) {
      for (const std::string& n : SplitCommas(v)) o->open.push_back(static_cast<std::uint32_t>(std::strtoul(n.c_str(), nullptr, 10)));
    }
    else if (Value(arg, "--retrieve=", &v)) o->retrieve = static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    else if (!arg.empty() && arg[0] != '-' && o->connect.empty()) o->connect = std::string(arg);
    else return false;
  }
  return !o->connect.empty();
}

}  // namespace

int main(int argc, char** argv) {
  HostOptions options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr, "usage: qlclient [--state=N] [--program-id=N] [--user=ID] [--rights=HEX] [--rights-table=HEX]\n"
                         "                [--mode=N] [--3d] [--windows] [--read-keys] [--timeout=S] [--prompt=FIELD]\n"
                         "                [--list=ROWS] [--scope=A,B] [--profile] [--comment=DOCUMENT] [--open=N,N]\n"
                         "                [--retrieve=DOCUMENT] CONNECT\n");
    return 2;
  }
  ql::core::SetFlavour(ql::core::BuildKind::Windows);
  ql::core::SetProgramId(options.programId);
  return ql::core::RunWithRecoveryPoint([&] { return ql::qlclient::RunClientHost(options); });
}
