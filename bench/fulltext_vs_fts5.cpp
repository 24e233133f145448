// Full-text indexing and search on this system and on SQLite FTS5, side by side, on one
// generated corpus: N documents of W words drawn uniformly from a vocabulary of V letter
// words. This system indexes each document through the word tree and the opcode 19 posting
// that profile indexing uses, over the local transport, into WORDS and ps.kdt; SQLite inserts
// the same texts into an fts5 table (journal_mode=OFF, synchronous=OFF, one transaction).
// Both then run the same queries: single terms, two-letter prefix wildcards and two-term ANDs
// (on this system two opcode 18 searches and a set intersection, as a client combines them).
//
//   fulltext_vs_fts5 [--docs=20000] [--words=200] [--vocab=20000] [--queries=1000]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "core/client_requests.h"
#include "core/fil_transport.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "core/table_files.h"
#include "core/data_dictionary.h"
#include "fulltext/document_set.h"
#include "fulltext/fulltext_services.h"
#include "fulltext/request_word_poster.h"
#include "fulltext/text_readers.h"
#include "fulltext/word_lists.h"
#include "fulltext/word_tree.h"
#include "platform/dosfs/dosfs.h"

namespace {

struct Options {
  int docs = 20000;
  int words = 200;
  int vocab = 20000;
  int queries = 1000;
};

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Word i of the vocabulary: letters only (base 26), at least three of them.
std::string VocabularyWord(int i) {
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

Corpus MakeCorpus(const Options& o) {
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

std::string Upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(ch - 32);
  return s;
}

// ---- This system -------------------------------------------------------------------------

bool OpenDataset(const std::filesystem::path& dir) {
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

void IndexDocuments(const Corpus& c) {
  ql::fulltext::SessionIndexingServices services;
  ql::fulltext::RequestWordPoster poster(services, 1);
  for (std::size_t d = 0; d < c.documents.size(); ++d) {
    poster.SetDocument(static_cast<std::uint32_t>(d + 1));
    ql::fulltext::WordTree tree(services, poster);
    ql::fulltext::MemoryTokenReader reader(c.documents[d]);
    ql::fulltext::TokenBuffer token;
    token.section = 1;
    tree.CollectWords(reader, token);
    tree.PostRemovals();
    tree.Free();
  }
}

std::vector<std::uint8_t> Search(const std::string& term) {
  std::array<std::uint8_t, 21> t{};
  std::memcpy(t.data(), term.data(), std::min<std::size_t>(term.size(), 20));
  return ql::core::SearchWord(t.data());
}

std::uint64_t Count(const std::vector<std::uint8_t>& set) {
  return set.empty() ? 0 : ql::fulltext::SetElementCount(set);
}

std::uint64_t AndCount(const std::string& a, const std::string& b) {
  const auto x = Search(Upper(a) + "%1");
  const auto y = Search(Upper(b) + "%1");
  std::vector<std::uint8_t> out(ql::fulltext::SetLimit(), 0);
  if (x.empty() || y.empty() || ql::fulltext::IntersectSets(x, y, out) != 0) return 0;
  return ql::fulltext::SetElementCount(out);
}

// ---- SQLite FTS5 -------------------------------------------------------------------------

struct Fts5 {
  sqlite3* db = nullptr;
  sqlite3_stmt* count = nullptr;

  bool Open(const std::filesystem::path& file) {
    if (sqlite3_open(file.string().c_str(), &db) != SQLITE_OK) return false;
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
    return sqlite3_exec(db, "CREATE VIRTUAL TABLE docs USING fts5(body)", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  void Insert(const Corpus& c) {
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO docs(rowid, body) VALUES(?, ?)", -1, &insert, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (std::size_t d = 0; d < c.documents.size(); ++d) {
      sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(d + 1));
      sqlite3_bind_text(insert, 2, c.documents[d].c_str(), -1, SQLITE_STATIC);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
    sqlite3_prepare_v2(db, "SELECT count(*) FROM docs WHERE docs MATCH ?", -1, &count, nullptr);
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
    if (db) sqlite3_close(db);
  }
};

int ArgValue(std::string_view arg, std::string_view name, int fallback) {
  if (!arg.starts_with(name)) return fallback;
  return std::atoi(std::string(arg.substr(name.size())).c_str());
}

void PrintRow(const char* phase, double ours, double theirs) {
  std::printf("%-22s %14.1f %14.1f %10.2f\n", phase, ours, theirs, theirs > 0 ? ours / theirs : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a(argv[i]);
    o.docs = ArgValue(a, "--docs=", o.docs);
    o.words = ArgValue(a, "--words=", o.words);
    o.vocab = ArgValue(a, "--vocab=", o.vocab);
    o.queries = ArgValue(a, "--queries=", o.queries);
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "qlftbench-XXXXXX").string();
  const std::filesystem::path work = mkdtemp(pattern.data());
  std::printf("corpus: %d documents of %d words, vocabulary %d, %d queries of each kind\n", o.docs,
              o.words, o.vocab, o.queries);
  const Corpus corpus = MakeCorpus(o);

  std::vector<std::uint8_t> image(ql::core::ContextSize(), 0);
  ql::core::CreateContext(image);
  if (!OpenDataset(work / "ds")) {
    std::fprintf(stderr, "cannot create the dataset in %s\n", work.string().c_str());
    return 1;
  }
  Fts5 fts;
  if (!fts.Open(work / "fts5.db")) {
    std::fprintf(stderr, "cannot create the fts5 table (is FTS5 built in?)\n");
    return 1;
  }

  auto start = Clock::now();
  IndexDocuments(corpus);
  const double oursIndex = Since(start);
  start = Clock::now();
  fts.Insert(corpus);
  const double theirsIndex = Since(start);

  std::uint64_t checkOurs = 0, checkTheirs = 0;
  start = Clock::now();
  for (const auto& t : corpus.terms) checkOurs += Count(Search(Upper(t) + "%1"));
  const double oursTerm = Since(start);
  start = Clock::now();
  for (const auto& t : corpus.terms) checkTheirs += fts.Match(t);
  const double theirsTerm = Since(start);

  start = Clock::now();
  for (const auto& p : corpus.prefixes) checkOurs += Count(Search(Upper(p) + "*%1"));
  const double oursPrefix = Since(start);
  start = Clock::now();
  for (const auto& p : corpus.prefixes) checkTheirs += fts.Match(p + "*");
  const double theirsPrefix = Since(start);

  start = Clock::now();
  for (const auto& [a, b] : corpus.pairs) checkOurs += AndCount(a, b);
  const double oursAnd = Since(start);
  start = Clock::now();
  for (const auto& [a, b] : corpus.pairs) checkTheirs += fts.Match(a + " AND " + b);
  const double theirsAnd = Since(start);

  const double q = o.queries;
  std::printf("\n%-22s %14s %14s %10s\n", "per second", "this system", "sqlite fts5", "ratio");
  PrintRow("documents indexed", o.docs / oursIndex, o.docs / theirsIndex);
  PrintRow("term queries", q / oursTerm, q / theirsTerm);
  PrintRow("prefix queries", q / oursPrefix, q / theirsPrefix);
  PrintRow("AND queries", q / oursAnd, q / theirsAnd);
  std::printf("(ratio = this system / sqlite fts5; matches found: %llu and %llu%s)\n",
              static_cast<unsigned long long>(checkOurs), static_cast<unsigned long long>(checkTheirs),
              checkOurs == checkTheirs ? ", equal" : ", DIFFERENT");
  ql::core::CloseFilTransport();
  std::filesystem::remove_all(work);
  return checkOurs == checkTheirs ? 0 : 1;
}
