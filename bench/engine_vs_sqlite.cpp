// One workload on the record engine and on SQLite, side by side: N inserts (100,000 unless
// --records= says otherwise) of a record with a unique number key and a unique 12-byte text
// key, an exact find of every record by each key, an ordered walk of the text index, and
// deletes of half the records. SQLite gets the same columns and two indexes,
// journal_mode=OFF, synchronous=OFF and one statement per operation. Each phase is one
// benchmark (one iteration); the two sides take turns at going first. Every find, every walk
// step and every delete of one side is checked against the other's, and so is what is left
// after the deletes. The times, the ratios and the system calls per operation are printed at
// the end; the exit code is 1 when a check failed.
//
//   engine_vs_sqlite [--records=100000] [Google Benchmark options]
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench/measures.h"
#include "core/byte_order.h"
#include "core/index_file.h"
#include "core/record_file.h"
#include "platform/dosfs/dosfs.h"

namespace {

using ql::bench::Measured;

// The number and the text take 16 bytes, which leaves 24 of payload; the SQLite insert matches
// them with zeroblob(24). The length also goes into one byte of the data file header, so it must
// stay below 256.
constexpr std::uint32_t kRecordLength = 40;  // number 4, text 12, payload
constexpr std::uint32_t kTextLength = 12;

// Must have its final value before the first call of Rows(), which sizes the rows from it once and
// ignores later changes.
std::uint32_t g_records = 100000;

// A default Row (number 0, empty text) stands for "not found" in the answers. It equals no stored
// row, since a stored text is 12 letters long.
struct Row {
  std::uint32_t number = 0;
  std::string text;
  bool operator==(const Row&) const = default;
};

// Built on the first call and shared by both sides. The fixed seed gives the same rows on each run
// of one build, and the position in this vector is the insertion order that the find and delete
// phases index by.
std::vector<Row>& Rows() {
  static std::vector<Row> rows = [] {
    std::mt19937 random(42);
    std::vector<Row> v(g_records);
    std::vector<std::uint32_t> numbers(g_records);
    // Distinct keys with gaps: three records get 1, 4 and 7. The shuffle then makes them arrive
    // out of key order.
    for (std::uint32_t i = 0; i < g_records; ++i) numbers[i] = i * 3 + 1;
    std::shuffle(numbers.begin(), numbers.end(), random);
    std::set<std::string> taken;
    for (std::uint32_t i = 0; i < g_records; ++i) {
      v[i].number = numbers[i];
      // Unique texts, so that both sides have one answer to every find and one walk order.
      do {
        // Sets the length to 12 so that the loop below has characters to overwrite; a redraw after
        // a duplicate replaces the whole text.
        v[i].text.assign(kTextLength, ' ');
        for (char& c : v[i].text) c = static_cast<char>('A' + random() % 26);
      } while (!taken.insert(v[i].text).second);
    }
    return v;
  }();
  return rows;
}

// What each side answered, to be compared when both have run.
struct Answers {
  // In byNumber and byText slot i answers for Rows()[i], whereas walk and left are in text order.
  std::vector<Row> byNumber, byText, walk, left;
  // Entry i tells whether the delete of Rows()[2 * i] succeeded.
  std::vector<bool> deleted;
};

Answers& EngineAnswers() {
  static Answers a;
  return a;
}
Answers& SqliteAnswers() {
  static Answers a;
  return a;
}

// Keyed by side and phase, as in "engine insert". The main function builds the same strings to
// pair the two sides, so a phase renamed in one place drops out of the table.
std::map<std::string, Measured>& Phases() {
  static std::map<std::string, Measured> m;
  return m;
}

// One phase: `op` runs for i = 0, 1, ... (see MeasureOps) and the whole is timed.
template <typename Op>
void TimePhase(benchmark::State& state, const std::string& name, std::size_t limit, Op&& op) {
  for (auto _ : state) {
    const Measured m = ql::bench::MeasureOps(limit, op);
    Phases()[name] = m;
    // The phases are registered with UseManualTime, so the reported time is the one handed over
    // here and leaves out whatever a phase does before or after TimePhase.
    state.SetIterationTime(m.seconds);
  }
}

// ---- The record engine: a data file and two index files ---------------------------------

struct EngineSide {
  int data = -1;
  int byNumber = -1;
  int byText = -1;
  std::unique_ptr<ql::core::IndexFile> numberIndex;
  std::unique_ptr<ql::core::IndexFile> textIndex;
  // One position per index, passed to the calls on that index, so a search by number does not
  // disturb a walk by text.
  ql::core::SavedPosition numberCursor, textCursor;
  // Record number the last walk step returned; Next takes it along with the cursor to go on from
  // there.
  std::uint32_t walked_ = 0;

