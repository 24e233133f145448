// The indexing log: while a program runs as id 17 (the batch indexer, or the rebuild while it
// reposts archived word lists), indexing errors are appended to a log of the dataset
// directory instead of being shown. Each error is written as its text and a line naming the
// document, "%s\r\n" and "%s: %ld\r\n\r\n" (string 3651 and the document number).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ql::fulltext {

struct IndexingLogState {
  std::string path;  // relative to the dataset directory; empty: no log
  std::uint32_t document = 0;
  int errors = 0;
};

// ReportIndexingError: under program 17 with a log, the error is counted and logged (and
// also shown in a box in program state 34); otherwise it is shown in an error box.
void ReportIndexingError(std::string_view text);

// The errors counted in the log in force so far.
int IndexingErrorsCounted();

// Logs to `path` while it lives, counting from 0; the previous log comes back after.
class IndexingLogScope {
 public:
  explicit IndexingLogScope(std::string path);
  ~IndexingLogScope();
  IndexingLogScope(const IndexingLogScope&) = delete;
  IndexingLogScope& operator=(const IndexingLogScope&) = delete;

  void SetDocument(std::uint32_t document);
  int errors() const;

 private:
  IndexingLogState saved_;
};

}  // namespace ql::fulltext
