// The importer's tests: a scratch drive Q: (the DOS library's fixture) holding the dataset
// Q:\DATA (id DATA1) set up for imports, the mailbox Q:\XPB\mail\users\INBOX\QLIN with its
// iparcel folder, and runs of qlmailin on them.
//
// The dataset: documents go to Q:\DOCS\ as NNNNNNNN.TXT (the MAIL application's extension),
// the file-access events (copy, delete, information, directories) run QLOAM; users may be
// listed in security lists; dates read "DD-MMM-YY"; custom field 3 is a date, the others
// codes. Records: the users JOE (screen DEFAULT) and ANN (a screen that is missing), the
// group STAFF, the indexed type MEMO and the unindexed NOTE, the indexed application MAIL,
// and the screen DEFAULT whose defaults give custom field 1 the code DEFLT.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mailutil/tests/mailutil_fixture.h"

namespace ql::mailimport::testing {

// A record of a table dump: field number to value.
using DumpedRecord = std::map<int, std::string>;

class ImportTest : public mailutil::testing::MailutilTest {
 protected:
  void SetUp() override;

  static constexpr const char* kDataPath = "Q:\\DATA:DATA1";

  // The dataset opened in the current library session.
  void OpenImportDataset();

  // A message file of the mailbox, and a file of its iparcel folder.
  void WriteMessage(const std::string& name, const std::string& text);
  void WriteAttachment(const std::string& name, const std::string& text);
  bool MessageExists(const std::string& name) const;
  bool AttachmentExists(const std::string& name) const;
  // The names of the files in Q:\DOCS.
  std::vector<std::string> DocumentFiles() const;

  // qlmailin on the mailbox with /data and the switches given.
  testsupport::ChildResult RunImport(const std::vector<std::string>& switches);

  std::vector<DumpedRecord> Dump(const std::string& table);
  // The documents whose profile words include the term ("QUARTERLY%2": the name's section).
  std::vector<std::uint32_t> DocumentsWithWord(const std::string& term);
};

}  // namespace ql::mailimport::testing
