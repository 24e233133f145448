// Request round trips per second of a DOS session over the TCP/IP transport "IN" to the test
// data server (qlserver, a child process on loopback), against the same requests over the
// local transport on a copy of the same dataset. Each round trip is one exact find through
// ApiFindRecord (one request block each way); the ratio IN / local is printed at the end.
//
//   transport_vs_local [--finds=N]   (default 20000)
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "dos/api.h"
#include "dos/dos_library.h"
#include "dos/session_table.h"
#include "platform/dosfs/dosfs.h"
#include "platform/net/netconf.h"
#include "platform/net/resident_programs.h"
#include "tools/testsupport/child_process.h"

namespace {

namespace fs = std::filesystem;

// Getter and setter in one: a positive argument replaces the stored count, while zero or less only
// reads it, so "--finds=abc", which atol turns into 0, leaves 20000 in force.
long Finds(long set = 0) {
  static long finds = 20000;
  if (set > 0) finds = set;
  return finds;
}

std::map<std::string, double>& RoundTripsPerSecond() {
  static std::map<std::string, double> rates;
  return rates;
}

std::string& BinDirectory() {
  static std::string dir;
  return dir;
}

// The directory is created on the first call, when mkdtemp fills in the X's of the pattern in
// place; later calls return the same path, so both datasets and the final cleanup agree on it.
const fs::path& WorkDir() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "qlt-XXXXXX").string();
    return fs::path(mkdtemp(pattern.data()) != nullptr ? pattern : "/tmp/qlt");
  }();
  return dir;
}

bool RunTool(const std::vector<std::string>& args) {
  ql::testsupport::ChildOptions options;
  options.args = args;
  return ql::testsupport::RunChild(options, 60000).exitCode == 0;
}

// The dataset, made once, and its copy for the server.
bool MakeDatasets() {
  const std::string dir = (WorkDir() / "ds").string();
  const std::string tool = BinDirectory() + "/qldataset";
  if (!RunTool({tool, "create", dir, "--id", "ABC"})) return false;
  for (const char* user : {"55=ANN", "55=BOB", "55=CAROL"})
    if (!RunTool({tool, "add", dir, "USERS", user})) return false;
  // Copied only after the three users are added, so that both transports search the same records
  // while each session works on files of its own.
  fs::copy(dir, WorkDir() / "served", fs::copy_options::recursive);
  return true;
}

// Drive C: plus the host path with its slashes turned: /tmp/qlt-a/ds becomes C:\tmp\qlt-a\ds.
std::string DosPath(const fs::path& host) {
  std::string path = "C:" + host.string();
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Opens a session on `dataPath`, times the finds, closes it: round trips per second, or 0.
double TimeFinds(const std::string& dataPath) {
  if (ql::dos::OpenSession(dataPath, DosPath(BinDirectory() + "/quilsys.ctx"), "", "") != 0) {
    char text[200] = {};
    ql::dos::ApiGetErrorText(text);
    std::fprintf(stderr, "transport_vs_local: %s: %s\n", dataPath.c_str(), text);
    return 0;
  }
  std::vector<std::uint8_t> user(ql::core::RecordLength(ql::core::kUsers), 0);
  // The clock starts after the session is open and is read before it closes, so neither step
  // counts towards the rate.
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < Finds(); ++i) {
    // The one buffer serves every find, so its key is written anew each time: ANN for even i,
    // CAROL for odd. Both were added by MakeDatasets, so a result other than 0 ends the run with
    // rate 0.
    ql::core::PutFieldText(user, 55, i % 2 == 0 ? "ANN" : "CAROL");
    if (ql::dos::ApiFindRecord(ql::core::kUsers, 1, user) != 0) return 0;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  ql::dos::CloseSession();
  return static_cast<double>(Finds()) / took.count();
}

void Measure(benchmark::State& state, const std::string& name, const std::string& dataPath) {
  for (auto _ : state) {
    const double rate = TimeFinds(dataPath);
    RoundTripsPerSecond()[name] = rate;
    // Turns the rate back into seconds for the manual timer: 20000 finds at 50000 per second give
    // 0.4. A failed run has rate 0 and reports 0 instead of dividing by it.
    state.SetIterationTime(rate > 0 ? static_cast<double>(Finds()) / rate : 0);
    state.counters["round trips/s"] = rate;
  }
}

std::unique_ptr<ql::testsupport::ChildProcess>& Server() {
  static std::unique_ptr<ql::testsupport::ChildProcess> server;
  return server;
}
int& ServerPort() {
  static int port = 0;
  return port;
}

void Local(benchmark::State& state) { Measure(state, "local", DosPath(WorkDir() / "ds") + ":ABC"); }
void Tcp(benchmark::State& state) {
  // The port is read when the benchmark runs, not when it is registered, so main must store it
  // before RunSpecifiedBenchmarks.
  Measure(state, "IN", "127.1:" + std::to_string(ServerPort()) + ":ABC:IN");
}

// One iteration is enough, since it already makes Finds() round trips.
BENCHMARK(Local)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Tcp)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Found through the running executable, so the tools and quilsys.ctx are looked for beside it
  // whatever the current directory is.
  BinDirectory() = fs::canonical("/proc/self/exe").parent_path().string();
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--finds=", 8) == 0) {
      Finds(std::atol(argv[i] + 8));
    } else {
      rest.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (!MakeDatasets()) {
    std::fprintf(stderr, "transport_vs_local: qldataset failed\n");
    return 1;
  }
  Server() = std::make_unique<ql::testsupport::ChildProcess>(ql::testsupport::ChildOptions{
      .args = {BinDirectory() + "/qlserver", "--dataset=" + (WorkDir() / "served").string(),
               "--strings=" + DosPath(BinDirectory() + "/quilsys.ctx")}});
  std::string line;
  // The server's first line must be "ready " and its port; "ready 4021" yields 4021 once the six
  // leading characters are skipped below.
  if (!Server()->ReadLine(line, 20000) || !line.starts_with("ready ")) {
    std::fprintf(stderr, "transport_vs_local: qlserver did not start\n");
    return 1;
  }
  ServerPort() = std::atoi(line.c_str() + 6);
  ql::net::SetNetConfigText("[tcpip]\nkernel = yes\n");
  ql::net::RestartResidentPrograms();
  ql::dos::StartDosLibrary();

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ql::dos::ReleaseSessions(ql::dos::kReleaseAll);
  // The server object goes before the directory holding its dataset is removed.
  Server().reset();

  // A benchmark that did not run, for instance one filtered out, has no entry; operator[] then
  // makes one of 0, and the ratio prints as 0.000 if local is missing.
  const double local = RoundTripsPerSecond()["local"], tcp = RoundTripsPerSecond()["IN"];
  std::printf("\n%-8s %16s\n", "transport", "round trips/s");
  std::printf("%-8s %16.0f\n%-8s %16.0f\n", "local", local, "IN", tcp);
  std::printf("ratio IN / local: %.3f\n", local > 0 ? tcp / local : 0.0);
  std::error_code ec;
  fs::remove_all(WorkDir(), ec);
  return 0;
}
