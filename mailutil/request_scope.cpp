#include "mailutil/request_scope.h"

#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "dos/api.h"
#include "mailutil/document_selection.h"
#include "mailutil/library_text.h"
#include "mailutil/localised_words.h"
#include "mailutil/mail_request.h"
#include "mailutil/record_layout.h"
#include "mailutil/request_run.h"
#include "mailutil/session.h"
#include "mailutil/stream.h"

namespace ql::mailutil {
namespace {

constexpr std::size_t kAllDatasetsWordSize = 66;  // 65 characters
constexpr std::size_t kGroupNameLength = 10;

using Record = std::vector<std::uint8_t>;

// The records of a table along index `index` from the first one at or after the key the
// record holds, while `belongs` says so.
template <typename Belongs, typename Take>
void WalkFrom(int table, int index, Record record, const Belongs& belongs, const Take& take) {
  int read = dos::ApiFindRecord(table, index, record);
  if (read != 0) read = dos::ApiRereadRecord(table, record);
  while (read == 0 && belongs(record)) {
    take(record);
    read = dos::ApiNextRecord(table, index, record);
  }
}

// Every dataset code of DATASETS, in code order.
std::vector<std::string> AllDatasets() {
  std::vector<std::string> codes;
  WalkFrom(
      core::kDatasets, 2, Record(core::RecordLength(core::kDatasets), 0), [](const Record&) { return true; },
      [&](const Record& r) { codes.push_back(core::GetFieldText(r, dataset_field::kDatasetId)); });
  return codes;
}

// The dataset codes of a DSGLOBAL group, in the group's order; none when no group has that
// name.
std::vector<std::string> GroupDatasets(const std::string& group) {
  std::vector<std::string> codes;
  if (group.size() > kGroupNameLength) return codes;
  Record record(core::RecordLength(core::kDsGlobal), 0);
  core::PutFieldText(record, dsglobal_field::kGroup, group);
  WalkFrom(
      core::kDsGlobal, 2, record,
      [&](const Record& r) { return core::GetFieldText(r, dsglobal_field::kGroup) == group; },
      [&](const Record& r) { codes.push_back(core::GetFieldText(r, dsglobal_field::kDatasetId)); });
  return codes;
}

}  // namespace

void ForEachScopeDataset(RequestRun& run, const MailRequest& request, Stream& output,
                         const std::function<void()>& step) {
  Stream& trace = Stream::StandardOutput();
  if (request.scopeWords.empty()) {
    output.Print("\nDataset: %s\n\n", ToDisplayText(run.homeName).c_str());
    WriteListHeader(&output, &output);
    step();
    return;
  }
  const std::string allDatasets =
      UpperText(GetUtilityString(string_id::kAllDatasets, 0, kAllDatasetsWordSize, "", &output));
  for (const std::string& word : request.scopeWords) {
    const std::string item = UpperText(ToStoredText(word));
    if (run.options.debug) trace.Print("Do scope item: %s\n", ToDisplayText(item).c_str());
    // The lists are read in the home dataset before the first change leaves it.
    std::vector<std::string> datasets;
    if (!allDatasets.empty() && item == allDatasets) {
      datasets = AllDatasets();
    } else {
      datasets = GroupDatasets(item);
      if (datasets.empty()) datasets.push_back(item);
    }
    for (const std::string& dataset : datasets) {
      const std::string shown = ToDisplayText(dataset);
      if (run.options.debug) trace.Print("Do dataset: %s\n", shown.c_str());
      output.Print("\nDataset: %s\n\n", shown.c_str());
      if (ChangeDataset(run.session, dataset, run.session.paths.dataPath, &output) != 0) continue;
      WriteListHeader(&output, &output);
      step();
      ReturnToHomeDataset(run.session, &output);
    }
  }
}

}  // namespace ql::mailutil
