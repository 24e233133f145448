/*
 * Gives each DOS library test a fresh scratch folder as drive Q:, a started library and cleared
 * hooks, and undoes this afterwards. Datasets are made, filled and dumped by running qldataset as
 * a child process with the same drive map, so the tool and the library under test share only the
 * files on disk. Sessions are closed before the drive map is dropped.
 */
#include "dos/tests/dos_fixture.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/flavour.h"
#include "core/recording_hooks.h"
#include "core/record_fields.h"
#include "dos/api.h"
#include "dos/dos_library.h"
#include "dos/session_table.h"
#include "fulltext/document_set.h"
#include "platform/dosfs/dosfs.h"
#include "tools/testsupport/child_process.h"
#include "tools/testsupport/scratch_files.h"

namespace ql::dos::testing {
namespace {

// Takes an absolute host path only: drive C: is mapped to the host's root, so "/bin/x" becomes
// "C:\bin\x".
std::string DosPathOfHost(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return "C:" + path;
}

}  // namespace

Record MakeRecord(int table, std::initializer_list<std::pair<int, std::string>> texts) {
  Record record(core::RecordLength(table), 0);
  for (const auto& [field, text] : texts) core::PutFieldText(record, field, text);
  return record;
}

int PostSpread(const char* word, std::uint32_t bytes, std::uint32_t first) {
  std::vector<std::uint32_t> numbers;
  // With 40000 bytes from 1 this gives 1, 3, ... 319999, or 160000 numbers.
  for (std::uint32_t n = first; n < first + bytes * 8; n += 2) numbers.push_back(n);
  std::vector<std::uint8_t> set(fulltext::kWindowsSetLimit, 0);
  const core::BuildKind running = core::CurrentFlavour().kind;
  core::SetFlavour(core::BuildKind::Windows);
  const int built = fulltext::BuildSetFromList(numbers, set);
  // Restored before the status is looked at, so a failed build leaves the running flavour as it
  // was too.
  core::SetFlavour(running);
  if (built != 0) return -100;
  set.resize(fulltext::GetSetSize(set));
  std::array<std::uint8_t, 26> node{};
  // The word starts at byte 5 of the 26, so it may have at most 20 characters if a zero is to
  // follow it.
  std::memcpy(node.data() + 5, word, std::strlen(word));
  return core::PostWordSet(node, set);
}

void DosTest::SetUp() {
  folder_ = testsupport::FreshFolder("dos");
  setenv("QL_DRIVES", ("C=/;Q=" + folder_).c_str(), 1);
  dosfs::ReloadEnvironment();
  StartDosLibrary();
  core::recording::Reset();
  SetVideoMode(3);
  PipeTransportEvents().clear();
  PipeTransportWatcher() = nullptr;
  PipeRequestWatcher() = nullptr;
}

void DosTest::TearDown() {
  // Dropped before the sessions close: a watcher may hold references to locals of a test that has
  // already returned.
  PipeTransportWatcher() = nullptr;
  PipeRequestWatcher() = nullptr;
  for (int n = 0; n < kSessionSlots; ++n)
    if (SelectSession(n) == 0 || CurrentSessionSlot() == n) CloseSession();
  ReleaseSessions(kReleaseAll);
  unsetenv("QL_DRIVES");
  dosfs::ReloadEnvironment();
}

std::string DosTest::RunTool(const std::vector<std::string>& args) {
  testsupport::ChildOptions options;
  options.args = {std::string(QL_BIN_DIR) + "/qldataset"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.environment = {"QL_DRIVES=C=/;Q=" + folder_};
  options.error = testsupport::Stream::kPipe;
  const testsupport::ChildResult result = testsupport::RunChild(options, 20000);
  // A failing tool marks the test as failed but does not stop it; the output is still returned.
  EXPECT_EQ(result.exitCode, 0) << result.error;
  return result.output;
}

std::string DosTest::MakeDataset(const std::string& name, const std::string& id) {
  RunTool({"create", "Q:\\" + name, "--id", id});
  return "Q:\\" + name + ":" + id;
}

void DosTest::AddWithTool(const std::string& name, const std::string& table,
                          const std::vector<std::string>& fields) {
  std::vector<std::string> args{"add", "Q:\\" + name, table};
  args.insert(args.end(), fields.begin(), fields.end());
  RunTool(args);
}

std::string DosTest::DumpWithTool(const std::string& name, const std::string& table) {
  return RunTool({"dump", "Q:\\" + name, table});
}

int DosTest::OpenCount(const std::string& name) const {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A missing file leaves the four bytes zero, so it also answers 0.
  std::ifstream in(HostPath(lower + "/control.dat"), std::ios::binary);
  in.seekg(506);
  unsigned char bytes[4] = {};
  in.read(reinterpret_cast<char*>(bytes), 4);
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
}

std::string DosTest::StringFile() { return DosPathOfHost(std::string(QL_BIN_DIR) + "/quilsys.ctx"); }

int DosTest::Open(const std::string& dataPath, const std::string& user) {
  return OpenSession(dataPath, StringFile(), "", user);
}

std::string DosTest::ErrorText() {
  char text[201] = {};
  ApiGetErrorText(text);
  return text;
}

}  // namespace ql::dos::testing
