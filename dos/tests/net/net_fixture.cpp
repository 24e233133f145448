/*
 * Builds the surroundings of a network test: a scratch drive C:, an emulated workstation, datasets
 * written by the qldataset tool, and servers run as child processes that announce their ports on a
 * "ready" line. Environment, drives, sessions and remembered network answers are shared by the
 * whole process, so SetUp puts them in a known state and TearDown closes the sessions before
 * taking the network away. A test usually makes its dataset first, starts a server on it,
 * configures the workstation with the server's port, and then opens a session for RunScenario to
 * use.
 */
#include "dos/tests/net/net_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "core/recording_hooks.h"
#include "corvanet/core_channel.h"
#include "corvanet/ipx_spx.h"
#include "dos/api.h"
#include "dos/dos_library.h"
#include "dos/hosts_table.h"
#include "dos/session_table.h"
#include "dos/sockets.h"
#include "dos/transport_common.h"
#include "platform/dosfs/dosfs.h"
#include "platform/net/netconf.h"
#include "platform/net/resident_programs.h"
#include "tools/testsupport/scratch_files.h"

namespace ql::dos::testing {
namespace {

// 20 seconds, used both for a tool's whole run and for the wait for a server's "ready" line.
constexpr int kLineMs = 20000;

std::string Tool(const std::string& name) { return std::string(QL_BIN_DIR) + "/" + name; }

// A failing tool marks the test as failed but does not stop it. Its error stream is piped so that
// the failure message can show it.
void RunTool(const std::vector<std::string>& args) {
  testsupport::ChildOptions options;
  options.args = args;
  options.error = testsupport::Stream::kPipe;
  const testsupport::ChildResult result = testsupport::RunChild(options, kLineMs);
  EXPECT_EQ(result.exitCode, 0) << result.error;
}

// The record has the table's full length and starts as zeros, so a field not named in texts stays
// zero.
std::vector<std::uint8_t> Record(int table, std::initializer_list<std::pair<int, std::string>> texts = {}) {
  std::vector<std::uint8_t> record(core::RecordLength(table), 0);
  for (const auto& [field, text] : texts) core::PutFieldText(record, field, text);
  return record;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) {
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 15]);
  }
  return text;
}

// The copy does not check the length: a word of up to 20 characters fits and leaves a zero after
// it. The longest used here has 9.
std::string SearchTerm(const std::string& word) {
  std::array<std::uint8_t, 21> term{};
  std::copy(word.begin(), word.end(), term.begin());
  return Hex(core::SearchWord(term.data()));
}

}  // namespace

// The new text must be in place before the resident programs restart, since they are set up from
// it. The resets after that keep the client side from using answers learned from the previous
// workstation, so a test may call this again midway.
void StartWorkstation(const std::string& config) {
  net::SetNetConfigText(config);
  net::RestartResidentPrograms();
  corvanet::CVResetClientState();
  corvanet::IPXResetEntry();
  ResetSocketLibrary();
  ForgetHostsFile();
  TransportPresence() = PresenceCache{};
}

std::string NumberedStringsOption() { return "--strings=Z:" + std::string(QL_NUMBERED_STRINGS); }

DataServer::DataServer(const std::string& datasetFolder, std::vector<std::string> options,
                       std::vector<std::string> environment) {
  std::vector<std::string> args = {Tool("qlserver"), "--dataset=" + datasetFolder, NumberedStringsOption()};
  args.insert(args.end(), options.begin(), options.end());
  child_ = std::make_unique<testsupport::ChildProcess>(
      testsupport::ChildOptions{.args = args, .environment = std::move(environment)});
  std::string line;
  // Without a "ready" line in time the ports stay 0 and Ready() is false; the constructor itself
  // reports nothing.
  if (child_->ReadLine(line, kLineMs) && line.starts_with("ready ")) {
    // "ready " is 6 characters long. From "ready 4001 4002", atoi stops at the blank and gives
    // 4001, and the text after the last blank gives 4002.
    inPort_ = std::atoi(line.c_str() + 6);
    decPort_ = std::atoi(line.c_str() + line.rfind(' ') + 1);
  }
}

NameServer::NameServer(const std::string& protocol, const std::string& address, std::vector<std::string> options) {
  std::vector<std::string> args = {Tool("qlnameserver"), "--protocol=" + protocol, "--address=" + address};
  args.insert(args.end(), options.begin(), options.end());
  child_ = std::make_unique<testsupport::ChildProcess>(testsupport::ChildOptions{.args = args});
  std::string line;
  if (child_->ReadLine(line, kLineMs) && line.starts_with("ready ")) port_ = std::atoi(line.c_str() + 6);
}

std::vector<std::string> NameServer::Queries() {
  std::string line;
  // Reading ends at the first 200 ms without a line. Names collect in queries_, so a later call
  // returns the earlier ones again.
  while (child_->ReadLine(line, 200))
    if (line.starts_with("query ")) queries_.push_back(line.substr(6));
  return queries_;
}

void NetTest::SetUp() {
  folder_ = testsupport::FreshFolder("dn");
  // C: is the test's own folder; Z: the host's root, for the string file.
  setenv("QL_DRIVES", ("C=" + folder_ + ";Z=/").c_str(), 1);
  // The drives come from QL_DRIVES, so it has to be set before this call, and the current drive
  // chosen after it. Drive 3 is C:, counting from A: as 1.
  dosfs::ReloadEnvironment();
  dosfs::SetCurrentDrive(3);
  StartDosLibrary();
  core::recording::Reset();
  StartWorkstation("");
}

