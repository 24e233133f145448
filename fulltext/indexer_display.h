// Where the batch indexer shows its progress. A terminal client puts its own form in place
// (the indexer's 9 x 50 text window at column 15, row 6); until then, and whenever the
// indexer runs without a client, the console form writes the lines to standard output. The
// indexer formats nothing itself: each form makes its own lines from these calls. The base
// class shows nothing.
#pragma once

#include <cstdint>
#include <ctime>

namespace ql::fulltext {

class IndexerDisplay {
 public:
  virtual ~IndexerDisplay() = default;

  // The run begins (the window form shows the main window and creates its window) and ends.
  virtual void Open() {}
  virtual void Close() {}
  virtual void DocumentStarted(std::uint32_t /*document*/) {}
  // A step of the document: string 2105 fetching, 2106 reading the word list, 2102
  // collecting words.
  virtual void StepStarted(int /*stringId*/) {}
  // The throughput after a document: `whole`.`tenth` thousand bytes per minute.
  virtual void DocumentDone(long /*whole*/, int /*tenth*/) {}
  // A scan of the queue found nothing more (the console shows the time once per scan).
  virtual void ScanEnded(const std::tm& /*time*/) {}
  // The indexer waits for new documents (or a key) between scans.
  virtual void Idle(const std::tm& /*time*/) {}
  // Escape was pressed: the run stops after the current document.
  virtual void Aborted() {}
  // The run ends with `errors` logged in "status\inderr.<run>".
  virtual void ErrorsLogged(int /*errors*/, int /*run*/) {}
};

// Writes the indexer's lines to standard output.
class ConsoleIndexerDisplay final : public IndexerDisplay {
 public:
  void DocumentStarted(std::uint32_t document) override;
  void DocumentDone(long whole, int tenth) override;
  void ScanEnded(const std::tm& time) override;
  void Idle(const std::tm& time) override;
  void Aborted() override;
  void ErrorsLogged(int errors, int run) override;
};

// The form in force: the installed one, else the console form.
IndexerDisplay& CurrentIndexerDisplay();
// Installs a form (null: the console form again); it must outlive its use. Answers the
// previous one.
IndexerDisplay* SetIndexerDisplay(IndexerDisplay* display);

}  // namespace ql::fulltext
