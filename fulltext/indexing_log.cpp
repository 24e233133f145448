/*
 * Sends each indexing error either to an error box or to the log in the session's state. A scope
 * swaps that log in and puts the earlier one back when it ends, so scopes may nest but must end
 * under the session they began in.
 */
#include "fulltext/indexing_log.h"

#include <span>
#include <utility>

#include "core/client_requests.h"
#include "core/hooks.h"
#include "core/program_id.h"
#include "core/program_state.h"
#include "fulltext/fulltext_messages.h"
#include "fulltext/fulltext_state.h"

namespace ql::fulltext {
namespace {

constexpr int kDocumentString = 3651;
constexpr int kShowsBoxesState = 34;
constexpr int kAppend = 2;

void Append(const std::string& path, const std::string& text) {
  core::WriteDataFile(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                      kAppend);
}

}  // namespace

void ReportIndexingError(std::string_view text) {
  IndexingLogState& log = FullText().indexingLog;
  // The view need not end in a zero, which the error box's C string needs.
  const std::string copy(text);
  if (core::ProgramId() != core::kProgramBatchIndexer || log.path.empty()) {
    core::hooks::ShowErrorBox(copy.c_str(), 2);
    return;
  }
  ++log.errors;
  std::string entry;
  if (!copy.empty()) entry = copy + "\r\n";
  // For document 42 the entry ends with string 3651, then ": 42" and an empty line.
  entry += MessageText(kDocumentString) + ": " + std::to_string(log.document) + "\r\n\r\n";
  Append(log.path, entry);
  if (core::CurrentProgramState() == kShowsBoxesState) core::hooks::ShowErrorBox(copy.c_str(), 2);
}

IndexingLogScope::IndexingLogScope(std::string path) : saved_(std::move(FullText().indexingLog)) {
  FullText().indexingLog = IndexingLogState{std::move(path), 0, 0};
}

IndexingLogScope::~IndexingLogScope() { FullText().indexingLog = std::move(saved_); }

void IndexingLogScope::SetDocument(std::uint32_t document) { FullText().indexingLog.document = document; }

// Reads the log in force, so ask before the scope ends: its destructor brings back the earlier
// count.
int IndexingLogScope::errors() const { return IndexingErrorsCounted(); }

int IndexingErrorsCounted() { return FullText().indexingLog.errors; }

}  // namespace ql::fulltext
