// The full-text rebuild of mode "S" on one generated corpus against building the same index
// in SQLite FTS5. Each document is a profile whose file holds its text. The rebuild indexes
// every profile again and queues the texts, and the batch indexer then indexes each queued
// text, fetched through document event 21 by the file-access module, as a workstation does
// after a rebuild; both steps together are timed against inserting the texts into an fts5
// table. Printed: documents per second of each and the ratio this system / FTS5, and whether
// the two find the same documents for a sample of words.
//
//   rebuild_vs_fts5 [--docs=20000] [--words=200] [--vocab=20000] [--queries=1000]
#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/fulltext_bench.h"
#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/error_state.h"
#include "core/program_id.h"
#include "core/record_fields.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "core/table_operations.h"
#include "fulltext/batch_indexer.h"
#include "fulltext/bulk_posting.h"
#include "fulltext/document_set.h"
#include "fulltext/indexer_display.h"
#include "platform/winsys/host_paths.h"
#include "platform/winsys/ui_script.h"
#include "rebuild/dialog_templates.h"
#include "rebuild/fulltext_rebuild.h"
#include "rebuild/rebuild_state.h"
#include "storage/document_events.h"

namespace {

using namespace ql;
using namespace ql::bench;

// Only the errors of the batch indexer are shown.
class ErrorsOnlyDisplay final : public fulltext::IndexerDisplay {
 public:
  void ErrorsLogged(int errors, int) override { std::fprintf(stderr, "%d indexing errors\n", errors); }
};

bool Add(int table, std::initializer_list<std::pair<int, std::string>> fields) {
  std::vector<std::uint8_t> r(core::RecordLength(table), 0);
  for (const auto& [field, text] : fields) core::PutFieldText(r, field, text);
  return core::AddTableRecord(table, r) == 0;
}

// Document types and applications whose texts are indexed, the file-access module for the
// fetch, and one profile per document with its text in Q:\DOCS\D<n>.TXT.
bool FillDataset(const std::filesystem::path& work, const Corpus& corpus) {
  if (!Add(core::kDocTypes, {{98, "MEMO"}, {103, "Y"}}) || !Add(core::kApplicat, {{87, "EDIT"}, {97, "Y"}}) ||
      !Add(core::kApplicat, {{87, "FETCH"}, {89, "QLOAM.INT 21 %P%F %PD%FD"}}))
    return false;
  core::PutFieldText(core::CurrentRequestState().controlRecord, 191, "FETCH");
  std::filesystem::create_directories(work / "docs");
  // The profiles' own words go out in bulk, as the rebuild posts them.
  core::SetProgramId(core::kProgramRebuild);
  for (std::size_t d = 0; d < corpus.documents.size(); ++d) {
    const std::string file = "D" + std::to_string(d + 1) + ".TXT";
    std::ofstream(work / "docs" / file) << corpus.documents[d];
    std::vector<std::uint8_t> p(core::RecordLength(core::kProfiles), 0);
    core::PutFieldNumber(p, 1, static_cast<std::uint32_t>(d + 1));
    core::PutFieldText(p, 9, "document " + std::to_string(d + 1));
    core::PutFieldText(p, 4, "PUBLIC");
    core::PutFieldText(p, 5, "MEMO");
    core::PutFieldText(p, 6, "EDIT");
    core::PutFieldText(p, 7, "Q:\\DOCS\\");
    core::PutFieldText(p, 8, file);
    core::PutFieldText(p, 30, "N");
    core::PutFieldText(p, 31, "I");
    if (core::AddTableRecord(core::kProfiles, p) != 0) return false;
  }
  fulltext::CollectBulkPosting({}, false, 0, true);
  return true;
}

std::uint64_t Count(const std::string& term) {
  std::array<std::uint8_t, 21> t{};
  std::memcpy(t.data(), term.data(), std::min<std::size_t>(term.size(), 20));
  const auto set = core::SearchWord(t.data());
  return set.empty() ? 0 : fulltext::SetElementCount(set);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  ParseOptions(argc, argv, o);
  std::string pattern = (std::filesystem::temp_directory_path() / "qlrbbench-XXXXXX").string();
  const std::filesystem::path work = mkdtemp(pattern.data());
  std::filesystem::create_directories(work / "tmp");
  ::chmod((work / "tmp").c_str(), 0700);
  setenv("QL_DRIVES", ("C=/;Q=" + work.string()).c_str(), 1);
  dosfs::ReloadEnvironment();
  winsys::LoadUiScriptText("# headless: the rebuild asks nothing of a dataset nobody else uses\n");
  std::printf("corpus: %d documents of %d words, vocabulary %d\n", o.docs, o.words, o.vocab);
  const Corpus corpus = MakeCorpus(o);

  std::vector<std::uint8_t> image(core::ContextSize(), 0);
  core::CreateContext(image);
  const std::string bin = winsys::ExecutableDirectory() + "/";
  core::OpenStringFiles(bin + "quilsys.ctx", bin + "mendql.ctx");
  std::vector<std::uint8_t> workstation(core::ContextItemSize(core::kCtxWorkstation), 0);
  std::memcpy(workstation.data() + 128, "Q:\\TMP\\", 7);
  core::SetContextItem(core::kCtxWorkstation, workstation);
  const std::uint8_t exempt = 'Y';
  core::SetContextItem(core::kCtxSecurityExempt, std::span(&exempt, 1));
  core::SetContextWord(core::kCtxIndexRunMinutes, -1);
  storage::RegisterDocumentEvents();
  rebuild::RegisterRebuildTemplates();
  ErrorsOnlyDisplay display;
  fulltext::SetIndexerDisplay(&display);
  Fts5 fts;
  if (!OpenDataset(work / "ds") || !FillDataset(work, corpus) || !fts.Open(work / "fts5.db")) {
    std::fprintf(stderr, "cannot make the dataset or the fts5 table in %s\n", work.string().c_str());
    return 1;
  }

  auto start = Clock::now();
  core::SetProgramId(core::kProgramRebuild);
  if (rebuild::RebuildFullText() != 0) {
    std::fprintf(stderr, "the rebuild failed: %s\n", core::LastErrorText().c_str());
    return 1;
  }
  const double oursRebuild = Since(start);
  start = Clock::now();
  fulltext::RunBatchIndexer();
  const double oursIndexing = Since(start);
  start = Clock::now();
  fts.Insert(corpus);
  const double theirs = Since(start);

  std::uint64_t checkOurs = 0, checkTheirs = 0;
  for (int q = 0; q < o.queries; ++q) {
    const std::string& word = corpus.terms[static_cast<std::size_t>(q)];
    checkOurs += Count(Upper(word) + "%1");
    checkTheirs += fts.Match(word);
  }
  std::printf("\n%-22s %14s %14s %10s\n", "per second", "this system", "sqlite fts5", "ratio");
  PrintRow("documents rebuilt", o.docs / (oursRebuild + oursIndexing), o.docs / theirs);
  std::printf("(this system: %.1f s re-indexing the profiles and queueing, %.1f s indexing the texts;\n"
              " ratio = this system / sqlite fts5; matches of %d words: %llu and %llu%s)\n",
              oursRebuild, oursIndexing, o.queries, static_cast<unsigned long long>(checkOurs),
              static_cast<unsigned long long>(checkTheirs), checkOurs == checkTheirs ? ", equal" : ", DIFFERENT");
  fulltext::SetIndexerDisplay(nullptr);
  core::CloseStringFiles();
  std::filesystem::remove_all(work);
  return checkOurs == checkTheirs ? 0 : 1;
}
