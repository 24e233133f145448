// What word collection and the readers need from the rest of the system, behind one narrow
// interface so that each piece can be tested against a fake and connected later: reporting
// an indexing error, the pump and abort flag of long passes, and the word lists loaded from
// the dataset (stop words, the numeric rule, the security words of section 12).
#pragma once

#include <string>
#include <string_view>

namespace ql::fulltext {

class IndexingServices {
 public:
  virtual ~IndexingServices() = default;

  // ReportIndexingError: the batch indexer logs the text with the document number; any other
  // program shows it in an error box.
  virtual void ReportIndexingError(std::string_view text) = 0;
  // PumpIndexing: runs between words (the batch indexer polls Escape and pumps messages).
  virtual void PumpIndexing() {}
  // The abort flag of the running operation: true ends collection, walks and readers.
  virtual bool Aborted() const { return false; }

  // The stop list (upper-case words, collating compare).
  virtual bool IsStopWord(std::string_view token) const = 0;
  // -1: numbers whole; n in 0..20: a section-1 token whose first n characters are digits is
  // cut to them.
  virtual int NumericRule() const = 0;
  // Section 12 words: a localised security word in its stored form (the record forms' rule).
  virtual std::string DelocaliseSecurityWord(std::string_view token) const;
};

// The form a program uses until the word lists are connected: errors in an error box
// (mode 2; the indexing log under program 17), no stop words, the numeric rule 3.
class BoxIndexingServices : public IndexingServices {
 public:
  void ReportIndexingError(std::string_view text) override;
  bool IsStopWord(std::string_view) const override { return false; }
  int NumericRule() const override { return 3; }
};

}  // namespace ql::fulltext
