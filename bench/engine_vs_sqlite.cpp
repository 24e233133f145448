// One workload on the record engine and on SQLite, side by side: 100,000 inserts of a record
// with a unique number key and a 12-byte text key, an exact find of every record by each key,
// an ordered walk of the text index, and deletes of half the records. SQLite gets the same
// columns and two indexes, journal_mode=OFF, synchronous=OFF and one statement per operation.
// Each phase is one benchmark (one iteration); the ratios are printed at the end.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "core/byte_order.h"
#include "core/index_file.h"
#include "core/record_file.h"
#include "platform/dosfs/dosfs.h"

namespace {

constexpr std::uint32_t kRecords = 100000;
constexpr std::uint32_t kRecordLength = 40;  // number 4, text 12, payload
constexpr std::uint32_t kTextLength = 12;

struct Row {
  std::uint32_t number;
  std::string text;
};

std::vector<Row>& Rows() {
  static std::vector<Row> rows = [] {
    std::mt19937 random(42);
    std::vector<Row> v(kRecords);
    std::vector<std::uint32_t> numbers(kRecords);
    for (std::uint32_t i = 0; i < kRecords; ++i) numbers[i] = i * 3 + 1;
    std::shuffle(numbers.begin(), numbers.end(), random);
    for (std::uint32_t i = 0; i < kRecords; ++i) {
      v[i].number = numbers[i];
      v[i].text.resize(kTextLength);
      for (char& c : v[i].text) c = static_cast<char>('A' + random() % 26);
    }
    return v;
  }();
  return rows;
}

std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> s;
  return s;
}

template <typename Body>
void TimePhase(benchmark::State& state, const std::string& name, Body&& body) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    body();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    Seconds()[name] = took.count();
    state.SetIterationTime(took.count());
  }
}

// ---- The record engine: a data file and two index files ---------------------------------

struct EngineSide {
  int data = -1;
  int byNumber = -1;
  int byText = -1;
  std::unique_ptr<ql::core::IndexFile> numberIndex;
  std::unique_ptr<ql::core::IndexFile> textIndex;
  ql::core::SavedPosition numberCursor, textCursor;

  void Open(const std::filesystem::path& dir) {
    setenv("QL_DRIVES", ("C=" + dir.string()).c_str(), 1);
    ql::dosfs::ReloadEnvironment();
    const unsigned create = ql::dosfs::kReadWrite | ql::dosfs::kCreate | ql::dosfs::kTruncate;
    data = ql::dosfs::Open("C:\\bench.dat", create);
    std::uint8_t header[10] = {0, 0, 0, 0, 1, 0, 0, 0, kRecordLength, 0};
    ql::dosfs::Write(data, header, sizeof header);
    byNumber = ql::dosfs::Open("C:\\bench.x01", create);
    byText = ql::dosfs::Open("C:\\bench.x02", create);
    ql::core::IndexFile::WriteEmptyFile(byNumber, 4);
    ql::core::IndexFile::WriteEmptyFile(byText, kTextLength);
    numberIndex = std::make_unique<ql::core::IndexFile>(byNumber, 0);
    textIndex = std::make_unique<ql::core::IndexFile>(byText, 0);
  }
  static void NumberKey(std::uint32_t n, std::uint8_t* key) { ql::core::PutBe32(key, n); }
  void Insert(const Row& row) {
    std::uint8_t record[kRecordLength] = {};
    ql::core::PutLe32(record, row.number);
    std::memcpy(record + 4, row.text.data(), kTextLength);
    ql::core::DataFileHeader h = ql::core::LockDataHeader(data);
    const std::uint32_t n = ql::core::AllocateRecordSlot(data, h, record);
    std::uint8_t key[4];
    NumberKey(row.number, key);
    numberIndex->Insert(numberCursor, key, n, true);
    textIndex->Insert(textCursor, record + 4, n, false);
    ql::core::UnlockDataHeader(data, h);
  }
  std::uint32_t Find(ql::core::IndexFile& index, ql::core::SavedPosition& cursor,
                     const std::uint8_t* key) {
    const std::int64_t n = index.Search(cursor, key);
    if (n <= 0) return 0;
    std::uint8_t record[kRecordLength];
    ql::core::ReadRecordSlot(data, static_cast<std::uint32_t>(n), record);
    return static_cast<std::uint32_t>(n);
  }
  std::uint32_t Walk() {
    std::uint32_t count = 0;
    std::uint8_t record[kRecordLength];
    for (std::uint32_t n = textIndex->First(textCursor); n != 0; n = textIndex->Next(textCursor, n)) {
      ql::core::ReadRecordSlot(data, n, record);
      ++count;
    }
    return count;
  }
  void Delete(const Row& row) {
    std::uint8_t key[4];
    NumberKey(row.number, key);
    const std::uint32_t n = Find(*numberIndex, numberCursor, key);
    if (n == 0) return;
    ql::core::DataFileHeader h = ql::core::LockDataHeader(data);
    numberIndex->Delete(numberCursor, key, n);
    textIndex->Delete(textCursor, reinterpret_cast<const std::uint8_t*>(row.text.data()), n);
    ql::core::FreeRecordSlot(data, h, n);
    ql::core::UnlockDataHeader(data, h);
  }
};

EngineSide& Engine() {
  static EngineSide e;
  return e;
}

// ---- SQLite -----------------------------------------------------------------------------

struct SqliteSide {
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* byNumber = nullptr;
  sqlite3_stmt* byText = nullptr;
  sqlite3_stmt* walk = nullptr;
  sqlite3_stmt* erase = nullptr;

