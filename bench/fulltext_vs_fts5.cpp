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

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/boolean_queries.h"
#include "bench/fulltext_bench.h"
#include "core/client_requests.h"
#include "core/fil_transport.h"
#include "core/session_context.h"
#include "fulltext/document_set.h"
#include "fulltext/request_word_poster.h"
#include "fulltext/text_readers.h"
#include "fulltext/word_tree.h"

namespace {

using namespace ql::bench;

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

}  // namespace

int main(int argc, char** argv) {
  Options o;
  ParseOptions(argc, argv, o);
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
  const bool booleanEqual = RunBooleanQueries(corpus, fts, o);
  ql::core::CloseFilTransport();
  std::filesystem::remove_all(work);
  return checkOurs == checkTheirs && booleanEqual ? 0 : 1;
}
