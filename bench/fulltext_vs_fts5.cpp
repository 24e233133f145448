// Full-text indexing and search on this system and on SQLite FTS5, side by side, on one
// generated corpus: N documents of W words drawn uniformly from a vocabulary of V letter
// words. This system indexes each document through the word tree and the opcode 19 posting
// that profile indexing uses, over the local transport, into WORDS and ps.kdt; SQLite inserts
// the same texts into an fts5 table (journal_mode=OFF, synchronous=OFF), once in one
// transaction and once committing after every document. Both then run the same queries:
// single terms, two-letter prefix wildcards and two-term ANDs (on this system two opcode 18
// searches and a set intersection, as a client combines them), the two sides taking turns at
// going first; every query's count of one side is checked against the other's. Last, the
// last document is taken out of the postings of its words and put back, each posting
// rewritten in place, which shows what one such posting costs.
//
// Printed: the rates, the ratios this system / FTS5 and the system calls per operation; the
// exit code is 1 when a count differs.
//
//   fulltext_vs_fts5 [--docs=20000] [--words=200] [--vocab=20000] [--queries=1000]
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bench/boolean_queries.h"
#include "bench/fulltext_bench.h"
#include "bench/measures.h"
#include "core/client_requests.h"
#include "core/fil_transport.h"
#include "core/session_context.h"
#include "fulltext/document_set.h"
#include "fulltext/request_word_poster.h"
#include "fulltext/text_readers.h"
#include "fulltext/word_tree.h"

namespace {

using namespace ql::bench;

// Document d (0-based) indexed as document number d + 1.
void IndexDocument(ql::fulltext::RequestWordPoster& poster, const Corpus& c, std::size_t d) {
  ql::fulltext::SessionIndexingServices services;
  poster.SetDocument(static_cast<std::uint32_t>(d + 1));
  ql::fulltext::WordTree tree(services, poster);
  ql::fulltext::MemoryTokenReader reader(c.documents[d]);
  ql::fulltext::TokenBuffer token;
  token.section = 1;
  tree.CollectWords(reader, token);
  tree.PostRemovals();
  tree.Free();
}

// The words of one document text as this system stores them (section 1), each once.
std::vector<std::string> StoredWords(const std::string& text) {
  std::set<std::string> words;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.insert(Upper(text.substr(at, end - at)) + "%1");
    at = end + 1;
  }
  return {words.begin(), words.end()};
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
  const auto runStart = Clock::now();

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

  Fts5 eachCommitted;
  if (!eachCommitted.Open(work / "fts5-each.db")) return 1;

  using ql::bench::Measured;
  using ql::bench::MeasureOps;
  const std::size_t docs = corpus.documents.size();
  ql::fulltext::SessionIndexingServices services;
  ql::fulltext::RequestWordPoster poster(services, 1);
  fts.StartInserts();
  const Measured theirsIndex = MeasureOps(docs, [&](std::size_t d) {
    fts.InsertDocument(corpus, d, false);
    return true;
  });
  fts.FinishInserts();
  const Measured oursIndex = MeasureOps(docs, [&](std::size_t d) {
    IndexDocument(poster, corpus, d);
    return true;
  });
  eachCommitted.StartInserts();
  const Measured theirsEach = MeasureOps(docs, [&](std::size_t d) {
    eachCommitted.InsertDocument(corpus, d, true);
    return true;
  });
  eachCommitted.FinishInserts();

  // Every query's count on both sides; the sides take turns at going first.
  const std::size_t q = corpus.terms.size();
  std::vector<std::uint64_t> ours(3 * q), theirs(3 * q);
  auto runOurs = [&](std::size_t kind) {
    return MeasureOps(q, [&](std::size_t i) {
      std::uint64_t& n = ours[kind * q + i];
      if (kind == 0) n = Count(Search(Upper(corpus.terms[i]) + "%1"));
      if (kind == 1) n = Count(Search(Upper(corpus.prefixes[i]) + "*%1"));
      if (kind == 2) n = AndCount(corpus.pairs[i].first, corpus.pairs[i].second);
      return true;
    });
  };
  auto runTheirs = [&](std::size_t kind) {
    return MeasureOps(q, [&](std::size_t i) {
      std::uint64_t& n = theirs[kind * q + i];
      if (kind == 0) n = fts.Match(corpus.terms[i]);
      if (kind == 1) n = fts.Match(corpus.prefixes[i] + "*");
      if (kind == 2) n = fts.Match(corpus.pairs[i].first + " AND " + corpus.pairs[i].second);
      return true;
    });
  };
  const Measured oursTerm = runOurs(0);
  const Measured theirsTerm = runTheirs(0);
  const Measured theirsPrefix = runTheirs(1);
  const Measured oursPrefix = runOurs(1);
  const Measured oursAnd = runOurs(2);
  const Measured theirsAnd = runTheirs(2);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) differing += ours[i] != theirs[i];

  // Postings rewritten in place, with the record number known as an indexing pass sends it:
  // the last document taken out of the postings of its words that are in at least three
  // documents, and put back. A first post of each word, of the document it already holds,
  // answers the number.
  std::vector<std::string> repost;
  std::vector<std::uint32_t> numbers;
  poster.SetDocument(static_cast<std::uint32_t>(docs));
  for (const auto& w : StoredWords(corpus.documents.back())) {
    if (Count(Search(w)) < 3) continue;
    repost.push_back(w);
    numbers.push_back(poster.PostWord(w, 0, false));
  }
  const Measured inPlace = MeasureOps(2 * repost.size(), [&](std::size_t i) {
    poster.PostWord(repost[i / 2], numbers[i / 2], i % 2 == 0);
    return true;
  });
  std::size_t changed = 0;
  for (std::size_t i = 0; i < q; ++i) changed += Count(Search(Upper(corpus.terms[i]) + "%1")) != ours[i];

  using ql::bench::CallsPer;
  using ql::bench::Ratio;
  auto row = [&](const char* phase, const Measured& a, const Measured& b) {
    std::printf("%-26s %12.1f %12.1f %8s %12s %12s\n", phase, a.operations / a.seconds,
                b.operations / b.seconds, Ratio(b.seconds / b.operations, a.seconds / a.operations).c_str(),
                CallsPer(a).c_str(), CallsPer(b).c_str());
  };
  std::printf("\n%-26s %12s %12s %8s %12s %12s\n", "per second", "this system", "sqlite fts5",
              "ratio", "ours c/op", "fts5 c/op");
  row("documents indexed", oursIndex, theirsIndex);
  row("  fts5 commit per document", oursIndex, theirsEach);
  row("term queries", oursTerm, theirsTerm);
  row("prefix queries", oursPrefix, theirsPrefix);
  row("AND queries", oursAnd, theirsAnd);
  std::printf("(ratio = this system / sqlite fts5; c/op = system calls per operation)\n");
  std::printf("postings rewritten in place: %s system calls each (%zu postings)\n", CallsPer(inPlace).c_str(),
              inPlace.operations);
  std::printf("query counts: %zu of %zu differ%s\n", differing, ours.size(),
              changed == 0 ? "" : "; the postings in place changed a term's count");
  std::printf("the whole run: %.1f s\n", Since(runStart));
  const bool booleanEqual = RunBooleanQueries(corpus, fts, o);
  const bool ok = differing == 0 && changed == 0 && booleanEqual;
  ql::core::CloseFilTransport();
  std::filesystem::remove_all(work);
  return ok ? 0 : 1;
}
