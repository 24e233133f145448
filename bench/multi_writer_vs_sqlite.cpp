// Adds per second with 1, 4 and 16 writers on one dataset: each writer is a process of its
// own adding profiles through the record engine (the add of opcode 5, both PROFILES indexes,
// the DOS lock policy so that a busy lock is waited for), beside the same writers inserting
// the same rows into one SQLite database in WAL mode (synchronous=NORMAL, one transaction
// per row, a busy timeout) with a unique index and a second index. The writers start
// together; the time runs until the last one ends. The ratios are printed at the end.
//
//   multi_writer_vs_sqlite [--adds=N]   N adds per writer (default 1000)
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "core/data_dictionary.h"
#include "core/flavour.h"
#include "core/record_fields.h"
#include "core/record_forms.h"
#include "core/record_ops.h"
#include "core/request_state.h"
#include "core/table_files.h"
#include "platform/dosfs/dosfs.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDocumentField = 1;
constexpr int kNameField = 9;
constexpr int kGroupField = 40;
constexpr std::size_t kBodyBytes = 565;  // a profile's bytes beyond its two key fields

int g_adds = 1000;

// adds per second by ("engine" or "sqlite", writers)
std::map<std::pair<std::string, int>, double>& Rates() {
  static std::map<std::pair<std::string, int>, double> rates;
  return rates;
}

fs::path FreshDirectory() {
  std::string pattern = (fs::temp_directory_path() / "qlwriters-XXXXXX").string();
  return fs::path(mkdtemp(pattern.data()));
}

std::uint32_t DocumentOf(int writer, int i) { return static_cast<std::uint32_t>(writer * 1000000 + i + 1); }

// Starts `writers` processes that wait at a pipe, lets them go at once and waits for all;
// the seconds from the start to the last end, or -1 when a writer failed.
template <typename Writer>
double RunWriters(int writers, Writer&& writer) {
  int gate[2];
  if (pipe(gate) != 0) return -1;
  std::vector<pid_t> children;
  for (int w = 0; w < writers; ++w) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      char byte;
      while (read(gate[0], &byte, 1) > 0) {
      }
      _exit(writer(w) ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  const auto start = std::chrono::steady_clock::now();
  close(gate[1]);
  bool ok = true;
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return ok ? took.count() : -1;
}

void Record(benchmark::State& state, const std::string& side, int writers, double seconds) {
  if (seconds <= 0) {
    state.SkipWithError("a writer failed");
    return;
  }
  state.SetIterationTime(seconds);
  Rates()[{side, writers}] = writers * g_adds / seconds;
}

// ---- The record engine ------------------------------------------------------------------

bool EngineWriter(int writer) {
  using namespace ql::core;
  SetFlavour(BuildKind::Dos);
  RequestState& state = CurrentRequestState();
  state.dataDirectory = "C:\\";
  state.cursor.EnsureSavedKeyBlock();
  for (int i = 0; i < g_adds; ++i) {
    std::vector<std::uint8_t> profile(RecordLength(kProfiles), 0);
    const std::uint32_t document = DocumentOf(writer, i);
    PutFieldNumber(profile, kDocumentField, document);
    PutFieldNumber(profile, kGroupField, document);
    PutFieldText(profile, kNameField, "Profile " + std::to_string(document));
    DelocaliseRecord(kProfiles, profile);
    if (ExecRecordOp(state.cursor, 5, kProfiles, profile) != 0) return false;
  }
  CloseAllTableFiles();
  return true;
}

void EngineAdds(benchmark::State& state) {
  const int writers = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const fs::path dir = FreshDirectory();
    setenv("QL_DRIVES", ("C=" + dir.string()).c_str(), 1);
    ql::dosfs::ReloadEnvironment();
    ql::core::CurrentRequestState().dataDirectory = "C:\\";
    ql::core::CreateTableFiles(ql::core::kProfiles);
    ql::core::CloseAllTableFiles();  // each writer opens the files for itself
    Record(state, "engine", writers, RunWriters(writers, EngineWriter));
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}

// ---- SQLite -----------------------------------------------------------------------------

bool SqliteWriter(const fs::path& file, int writer) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_busy_timeout(db, 60000);
  sqlite3_exec(db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO profiles VALUES(?, ?, ?)", -1, &insert, nullptr);
  std::vector<std::uint8_t> body(kBodyBytes, 0);
  bool ok = insert != nullptr;
  for (int i = 0; ok && i < g_adds; ++i) {
    const std::uint32_t document = DocumentOf(writer, i);
    const std::string name = "Profile " + std::to_string(document);
    std::memcpy(body.data(), name.data(), name.size());
    sqlite3_bind_int64(insert, 1, document);
    sqlite3_bind_int64(insert, 2, document);
    sqlite3_bind_blob(insert, 3, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
    ok = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return ok;
}

void SqliteAdds(benchmark::State& state) {
  const int writers = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const fs::path dir = FreshDirectory();
    const fs::path file = dir / "profiles.sqlite";
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL;"
                 "CREATE TABLE profiles(document INTEGER NOT NULL, grp INTEGER NOT NULL, body BLOB);"
                 "CREATE UNIQUE INDEX profiles_document ON profiles(document);"
                 "CREATE INDEX profiles_group ON profiles(grp);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);  // each writer opens the database for itself
    Record(state, "sqlite", writers, RunWriters(writers, [&](int w) { return SqliteWriter(file, w); }));
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}

#define QL_WRITERS(f) \
  BENCHMARK(f)->Arg(1)->Arg(4)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
QL_WRITERS(EngineAdds);
QL_WRITERS(SqliteAdds);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--adds=", 7) == 0) {
      g_adds = std::max(1, std::atoi(argv[i] + 7));
    } else {
      rest.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%-8s %16s %16s %10s\n", "writers", "engine adds/s", "sqlite adds/s", "ratio");
  for (int writers : {1, 4, 16}) {
    const auto e = Rates().find({"engine", writers});
    const auto s = Rates().find({"sqlite", writers});
    if (e == Rates().end() || s == Rates().end()) continue;
    std::printf("%-8d %16.0f %16.0f %10.2f\n", writers, e->second, s->second,
                s->second > 0 ? e->second / s->second : 0.0);
  }
  std::printf("(%d adds per writer; ratio = engine adds per second / sqlite adds per second)\n", g_adds);
  return 0;
}
