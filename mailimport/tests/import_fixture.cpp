/*
 * Builds a new import dataset and an empty mailbox on the scratch drive for a test, runs qlmailin
 * on them and reads back what it left. The dataset is created by the qldataset tool in a child
 * process; its records are then added through the library in the test's own session, which is
 * closed again. A test that calls the library itself therefore opens the dataset first, while
 * RunImport works in a process of its own. Results are read from the folders, from a table dump or
 * from the word index.
 */
#include "mailimport/tests/import_fixture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>

#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "dos/api.h"
#include "dos/session_table.h"
#include "fulltext/document_set.h"
#include "tools/testsupport/child_process.h"

namespace ql::mailimport::testing {
namespace {

// Byte offsets into a SCREEN record: the defaults start at 388 and custom field 1 lies 308 bytes
// into them, so its code goes to byte 696. They have to follow the record layout.
constexpr std::size_t kScreenDefaultsAt = 388;
constexpr std::size_t kCustom1At = 308;

// The host's names for the mailbox that RunImport passes as Q:\XPB, INBOX and QLIN. The closing
// slash is needed, since file names are appended directly.
const char* const kMailbox = "xpb/mail/users/inbox/qlin/";
const char* const kParcels = "xpb/mail/users/inbox/iparcel/";

}  // namespace

void ImportTest::SetUp() {
  MailutilTest::SetUp();
  testsupport::ChildOptions create;
  // Settings are given as field number and value. Field 180 has a letter for each of the 16 custom
  // fields, the third a D for date. Fields 191 to 196 name the OAM applications added below, so
  // the codes must agree.
  create.args = {std::string(QL_BIN_DIR) + "/qldataset", "create", "Q:\\DATA", "--id", "DATA1",
                 "169=L", "172=DD-MMM-YY", "173=Q:\\DOCS", "174=%N#8", "180=TTDTTTTTTTTTTTTT",
                 "191=OAMCOPY", "193=OAMDEL", "194=OAMINFO", "196=OAMDIR"};
  // Maps Q: to the scratch folder for the child, so that both processes see the same drive.
  create.environment = {"QL_DRIVES=C=/;Q=" + HostPath("")};
  create.error = testsupport::Stream::kPipe;
  const testsupport::ChildResult made = testsupport::RunChild(create, 20000);
  ASSERT_EQ(made.exitCode, 0) << made.error;

  OpenImportDataset();
  const auto add = [](int table, std::initializer_list<std::pair<int, std::string>> fields) {
    dos::testing::Record record = dos::testing::MakeRecord(table, fields);
    ASSERT_EQ(dos::ApiAddRecord(table, record), 0) << ErrorText();
  };
  add(core::kApplicat, {{87, "OAMCOPY"}, {89, "QLOAM.INT %J %P%F %PD%FD"}});
  add(core::kApplicat, {{87, "OAMDEL"}, {89, "QLOAM.INT 6 %P%F"}});
  add(core::kApplicat, {{87, "OAMINFO"}, {89, "QLOAM.INT 7 %P%F"}});
  add(core::kApplicat, {{87, "OAMDIR"}, {89, "QLOAM.INT 9 %P"}});
  add(core::kApplicat, {{87, "MAIL"}, {91, "TXT"}, {97, "Y"}});
  add(core::kDocTypes, {{98, "MEMO"}, {103, "Y"}});
  add(core::kDocTypes, {{98, "NOTE"}, {103, "N"}});
  add(core::kUsers, {{55, "JOE"}, {62, "DEFAULT"}});
  add(core::kUsers, {{55, "ANN"}, {62, "NOSCREEN"}});
  add(core::kSecurity, {{121, "STAFF"}});
  dos::testing::Record screen = dos::testing::MakeRecord(core::kScreen, {{275, "DEFAULT"}});
  std::memcpy(screen.data() + kScreenDefaultsAt + kCustom1At, "DEFLT", 5);
  ASSERT_EQ(dos::ApiAddRecord(core::kScreen, screen), 0) << ErrorText();
  dos::CloseSession();
  std::filesystem::create_directories(HostPath(kMailbox));
  std::filesystem::create_directories(HostPath(kParcels));
}

void ImportTest::OpenImportDataset() { ASSERT_EQ(Open(kDataPath), 0) << ErrorText(); }

void ImportTest::WriteMessage(const std::string& name, const std::string& text) {
  WriteFile(kMailbox + name, text);
}

void ImportTest::WriteAttachment(const std::string& name, const std::string& text) {
  WriteFile(kParcels + name, text);
}

bool ImportTest::MessageExists(const std::string& name) const {
  return std::filesystem::exists(HostPath(kMailbox + name));
}

bool ImportTest::AttachmentExists(const std::string& name) const {
  return std::filesystem::exists(HostPath(kParcels + name));
}

std::vector<std::string> ImportTest::DocumentFiles() const {
  std::vector<std::string> names;
  // The folder may not exist before a first document is stored; that counts as no files.
  if (!std::filesystem::exists(HostPath("docs"))) return names;
  for (const auto& entry : std::filesystem::directory_iterator(HostPath("docs")))
    names.push_back(entry.path().filename().string());
  // A directory is listed in no fixed order, and the tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

// Adds no /type, which qlmailin requires, so the caller has to give it among the switches.
testsupport::ChildResult ImportTest::RunImport(const std::vector<std::string>& switches) {
  testsupport::ChildOptions options;
  options.args = {std::string(QL_BIN_DIR) + "/qlmailin", "Q:\\XPB", "INBOX", "QLIN",
                  std::string("/data=") + kDataPath};
  options.args.insert(options.args.end(), switches.begin(), switches.end());
  options.environment = {"QL_DRIVES=C=/;Q=" + HostPath("")};
  options.workingDirectory = HostPath("");
  options.error = testsupport::Stream::kPipe;
  return testsupport::RunChild(options, 20000);
}

// Reads one record per line, its fields parted by tabs: "55=JOE", tab, "62=DEFAULT" becomes {55:
// JOE, 62: DEFAULT}. Only the first equals sign splits, so a value may contain others. A line
// without a field gives no record.
std::vector<DumpedRecord> ImportTest::Dump(const std::string& table) {
  std::vector<DumpedRecord> records;
  const std::string dump = DumpWithTool("DATA", table);
  for (std::size_t line = 0; line < dump.size();) {
    const std::size_t end = std::min(dump.find('\n', line), dump.size());
    DumpedRecord record;
    for (std::size_t at = line; at < end;) {
      // The search may run on into a later line, so its result is cut at the end of this one.
      const std::size_t tab = std::min(dump.find('\t', at), end);
      const std::string field = dump.substr(at, tab - at);
      const std::size_t equals = field.find('=');
      if (equals != std::string::npos) record[std::stoi(field.substr(0, equals))] = field.substr(equals + 1);
      at = tab + 1;
    }
    if (!record.empty()) records.push_back(record);
    line = end + 1;
  }
  return records;
}

// Opens and closes a session of its own. The term is padded with zeros to the 21 bytes of an index
// word, and a longer one is cut.
std::vector<std::uint32_t> ImportTest::DocumentsWithWord(const std::string& term) {
  OpenImportDataset();
  std::array<std::uint8_t, 21> word{};
  std::memcpy(word.data(), term.data(), std::min(term.size(), word.size()));
  const std::vector<std::uint8_t> set = core::SearchWord(word.data());
  dos::CloseSession();
  std::vector<std::uint32_t> documents(1000);
  const long count = set.empty() ? 0 : fulltext::ExpandSetToList(set, documents);
  // A negative count from the expansion is treated as no documents.
  documents.resize(static_cast<std::size_t>(std::max(0L, count)));
  std::sort(documents.begin(), documents.end());
  return documents;
}

}  // namespace ql::mailimport::testing