  // The order matters: the drive setting comes before the reload, the reload before the first C:
  // path, and the empty index files are written before the IndexFile objects are made on their
  // handles.
  void Open(const std::filesystem::path& dir) {
    setenv("QL_DRIVES", ("C=" + dir.string()).c_str(), 1);
    ql::dosfs::ReloadEnvironment();
    const unsigned create = ql::dosfs::kReadWrite | ql::dosfs::kCreate | ql::dosfs::kTruncate;
    data = ql::dosfs::Open("C:\\bench.dat", create);
    std::uint8_t header[10] = {0, 0, 0, 0, 1, 0, 0, 0, kRecordLength, 0};
    ql::dosfs::Write(data, header, sizeof header);
    byNumber = ql::dosfs::Open("C:\\bench.x01", create);
    byText = ql::dosfs::Open("C:\\bench.x02", create);
    // The second argument is the key length: 4 bytes for a number, 12 for a text. It has to agree
    // with the keys that Insert, Find and Delete pass.
    ql::core::IndexFile::WriteEmptyFile(byNumber, 4);
    ql::core::IndexFile::WriteEmptyFile(byText, kTextLength);
    numberIndex = std::make_unique<ql::core::IndexFile>(byNumber, 0);
    textIndex = std::make_unique<ql::core::IndexFile>(byText, 0);
  }
  // Big-endian bytes compare in numeric order: 1 is 00 00 00 01 and 256 is 00 00 01 00. In
  // little-endian, as the record stores the number, 256 would start with 00 and come before 1.
  static void NumberKey(std::uint32_t n, std::uint8_t* key) { ql::core::PutBe32(key, n); }
  static Row RowOf(const std::uint8_t* record) {
    return {ql::core::GetLe32(record), std::string(reinterpret_cast<const char*>(record + 4), kTextLength)};
  }
  // The header stays locked from the slot allocation until both indexes hold the new record
  // number, and the same header copy goes through all three data file calls.
  void Insert(const Row& row) {
    // Zeroed, so the payload is 24 zero bytes, as on the SQLite side.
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
  // The record found and its number (0: none).
  std::uint32_t Find(ql::core::IndexFile& index, ql::core::SavedPosition& cursor,
                     const std::uint8_t* key, Row& found) {
    const std::int64_t n = index.Search(cursor, key);
    // Zero and negative results both count as not found. The caller's row is then left as it was,
    // which is why the find phases fill their answers with default rows first.
    if (n <= 0) return 0;
    std::uint8_t record[kRecordLength];
    ql::core::ReadRecordSlot(data, static_cast<std::uint32_t>(n), record);
    found = RowOf(record);
    return static_cast<std::uint32_t>(n);
  }
  // One step of the ordered walk of the text index (the first when `first`); false at the end.
  bool WalkStep(bool first, std::vector<Row>& out) {
    // Only the first step positions the cursor by itself; a later one depends on the cursor and
    // the number left by the step before.
    const std::uint32_t n = first ? textIndex->First(textCursor) : textIndex->Next(textCursor, walked_);
    walked_ = n;
    if (n == 0) return false;
    std::uint8_t record[kRecordLength];
    ql::core::ReadRecordSlot(data, n, record);
    out.push_back(RowOf(record));
    return true;
  }
  void Walk(std::vector<Row>& out) {
    // The condition does all the work. Starting with first set makes the walk begin at the lowest
    // key wherever an earlier walk stopped.
    for (bool first = true; WalkStep(first, out); first = false) {
    }
  }
  // The record number is looked up first because both index deletes and the freeing of the slot
  // need it; that search is part of the timed delete. The text key comes from the caller's row and
  // not from the record read, so the row must be the one that was stored.
  bool Delete(const Row& row) {
    std::uint8_t key[4];
    NumberKey(row.number, key);
    Row found;
    const std::uint32_t n = Find(*numberIndex, numberCursor, key, found);
    if (n == 0) return false;
    ql::core::DataFileHeader h = ql::core::LockDataHeader(data);
    numberIndex->Delete(numberCursor, key, n);
    textIndex->Delete(textCursor, reinterpret_cast<const std::uint8_t*>(row.text.data()), n);
    // The slot is freed after both index entries are gone and before the header is unlocked, so no
    // index entry is left pointing at a free slot.
    ql::core::FreeRecordSlot(data, h, n);
    ql::core::UnlockDataHeader(data, h);
    return true;
  }
};

// One instance for the whole run: the later phases work on the files and cursors that the insert
// phase set up.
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
    // The statements are prepared once, after the table exists, and then reset and bound again for
    // each operation, so parsing the SQL is not part of the timings.
    sqlite3_prepare_v2(db, "INSERT INTO rec VALUES(?, ?, zeroblob(24))", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "SELECT num, txt FROM rec WHERE num = ?", -1, &byNumber, nullptr);
    sqlite3_prepare_v2(db, "SELECT num, txt FROM rec WHERE txt = ?", -1, &byText, nullptr);
    sqlite3_prepare_v2(db, "SELECT num, txt FROM rec ORDER BY txt", -1, &walk, nullptr);
    sqlite3_prepare_v2(db, "DELETE FROM rec WHERE num = ?", -1, &erase, nullptr);
  }
  static Row RowOf(sqlite3_stmt* s) {
    // SQLite returns a null pointer for a blob of length zero, hence the test below. The bytes
    // belong to the statement and last until its next step or reset, so they are copied into the
    // Row here.
    const auto* text = static_cast<const char*>(sqlite3_column_blob(s, 1));
    return {static_cast<std::uint32_t>(sqlite3_column_int64(s, 0)),
            std::string(text != nullptr ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s, 1)))};
  }
  static Row FirstRow(sqlite3_stmt* s) {
    Row row;
    if (sqlite3_step(s) == SQLITE_ROW) row = RowOf(s);
    // Reset after the row has been copied, and also when nothing was found; the statement must be
    // reset before it can be bound again. A miss gives a default Row, like a miss on the engine
    // side.
    sqlite3_reset(s);
    return row;
  }
  void Insert(const Row& row) {
    sqlite3_bind_int64(insert, 1, row.number);
    // SQLITE_STATIC makes SQLite use the caller's bytes without a copy. They must stay in place
    // while the statement runs, which holds for the rows of Rows().
    sqlite3_bind_blob(insert, 2, row.text.data(), kTextLength, SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  Row FindNumber(const Row& row) {
    sqlite3_bind_int64(byNumber, 1, row.number);
    return FirstRow(byNumber);
  }
  Row FindText(const Row& row) {
    sqlite3_bind_blob(byText, 1, row.text.data(), kTextLength, SQLITE_STATIC);
    return FirstRow(byText);
  }
  // Needs no flag for the first step, since the statement keeps its own place. The reset at the
  // end lets the next walk start from the beginning, which the walk after the deletes relies on.
  bool WalkStep(std::vector<Row>& out) {
    if (sqlite3_step(walk) == SQLITE_ROW) {
      out.push_back(RowOf(walk));
      return true;
    }
    sqlite3_reset(walk);
    return false;
  }
  void Walk(std::vector<Row>& out) {
    while (WalkStep(out)) {
    }
  }
  bool Delete(const Row& row) {
    sqlite3_bind_int64(erase, 1, row.number);
    sqlite3_step(erase);
    sqlite3_reset(erase);
    // Counts the rows removed by the delete just run: 0 when the number was not there, which
    // corresponds to a failed Find on the engine side.
    return sqlite3_changes(db) == 1;
  }
};

SqliteSide& Sqlite() {
  static SqliteSide s;
  return s;
}

std::filesystem::path& WorkDir() {
  static std::filesystem::path dir = [] {
    // mkdtemp creates the directory and writes its name over the X characters, so it needs a
    // writable string. This happens once, on the first call.
    std::string pattern = (std::filesystem::temp_directory_path() / "qlbench-XXXXXX").string();
    return std::filesystem::path(mkdtemp(pattern.data()));
  }();
  return dir;
}

// ---- The phases -------------------------------------------------------------------------

std::size_t RowCount() { return Rows().size(); }
// Rounded up, because positions 0, 2, 4 and so on are deleted: of 5 rows, 3 go and 2 stay.
std::size_t HalfCount() { return (Rows().size() + 1) / 2; }

void EngineInsert(benchmark::State& state) {
  // Opened outside the timed part. The other engine phases use the indexes made here, so this
  // phase has to run before them.
  Engine().Open(WorkDir());
  TimePhase(state, "engine insert", RowCount(), [](std::size_t i) {
    Engine().Insert(Rows()[i]);
    return true;
  });
}
void SqliteInsert(benchmark::State& state) {
  Sqlite().Open(WorkDir() / "bench.sqlite");
  TimePhase(state, "sqlite insert", RowCount(), [](std::size_t i) {
    Sqlite().Insert(Rows()[i]);
    return true;
  });
}
void EngineFindNumber(benchmark::State& state) {
  auto& out = EngineAnswers().byNumber;
  // Allocates the answers before the timing starts and presets them to "not found".
  out.assign(RowCount(), Row{});
  TimePhase(state, "engine find number", RowCount(), [&](std::size_t i) {
    std::uint8_t key[4];
    EngineSide::NumberKey(Rows()[i].number, key);
    Engine().Find(*Engine().numberIndex, Engine().numberCursor, key, out[i]);
    return true;
  });
}
void SqliteFindNumber(benchmark::State& state) {
  auto& out = SqliteAnswers().byNumber;
  out.assign(RowCount(), Row{});
  TimePhase(state, "sqlite find number", RowCount(), [&](std::size_t i) {
    out[i] = Sqlite().FindNumber(Rows()[i]);
    return true;
  });
}
void EngineFindText(benchmark::State& state) {
  auto& out = EngineAnswers().byText;
  out.assign(RowCount(), Row{});
  TimePhase(state, "engine find text", RowCount(), [&](std::size_t i) {
    Engine().Find(*Engine().textIndex, Engine().textCursor,
                  reinterpret_cast<const std::uint8_t*>(Rows()[i].text.data()), out[i]);
    return true;
  });
}
void SqliteFindText(benchmark::State& state) {
  auto& out = SqliteAnswers().byText;
  out.assign(RowCount(), Row{});
  TimePhase(state, "sqlite find text", RowCount(), [&](std::size_t i) {
    out[i] = Sqlite().FindText(Rows()[i]);
    return true;
  });
}
// A walk step per record, and the one that finds the end.
void EngineWalk(benchmark::State& state) {
  auto& out = EngineAnswers().walk;
  out.clear();
  // Reserved up front so that growing the vector does not count as walking time.
  out.reserve(RowCount());
  TimePhase(state, "engine walk text", RowCount() + 1,
            [&](std::size_t i) { return Engine().WalkStep(i == 0, out); });
}
void SqliteWalk(benchmark::State& state) {
  auto& out = SqliteAnswers().walk;
  out.clear();
  out.reserve(RowCount());
  TimePhase(state, "sqlite walk text", RowCount() + 1, [&](std::size_t) { return Sqlite().WalkStep(out); });
}
void EngineDelete(benchmark::State& state) {
  auto& out = EngineAnswers().deleted;
  out.clear();
  TimePhase(state, "engine delete half", HalfCount(), [&](std::size_t i) {
    // Even positions in insertion order, which is shuffled, so the deleted keys are scattered over
    // both indexes instead of being every second key.
    out.push_back(Engine().Delete(Rows()[2 * i]));
    return true;
  });
  // Runs after TimePhase has returned, so collecting the survivors is not timed.
  Engine().Walk(EngineAnswers().left);
}
void SqliteDelete(benchmark::State& state) {
  auto& out = SqliteAnswers().deleted;
  out.clear();
  TimePhase(state, "sqlite delete half", HalfCount(), [&](std::size_t i) {
    out.push_back(Sqlite().Delete(Rows()[2 * i]));
    return true;
  });
  Sqlite().Walk(SqliteAnswers().left);
}

// The two sides take turns at going first.
#define QL_PHASE(f) BENCHMARK(f)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
// Registration order is execution order. The inserts must come first and the deletes last, because
// the finds and walks expect all records to be present.
QL_PHASE(EngineInsert);
QL_PHASE(SqliteInsert);
QL_PHASE(SqliteFindNumber);
QL_PHASE(EngineFindNumber);
QL_PHASE(EngineFindText);
QL_PHASE(SqliteFindText);
QL_PHASE(SqliteWalk);
QL_PHASE(EngineWalk);
QL_PHASE(EngineDelete);
QL_PHASE(SqliteDelete);

// The answers of both sides agree, and the finds found what was stored. Prints each
// disagreement's phase; answers whether all agreed.
bool CheckAnswers() {
  const Answers& e = EngineAnswers();
  const Answers& s = SqliteAnswers();
  bool ok = true;
  // Reports a failure and carries on, so one run shows all the phases that disagree.
  auto expect = [&](bool same, const char* what) {
    if (!same) std::printf("CHECK FAILED: %s\n", what);
    ok = ok && same;
  };
  // Comparing with Rows() as well catches the case where both sides give the same wrong answer,
  // such as both finding nothing.
  expect(e.byNumber == s.byNumber && e.byNumber == Rows(), "find by number");
  expect(e.byText == s.byText && e.byText == Rows(), "find by text");
  // The order is checked through SQLite's ORDER BY; the size test rules out two walks that both
  // stopped early.
  expect(e.walk == s.walk && e.walk.size() == Rows().size(), "walk of the text index");
  // The count of successes must be the full rounded-up half, so two sides that fail on the same
  // record do not pass.
  expect(e.deleted == s.deleted && std::count(e.deleted.begin(), e.deleted.end(), true) ==
                                       static_cast<long>((Rows().size() + 1) / 2),
         "deletes");
  // Rounded down here, the complement of the deletes: 5 records less 3 leave 2.
  expect(e.left == s.left && e.left.size() == Rows().size() / 2, "records left after the deletes");
  return ok;
}

// Takes --records=N out of the arguments before Google Benchmark sees them.
void TakeOwnOptions(int& argc, char** argv) {
  // Starts at 1 to keep the program name. The remaining arguments move down over the ones taken
  // out, in their old order.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a(argv[i]);
    if (a.starts_with("--records=")) {
      // The 10 is the length of "--records=". Text that is no number reads as 0 and, like 0, 1 or
      // a negative value, is raised to 2.
      g_records = static_cast<std::uint32_t>(std::max(2l, std::atol(argv[i] + 10)));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
}

}  // namespace

int main(int argc, char** argv) {
  TakeOwnOptions(argc, argv);
  // Generates the rows now, after the record count is known and before any benchmark runs.
  Rows();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%u records\n%-12s %11s %11s %8s %12s %12s\n", g_records, "phase", "engine ms",
              "sqlite ms", "ratio", "engine c/op", "sqlite c/op");
  for (const char* phase : {"insert", "find number", "find text", "walk text", "delete half"}) {
    const auto e = Phases().find(std::string("engine ") + phase);
    const auto s = Phases().find(std::string("sqlite ") + phase);
    // A phase that ran on one side only, or on neither, as with a benchmark filter, gets no line.
    if (e == Phases().end() || s == Phases().end()) continue;
    std::printf("%-12s %11.1f %11.1f %8s %12s %12s\n", phase, e->second.seconds * 1000,
                s->second.seconds * 1000, ql::bench::Ratio(e->second.seconds, s->second.seconds).c_str(),
                ql::bench::CallsPer(e->second).c_str(), ql::bench::CallsPer(s->second).c_str());
  }
  std::printf("(ratio = engine time / sqlite time; c/op = system calls per operation)\n");
  // Ten is five phases on two sides. With fewer, the answers are incomplete, so the comparison is
  // skipped and the exit code is 0. Adding a phase means changing this number here and in the next
  // line.
  const bool ok = Phases().size() < 10 || CheckAnswers();
  if (ok && Phases().size() == 10) std::printf("every find, walk and delete agreed\n");
  // With an error code, remove_all does not throw on a failed removal, so the exit code still
  // reflects the checks.
  std::error_code ec;
  std::filesystem::remove_all(WorkDir(), ec);
  return ok ? 0 : 1;
}
