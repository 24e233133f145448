// The Boolean queries of the full-text benchmark: on this system whole Briskfind queries
// through the query evaluator (a term search per word, the set algebra, the hits listed), on
// SQLite the same queries in FTS5's syntax. Five kinds: two-term AND, OR, NOT, a two-letter
// prefix wildcard inside an AND, and a field term (a word of a document's title, the first
// three words of its text, indexed as profile section 2 here and as an fts5 title column
// there). Both sides must count the same matches.
#pragma once

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "bench/fulltext_bench.h"
#include "core/block_handles.h"
#include "core/guarded_allocator.h"
#include "core/localised_words.h"
#include "core/session_context.h"
#include "dos/briskfind_query.h"
#include "fulltext/request_word_poster.h"
#include "fulltext/text_readers.h"
#include "fulltext/word_lists.h"
#include "fulltext/word_tree.h"

namespace ql::bench {

struct BooleanQuery {
  std::string ours;    // Briskfind
  std::string theirs;  // FTS5
  bool title = false;  // FTS5: against the title table
};

inline std::string TitleOf(const std::string& text) {
  std::size_t end = 0;
  for (int w = 0; w < 3 && end != std::string::npos; ++w) end = text.find(' ', end + 1);
  return text.substr(0, end);
}

// The titles into section 2 here and into their own fts5 table there (not timed).
inline bool IndexTitles(const Corpus& c, sqlite3* db) {
  fulltext::SessionIndexingServices services;
  fulltext::RequestWordPoster poster(services, 1);
  if (sqlite3_exec(db, "CREATE VIRTUAL TABLE titles USING fts5(title)", nullptr, nullptr, nullptr) != SQLITE_OK)
    return false;
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO titles(rowid, title) VALUES(?, ?)", -1, &insert, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (std::size_t d = 0; d < c.documents.size(); ++d) {
    const std::string title = TitleOf(c.documents[d]);
    poster.SetDocument(static_cast<std::uint32_t>(d + 1));
    fulltext::WordTree tree(services, poster);
    fulltext::MemoryTokenReader reader(title);
    fulltext::TokenBuffer token;
    token.section = 2;
    tree.CollectWords(reader, token);
    tree.Free();
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(d + 1));
    sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(insert);
  return true;
}

// Matches of one query through the evaluator, its result block freed.
inline std::uint64_t BriskfindCount(const std::string& query) {
  std::uint32_t handle = 0, count = 0;
  int filtered = 0;
  if (dos::BriskfindQuery(query, handle, UINT32_MAX, count, filtered) != 0) return 0;
  if (void* block = core::BlockOf(handle); block != nullptr) {
    core::ForgetBlock(handle);
    core::FreeFar(block);
  }
  return count;
}

inline std::uint64_t TitleCount(sqlite3_stmt* count, const std::string& query) {
  sqlite3_bind_text(count, 1, query.c_str(), -1, SQLITE_TRANSIENT);
  std::uint64_t n = 0;
  if (sqlite3_step(count) == SQLITE_ROW) n = static_cast<std::uint64_t>(sqlite3_column_int64(count, 0));
  sqlite3_reset(count);
  return n;
}

// Runs every kind, prints a row each and answers whether both sides counted the same.
inline bool RunBooleanQueries(const Corpus& c, Fts5& fts, const Options& o) {
  if (!IndexTitles(c, fts.db)) {
    std::fprintf(stderr, "cannot create the fts5 title table\n");
    return false;
  }
  // The field prefix is a number: the digits join the letters of the index characters.
  std::string ichar;
  for (char ch = 'a'; ch <= 'z'; ++ch) ichar += std::string{ch, ' ', static_cast<char>(ch - 32)} + "\n";
  for (char ch = '0'; ch <= '9'; ++ch) ichar += std::string{ch, ' ', ch} + "\n";
  fulltext::LoadIndexingTables([&](std::string_view name, std::size_t limit) -> std::optional<std::vector<std::uint8_t>> {
    if (name == "ichar.lst") return std::vector<std::uint8_t>(ichar.begin(), ichar.begin() + std::min(limit, ichar.size()));
    if (name == "stop.lst") return std::vector<std::uint8_t>{};
    return std::nullopt;
  });
  sqlite3_stmt* titleCount = nullptr;
  sqlite3_prepare_v2(fts.db, "SELECT count(*) FROM titles WHERE titles MATCH ?", -1, &titleCount, nullptr);
  // The evaluator's user may see every document: no security filter in the way.
  const std::uint8_t exempt = static_cast<std::uint8_t>(core::YesLetter());
  std::vector<std::uint8_t> item(core::ContextItemSize(core::kCtxSecurityExempt), 0);
  item[0] = exempt;
  core::SetContextItem(core::kCtxSecurityExempt, item);

  std::mt19937 random(11);
  std::uniform_int_distribution<std::size_t> pickWord(0, c.vocabulary.size() - 1);
  std::uniform_int_distribution<std::size_t> pickDoc(0, c.documents.size() - 1);
  auto word = [&] { return c.vocabulary[pickWord(random)]; };
  const struct {
    const char* name;
    std::function<BooleanQuery()> make;
  } kinds[] = {
      {"Boolean AND", [&] { auto a = word(), b = word(); return BooleanQuery{a + " " + b, a + " AND " + b}; }},
      {"Boolean OR", [&] { auto a = word(), b = word(); return BooleanQuery{a + " | " + b, a + " OR " + b}; }},
      {"Boolean NOT", [&] { auto a = word(), b = word(); return BooleanQuery{a + " ~ " + b, a + " NOT " + b}; }},
      {"Boolean prefix AND", [&] {
         auto p = word().substr(0, 2), b = word();
         return BooleanQuery{p + "* " + b, p + "* AND " + b};
       }},
      {"Boolean field term", [&] {
         const std::string title = TitleOf(c.documents[pickDoc(random)]);
         const std::string w = title.substr(0, title.find(' '));
         return BooleanQuery{"2=" + w, w, true};
       }},
  };

  bool equal = true;
  for (const auto& kind : kinds) {
    std::vector<BooleanQuery> queries;
    for (int q = 0; q < o.queries; ++q) queries.push_back(kind.make());
    std::uint64_t ours = 0, theirs = 0;
    auto start = Clock::now();
    for (const auto& q : queries) ours += BriskfindCount(q.ours);
    const double oursTime = Since(start);
    start = Clock::now();
    for (const auto& q : queries) theirs += q.title ? TitleCount(titleCount, q.theirs) : fts.Match(q.theirs);
    const double theirsTime = Since(start);
    PrintRow(kind.name, o.queries / oursTime, o.queries / theirsTime);
    if (ours != theirs) {
      std::printf("  %s: matches %llu and %llu, DIFFERENT\n", kind.name, static_cast<unsigned long long>(ours),
                  static_cast<unsigned long long>(theirs));
      equal = false;
    }
  }
  sqlite3_finalize(titleCount);
  std::printf("(Boolean queries: matches %s)\n", equal ? "equal on both sides" : "DIFFERENT");
  return equal;
}

}  // namespace ql::bench