void NetTest::TearDown() {
  // Sessions are closed while their workstation still runs. The second test also catches a slot
  // that is current although selecting it did not return 0.
  for (int n = 0; n < kSessionSlots; ++n)
    if (SelectSession(n) == 0 || CurrentSessionSlot() == n) CloseSession();
  ReleaseSessions(kReleaseAll);
  StartWorkstation("");
  unsetenv("QL_DRIVES");
  dosfs::ReloadEnvironment();
}

std::string NetTest::MakeDataset(const std::string& name) {
  // qldataset takes the DOS path: it runs on this test's drives.
  const std::string dir = "C:\\" + name;
  RunTool({Tool("qldataset"), "create", dir, "--id", "ABC"});
  RunTool({Tool("qldataset"), "add", dir, "USERS", "55=ANN"});
  RunTool({Tool("qldataset"), "add", dir, "USERS", "55=BOB"});
  // Three records are fewer than the five steps RunScenario allows itself, so its loop can meet
  // the end of the table.
  for (const char* type : {"MEMO", "LETTER", "REPORT"}) RunTool({Tool("qldataset"), "add", dir, "DOCTYPES", std::string("98=") + type});
  // Profiles 1 and 2 leave number 7 free for the record RunScenario adds.
  RunTool({Tool("qldataset"), "add", dir, "PROFILES", "1=1", "9=Annual budget"});
  RunTool({Tool("qldataset"), "add", dir, "PROFILES", "1=2", "9=Travel plans"});
  return HostPath(name);
}

// The copy throws on failure, which includes a file of the same name already in the target folder.
std::string NetTest::CopyDataset(const std::string& from, const std::string& name) {
  const std::string dir = HostPath(name);
  std::filesystem::copy(from, dir, std::filesystem::copy_options::recursive);
  return dir;
}

int NetTest::Open(const std::string& dataPath) {
  // Z: is the host's root, so a full host path after it is a valid DOS path. This relies on the
  // drives set in SetUp.
  return OpenSession(dataPath, "Z:" + std::string(QL_NUMBERED_STRINGS), "", "");
}

std::string NetTest::ErrorText() {
  char text[301] = {};
  ApiGetErrorText(text);
  return text;
}

std::string NetTest::LastBox() {
  const auto boxes = core::recording::CallsOf("ShowErrorBox");
  return boxes.empty() || boxes.back().args.empty() ? "" : boxes.back().args[0];
}

// The steps build on each other and change the dataset: record 7 is added, found, then updated.
// Answers can be compared only between runs that each start from a dataset without that record.
std::vector<std::string> RunScenario() {
  std::vector<std::string> lines;
  // Each answer is taken before the record it filled is read.
  auto say = [&](const std::string& what, int result, const std::vector<std::uint8_t>& record = {}, int field = 0) {
    lines.push_back(what + " " + std::to_string(result) +
                    (field != 0 ? " " + core::GetFieldText(record, field) : ""));
  };
  auto user = Record(core::kUsers, {{55, "ANN"}});
  int result = ApiFindRecord(core::kUsers, 1, user);
  say("find ANN", result, user, 55);
  auto nobody = Record(core::kUsers, {{55, "ZED"}});
  result = ApiFindRecord(core::kUsers, 1, nobody);
  say("find ZED", result);
  // The library's own code for a failed find; the record engine's codes reach the client only
  // with the local transport, whose executing side shares its error number.
  lines.push_back("error code " + std::to_string(ApiGetErrorCode()));

  auto type = Record(core::kDocTypes);
  say("seek", ApiSeekRecord(core::kDocTypes, 1, type));
  // The failing step is written down too before the loop ends; the limit of 5 stops a table that
  // never reports its end.
  for (int i = 0; i < 5; ++i) {
    const int status = ApiNextRecord(core::kDocTypes, 1, type);
    say("next", status, type, 98);
    if (status != 0) break;
  }

  auto profile = Record(core::kProfiles, {{9, "Quarterly budget review"}});
  core::PutFieldNumber(profile, 1, 7);
  say("add 7", ApiAddRecord(core::kProfiles, profile));
  auto found = Record(core::kProfiles);
  core::PutFieldNumber(found, 1, 7);
  result = ApiFindRecord(core::kProfiles, 1, found);
  say("find 7", result, found, 9);

  // found stays as it was read, because the update takes both the old and the new contents.
  auto changed = found;
  core::PutFieldText(changed, 9, "Quarterly budget summary");
  say("update 7", ApiUpdateRecord(core::kProfiles, found, changed));
  auto again = Record(core::kProfiles);
  core::PutFieldNumber(again, 1, 7);
  result = ApiFindRecord(core::kProfiles, 1, again);
  say("find 7", result, again, 9);

  lines.push_back("search BUDGET " + SearchTerm("BUDGET%2"));
  lines.push_back("search TRAVEL " + SearchTerm("TRAVEL%2"));
  // Record 7 lost the word "review" and gained "summary" in the update, so these two terms show
  // whether the index followed the change.
  lines.push_back("search REVIEW " + SearchTerm("REVIEW%2"));
  lines.push_back("search SUMMARY " + SearchTerm("SUMMARY%2"));
  lines.push_back("search NOTHING " + SearchTerm("NOTHING%2"));

  const std::uint32_t* hits = nullptr;
  std::uint32_t count = 0;
  int filtered = 0;
  result = ApiBriskfindSearch("2=(budget ~ review)", &hits, 100, &count, &filtered);
  std::string numbers;
  // hits is read only after a successful search, and its numbers are turned into text before
  // ApiFreeSearch gives the list back.
  for (std::uint32_t i = 0; result == 0 && i < count; ++i) numbers += " " + std::to_string(hits[i]);
  lines.push_back("briskfind " + std::to_string(result) + " " + std::to_string(count) + numbers);
  if (result == 0) ApiFreeSearch(hits);
  return lines;
}

}  // namespace ql::dos::testing
