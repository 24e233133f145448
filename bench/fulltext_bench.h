// What the full-text benchmarks share: the generated corpus (N documents of W words drawn
// uniformly from a vocabulary of V letter words, a fixed seed, so both systems and every run
// see the same texts), its SQLite FTS5 side (an fts5 table, journal_mode=OFF,
// synchronous=OFF) and an empty dataset of this system opened as the local
// transport.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "core/fil_transport.h"
#include "core/request_state.h"
#include "core/table_files.h"
#include "core/data_dictionary.h"
#include "fulltext/fulltext_services.h"
#include "fulltext/word_lists.h"
#include "platform/dosfs/dosfs.h"

namespace ql::bench {

struct Options {
  int docs = 20000;
  int words = 200;
  int vocab = 20000;
  int queries = 1000;
};

using Clock = std::chrono::steady_clock;
inline double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Word i of the vocabulary: letters only (base 26), at least three of them.
inline std::string VocabularyWord(int i) {
  std::string w;
  for (int n = i + 26 * 26; n > 0; n /= 26) w.push_back(static_cast<char>('a' + n % 26));
  return w;
}

struct Corpus {
  std::vector<std::string> vocabulary;
  std::vector<std::string> documents;
  std::vector<std::string> terms;
  std::vector<std::string> prefixes;
  std::vector<std::pair<std::string, std::string>> pairs;
};

inline Corpus MakeCorpus(const Options& o) {
  Corpus c;
  for (int i = 0; i < o.vocab; ++i) c.vocabulary.push_back(VocabularyWord(i));
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pick(0, o.vocab - 1);
  for (int d = 0; d < o.docs; ++d) {
    std::string text;
    for (int w = 0; w < o.words; ++w) text += c.vocabulary[pick(random)] + " ";
    c.documents.push_back(std::move(text));
  }
  for (int q = 0; q < o.queries; ++q) {
    c.terms.push_back(c.vocabulary[pick(random)]);
    c.prefixes.push_back(c.vocabulary[pick(random)].substr(0, 2));
    c.pairs.emplace_back(c.vocabulary[pick(random)], c.vocabulary[pick(random)]);
  }
  return c;
}

struct Fts5 {
  sqlite3* db = nullptr;
  sqlite3_stmt* count = nullptr;
  sqlite3_stmt* insert = nullptr;

  bool Open(const std::filesystem::path& file) {
    if (sqlite3_open(file.string().c_str(), &db) != SQLITE_OK) return false;
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
    return sqlite3_exec(db, "CREATE VIRTUAL TABLE docs USING fts5(body)", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // Document by document: StartInserts, InsertDocument for each, FinishInserts. With
  // commitEach every document is committed on its own, as a workstation saving one profile at
  // a time does; otherwise all go in one transaction.
  void StartInserts() {
    sqlite3_prepare_v2(db, "INSERT INTO docs(rowid, body) VALUES(?, ?)", -1, &insert, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  }
  void InsertDocument(const Corpus& c, std::size_t d, bool commitEach) {
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(d + 1));
    sqlite3_bind_text(insert, 2, c.documents[d].c_str(), -1, SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
    if (commitEach) sqlite3_exec(db, "COMMIT; BEGIN", nullptr, nullptr, nullptr);
  }
  void FinishInserts() {
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
    insert = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM docs WHERE docs MATCH ?", -1, &count, nullptr);
  }
  void Insert(const Corpus& c) {
    StartInserts();
    for (std::size_t d = 0; d < c.documents.size(); ++d) InsertDocument(c, d, false);
    FinishInserts();
  }
  std::uint64_t Match(const std::string& query) {
    sqlite3_bind_text(count, 1, query.c_str(), -1, SQLITE_TRANSIENT);
    std::uint64_t n = 0;
    if (sqlite3_step(count) == SQLITE_ROW) n = static_cast<std::uint64_t>(sqlite3_column_int64(count, 0));
    sqlite3_reset(count);
    return n;
  }
  ~Fts5() {
    if (count) sqlite3_finalize(count);
    if (insert) sqlite3_finalize(insert);
    if (db) sqlite3_close(db);
  }
};

inline int ArgValue(std::string_view arg, std::string_view name, int fallback) {
  if (!arg.starts_with(name)) return fallback;
  return std::atoi(std::string(arg.substr(name.size())).c_str());
}

inline std::string Upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(ch - 32);
  return s;
}

// A dataset of empty tables in `dir`, opened as the local transport with the full-text
// services, index characters for the letters and no stop words.
inline bool OpenDataset(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  auto full = ql::dosfs::TrueName(dir.string());
  if (!full) return false;
  if (full->back() != '\\') *full += '\\';
  ql::core::RequestState& state = ql::core::CurrentRequestState();
  state.dataDirectory = *full;
  for (int t = 0; t < ql::core::kTableCount; ++t)
    if (ql::core::CreateTableFiles(t) != 0) return false;
  ql::core::CloseAllTableFiles();
  if (ql::core::OpenFilTransport(dir.string(), "") != 0) return false;
  state.transportType = ql::core::kTransportFil;
  state.cursor.EnsureSavedKeyBlock();
  ql::fulltext::RegisterFullTextServices();
  std::string ichar;
  for (char ch = 'a'; ch <= 'z'; ++ch) ichar += std::string{ch, ' ', static_cast<char>(ch - 32)} + "\n";
  return ql::fulltext::LoadIndexingTables([&](std::string_view name, std::size_t limit)
                                              -> std::optional<std::vector<std::uint8_t>> {
           if (name == "ichar.lst") return std::vector<std::uint8_t>(ichar.begin(), ichar.begin() + std::min(limit, ichar.size()));
           if (name == "stop.lst") return std::vector<std::uint8_t>{};
           return std::nullopt;
         }) == 0;
}

inline void PrintRow(const char* phase, double ours, double theirs) {
  std::printf("%-22s %14.1f %14.1f %10.4f\n", phase, ours, theirs, theirs > 0 ? ours / theirs : 0.0);
}

inline void ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a(argv[i]);
    o.docs = ArgValue(a, "--docs=", o.docs);
    o.words = ArgValue(a, "--words=", o.words);
    o.vocab = ArgValue(a, "--vocab=", o.vocab);
    o.queries = ArgValue(a, "--queries=", o.queries);
  }
}

}  // namespace ql::bench
