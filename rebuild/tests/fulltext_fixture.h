// A dataset with an indexed full text for the rebuild's full-text steps, opened in this
// process as mendqlw opens it: a document type and an application whose documents' texts
// belong in the index, document files in the dataset's folder "docs" (drive Q: is the dataset
// folder) fetched through the file-access module (events 21, 6, 7, 8) into "tmp", and
// profiles indexed, queued and their texts indexed by the batch indexer as a workstation
// would have done it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/fulltext_seam.h"
#include "core/program_id.h"
#include "core/record_fields.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "core/table_operations.h"
#include "core/table_ops_seams.h"
#include "fulltext/batch_indexer.h"
#include "fulltext/fulltext_services.h"
#include "fulltext/indexer_display.h"
#include "fulltext/profile_indexing.h"
#include "fulltext/tests/dataset_words.h"
#include "fulltext/word_lists.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/tests/test_support.h"
#include "rebuild/dialog_templates.h"
#include "rebuild/rebuild_state.h"
#include "rebuild/tests/local_dataset.h"
#include "storage/document_events.h"

namespace ql::rebuild::testing {

using fulltext::testing::FindProfile;
using fulltext::testing::QueuedDocuments;
using fulltext::testing::SearchDocuments;
using fulltext::testing::StoredWordList;
using fulltext::testing::WordSet;

class FullTextFixture : public winsys::testing::WinsysTest {
 protected:
  void SetUp() override {
    WinsysTest::SetUp();
    ASSERT_TRUE(dataset_.Made());
    RegisterRebuildTemplates();
    State() = RebuildState{};
    State().choice.FillSlots(-1);
    fulltext::RegisterFullTextServices();
    storage::RegisterDocumentEvents();
    fulltext::SetIndexerDisplay(&display_);
    std::filesystem::create_directories(dataset_.Data() / "docs");
    std::filesystem::create_directories(dataset_.Data() / "tmp");
    std::filesystem::permissions(dataset_.Data() / "tmp", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("QL_DRIVES", ("C=/;Q=" + dataset_.Data().string()).c_str(), 1);
    dosfs::ReloadEnvironment();
    ASSERT_EQ(dataset_.Open(), 0);
    std::vector<std::uint8_t> workstation(core::ContextItemSize(core::kCtxWorkstation), 0);
    std::memcpy(workstation.data() + 128, "Q:\\TMP\\", 7);
    core::SetContextItem(core::kCtxWorkstation, workstation);
    fulltext::LoadIndexingTables();
    const std::uint8_t exempt = 'Y';
    core::SetContextItem(core::kCtxSecurityExempt, std::span(&exempt, 1));
    core::SetContextWord(core::kCtxIndexRunMinutes, -1);
    core::SetProgramId(0);
    Configure();
    core::SetProgramId(core::kProgramRebuild);
  }
  void TearDown() override {
    dataset_.Close();
    unsetenv("QL_DRIVES");
    dosfs::ReloadEnvironment();
    fulltext::SetIndexerDisplay(nullptr);
    core::CurrentTableOpsServices() = {};
    core::CurrentFullTextServices() = {};
    WinsysTest::TearDown();
  }

  static void Add(int table, const std::map<int, std::string>& texts) {
    std::vector<std::uint8_t> r(core::RecordLength(table), 0);
    for (const auto& [field, text] : texts) core::PutFieldText(r, field, text);
    ASSERT_EQ(0, core::AddTableRecord(table, r));
  }

  // MEMO documents of the application EDIT have their texts indexed; NOTE documents not.
  void Configure() {
    Add(core::kDocTypes, {{98, "MEMO"}, {103, "Y"}});
    Add(core::kDocTypes, {{98, "NOTE"}, {103, "N"}});
    Add(core::kApplicat, {{87, "EDIT"}, {97, "Y"}});
    Add(core::kApplicat, {{87, "FETCH"}, {89, "QLOAM.INT 21 %P%F %PD%FD"}});
    Add(core::kApplicat, {{87, "INFO"}, {89, "QLOAM.INT 7 %P%F"}});
    Add(core::kApplicat, {{87, "DIRT"}, {89, "QLOAM.INT 8 %P"}});
    Add(core::kApplicat, {{87, "DEL"}, {89, "QLOAM.INT 6 %P%F"}});
    std::vector<std::uint8_t> before(core::RecordLength(core::kControl), 0);
    ASSERT_EQ(0, core::ReadControlRecord(before));
    std::vector<std::uint8_t> after = before;
    for (const auto& [field, code] : std::map<int, std::string>{{191, "FETCH"}, {193, "DEL"}, {194, "INFO"}, {195, "DIRT"}})
      core::PutFieldText(after, field, code);
    core::CurrentRequestState().cursor.currentRecord[core::kControl] = 1;
    ASSERT_EQ(0, core::ChangeTableRecord(core::kControl, before, after));
  }

  // A profile (status I internal, A archived) of document type MEMO or NOTE whose file
  // docs\D<n>.TXT holds `text`; indexed through the table operations as any program would.
  std::vector<std::uint8_t> AddProfile(std::uint32_t document, const std::string& name, char status,
                                       const std::string& text, const std::string& type = "MEMO") {
    std::ofstream(dataset_.Data() / "docs" / ("d" + std::to_string(document) + ".txt")) << text;
    std::vector<std::uint8_t> p(core::RecordLength(core::kProfiles), 0);
    core::PutFieldNumber(p, 1, document);
    core::PutFieldText(p, 9, name);
    core::PutFieldText(p, 3, "JSMITH");
    core::PutFieldText(p, 4, "PUBLIC");
    core::PutFieldText(p, 5, type);
    core::PutFieldText(p, 6, "EDIT");
    core::PutFieldText(p, 7, "Q:\\DOCS\\");
    core::PutFieldText(p, 8, "D" + std::to_string(document) + ".TXT");
    core::PutFieldText(p, 30, "N");
    core::PutFieldText(p, 31, std::string(1, status));
    const core::ScopedProgramId program(0);
    EXPECT_EQ(0, core::AddTableRecord(core::kProfiles, p));
    return p;
  }

  // The texts of the queued documents indexed, as a workstation's batch indexer does.
  static void IndexQueue() { fulltext::RunBatchIndexer(); }
  static void Queue(std::uint32_t document) { fulltext::QueueIndexRequest(1, FindProfile(document).data()); }

  bool Exists(const std::string& name) const { return std::filesystem::exists(dataset_.Data() / name); }

  LocalDataset dataset_;
  fulltext::IndexerDisplay display_;  // the progress is not shown
};

}  // namespace ql::rebuild::testing
