// qlindex: runs the batch indexer on a dataset until its queue is empty, as a workstation's
// indexing client would, with the progress on the console (texts from quilsys.ctx beside it).
//
//   qlindex DIR ID [TEMPDIR]   DIR and TEMPDIR as DOS paths; ID the database id. TEMPDIR is
//                              the workstation's temporary directory for the copies.
//
// Exit code 0 when the run ended with the queue empty, 1 when the dataset could not be
// opened, 2 on bad usage.
#include <cstdio>
#include <string>
#include <vector>

#include "core/connection.h"
#include "core/data_dictionary.h"
#include "core/fatal_error.h"
#include "core/flavour.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "fulltext/batch_indexer.h"
#include "fulltext/fulltext_services.h"
#include "fulltext/word_lists.h"
#include "platform/winsys/host_paths.h"
#include "storage/document_events.h"

namespace {

constexpr std::size_t kWorkstationTempDirectory = 128;
constexpr std::int16_t kEndWhenEmpty = -1;

int Run(int argc, char** argv) {
  using namespace ql;
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: qlindex DIR ID [TEMPDIR]\n");
    return 2;
  }
  core::SetContextText(core::kCtxConnectString, std::string(argv[1]) + ":" + argv[2]);
  if (argc == 4) {
    std::vector<std::uint8_t> workstation(core::ContextItemSize(core::kCtxWorkstation), 0);
    const std::string temp = argv[3];
    std::copy_n(temp.begin(), std::min<std::size_t>(temp.size(), 66), workstation.begin() + kWorkstationTempDirectory);
    core::SetContextItem(core::kCtxWorkstation, workstation);
  }
  core::OpenStringFiles(winsys::ExecutableDirectory() + "/quilsys.ctx");
  if (core::open_connection() != 0) return 1;
  fulltext::LoadIndexingTables();
  core::SetContextWord(core::kCtxIndexRunMinutes, kEndWhenEmpty);
  fulltext::RunBatchIndexer();
  std::printf("\n");
  core::close_connection();
  core::CloseStringFiles();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ql::core::SetFlavour(ql::core::BuildKind::Windows);
  ql::fulltext::RegisterFullTextServices();
  ql::storage::RegisterDocumentEvents();
  std::vector<std::uint8_t> image(ql::core::ContextSize(), 0);
  ql::core::CreateContext(image);
  return ql::core::RunWithRecoveryPoint([&] { return Run(argc, argv); });
}