  void Open(const std::filesystem::path& file) {
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                 "CREATE TABLE rec(num INTEGER NOT NULL, txt BLOB NOT NULL, payload BLOB);"
                 "CREATE UNIQUE INDEX rec_num ON rec(num);"
                 "CREATE INDEX rec_txt ON rec(txt);",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO rec VALUES(?, ?, zeroblob(24))", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "SELECT * FROM rec WHERE num = ?", -1, &byNumber, nullptr);
    sqlite3_prepare_v2(db, "SELECT * FROM rec WHERE txt = ?", -1, &byText, nullptr);
    sqlite3_prepare_v2(db, "SELECT * FROM rec ORDER BY txt", -1, &walk, nullptr);
    sqlite3_prepare_v2(db, "DELETE FROM rec WHERE num = ?", -1, &erase, nullptr);
  }
  static void Run(sqlite3_stmt* s) {
    while (sqlite3_step(s) == SQLITE_ROW) {
    }
    sqlite3_reset(s);
  }
  void Insert(const Row& row) {
    sqlite3_bind_int64(insert, 1, row.number);
    sqlite3_bind_blob(insert, 2, row.text.data(), kTextLength, SQLITE_STATIC);
    Run(insert);
  }
  void FindNumber(const Row& row) {
    sqlite3_bind_int64(byNumber, 1, row.number);
    sqlite3_step(byNumber);
    sqlite3_reset(byNumber);
  }
  void FindText(const Row& row) {
    sqlite3_bind_blob(byText, 1, row.text.data(), kTextLength, SQLITE_STATIC);
    sqlite3_step(byText);
    sqlite3_reset(byText);
  }
  std::uint32_t Walk() {
    std::uint32_t count = 0;
    while (sqlite3_step(walk) == SQLITE_ROW) ++count;
    sqlite3_reset(walk);
    return count;
  }
  void Delete(const Row& row) {
    sqlite3_bind_int64(erase, 1, row.number);
    Run(erase);
  }
};

SqliteSide& Sqlite() {
  static SqliteSide s;
  return s;
}

std::filesystem::path& WorkDir() {
  static std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qlbench-XXXXXX").string();
    return std::filesystem::path(mkdtemp(pattern.data()));
  }();
  return dir;
}

// ---- The phases -------------------------------------------------------------------------

void EngineInsert(benchmark::State& state) {
  Engine().Open(WorkDir());
  TimePhase(state, "engine insert", [] { for (const Row& r : Rows()) Engine().Insert(r); });
}
void SqliteInsert(benchmark::State& state) {
  Sqlite().Open(WorkDir() / "bench.sqlite");
  TimePhase(state, "sqlite insert", [] { for (const Row& r : Rows()) Sqlite().Insert(r); });
}
void EngineFindNumber(benchmark::State& state) {
  TimePhase(state, "engine find number", [] {
    std::uint8_t key[4];
    for (const Row& r : Rows()) {
      EngineSide::NumberKey(r.number, key);
      benchmark::DoNotOptimize(Engine().Find(*Engine().numberIndex, Engine().numberCursor, key));
    }
  });
}
void SqliteFindNumber(benchmark::State& state) {
  TimePhase(state, "sqlite find number", [] { for (const Row& r : Rows()) Sqlite().FindNumber(r); });
}
void EngineFindText(benchmark::State& state) {
  TimePhase(state, "engine find text", [] {
    for (const Row& r : Rows()) {
      benchmark::DoNotOptimize(Engine().Find(*Engine().textIndex, Engine().textCursor,
                                             reinterpret_cast<const std::uint8_t*>(r.text.data())));
    }
  });
}
void SqliteFindText(benchmark::State& state) {
  TimePhase(state, "sqlite find text", [] { for (const Row& r : Rows()) Sqlite().FindText(r); });
}
void EngineWalk(benchmark::State& state) {
  TimePhase(state, "engine walk text", [] { benchmark::DoNotOptimize(Engine().Walk()); });
}
void SqliteWalk(benchmark::State& state) {
  TimePhase(state, "sqlite walk text", [] { benchmark::DoNotOptimize(Sqlite().Walk()); });
}
void EngineDelete(benchmark::State& state) {
  TimePhase(state, "engine delete half", [] {
    for (std::uint32_t i = 0; i < kRecords; i += 2) Engine().Delete(Rows()[i]);
  });
}
void SqliteDelete(benchmark::State& state) {
  TimePhase(state, "sqlite delete half", [] {
    for (std::uint32_t i = 0; i < kRecords; i += 2) Sqlite().Delete(Rows()[i]);
  });
}

#define QL_PHASE(f) BENCHMARK(f)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
QL_PHASE(EngineInsert);
QL_PHASE(SqliteInsert);
QL_PHASE(EngineFindNumber);
QL_PHASE(SqliteFindNumber);
QL_PHASE(EngineFindText);
QL_PHASE(SqliteFindText);
QL_PHASE(EngineWalk);
QL_PHASE(SqliteWalk);
QL_PHASE(EngineDelete);
QL_PHASE(SqliteDelete);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%-14s %12s %12s %10s\n", "phase", "engine ms", "sqlite ms", "ratio");
  for (const char* phase : {"insert", "find number", "find text", "walk text", "delete half"}) {
    const auto e = Seconds().find(std::string("engine ") + phase);
    const auto s = Seconds().find(std::string("sqlite ") + phase);
    if (e == Seconds().end() || s == Seconds().end()) continue;
    std::printf("%-14s %12.1f %12.1f %10.2f\n", phase, e->second * 1000, s->second * 1000,
                s->second > 0 ? e->second / s->second : 0.0);
  }
  std::printf("(ratio = engine time / sqlite time)\n");
  std::error_code ec;
  std::filesystem::remove_all(WorkDir(), ec);
  return 0;
}
