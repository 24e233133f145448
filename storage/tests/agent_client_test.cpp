/*
 * Runs document commands against a real agent process, over a named pipe or over IPX, and checks
 * the answer, the message boxes and the bytes the agent logged. A test starts the agent and the
 * workstation with StartPipeAgent or StartIpxAgent, calls Run with a command line, then may
 * compare Requests with a block built by ExpectedBlock and Checksum. Tests of a silent agent
 * freeze the clock, so that waits of seconds pass without real delay. The staging tests also
 * compare the files on both sides.
 */
#include "storage/agent_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "corvanet/bindery.h"
#include "corvanet/connections.h"
#include "corvanet/login.h"
#include "corvanet/standins/network_libraries.h"
#include "corvanet/tests/file_server_fixture.h"
#include "platform/net/dos_redirector.h"
#include "storage/agent_transport.h"
#include "storage/tests/network_fixture.h"
#include "tools/testsupport/child_process.h"

namespace ql::storage {
namespace {

namespace fs = std::filesystem;
using testing::NetworkTest;

constexpr const char* kAgentStation = "00000001:000000000001";

// The block as the agent must receive it, built here field by field.
std::vector<std::uint8_t> ExpectedBlock(int code, const std::string& path) {
  std::vector<std::uint8_t> block(210, 0);
  block[5] = static_cast<std::uint8_t>(code);
  // The path starts at offset 7; byte 6 and the bytes behind the path stay 0, so the path needs no
  // terminator of its own.
  std::copy(path.begin(), path.end(), block.begin() + 7);
  return block;
}
// Sums bytes 5 to 208, applies the mask by XOR and stores the result low byte first at 3 and 4.
// Call it last, since a field set afterwards would be missing from the sum. The 204 bytes add up
// to at most 204 * 255 = 52020, which fits in 16 bits.
void Checksum(std::vector<std::uint8_t>& block, std::uint16_t mask) {
  std::uint16_t sum = 0;
  for (std::size_t i = 5; i <= 208; ++i) sum = static_cast<std::uint16_t>(sum + block[i]);
  sum ^= mask;
  block[3] = static_cast<std::uint8_t>(sum);
  block[4] = static_cast<std::uint8_t>(sum >> 8);
}
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  char two[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

class AgentTest : public NetworkTest {
 protected:
  AgentTest() : pipes_(testsupport::FreshFolder("qlpipes")), windows_(testsupport::FreshFolder("qlwin")) {
    ::setenv("QL_PIPEDIR", pipes_.c_str(), 1);
    ::setenv("QL_WINDIR", windows_.c_str(), 1);
    fs::create_directories(folder_ + "/agent/vol/dir");
    fs::create_directories(folder_ + "/local/stage");
    Write("agent/vol/dir/a.txt", "hello");
    corvanet::standins::RegisterNetworkLibraries();  // the Windows build's NETAPI.DLL
  }
  ~AgentTest() override {
    agent_.reset();
    corvanet::standins::UnregisterNetworkLibraries();
    // The deadline is not a member of the fixture, so a value set by one test would carry over
    // into the next.
    SetAgentExchangeDeadline(0);
    ::unsetenv("QL_PIPEDIR");
    ::unsetenv("QL_WINDIR");
  }

  // The agent on its pipe; the workstation has the redirector, with \\SRV\VOL the same folder.
  void StartPipeAgent(std::vector<std::string> options = {}) {
    StartAgent(options, {"--pipe=\\\\SRV\\PIPE\\DQLPIPE"});
    StartWorkstation("share = \\\\SRV\\VOL " + folder_ + "/agent/vol\n");
  }
  // The agent on the file server's own station; the workstation's shell logged in as ALICE.
  void StartIpxAgent(std::vector<std::string> options = {}) {
    Write("bindery.txt", "server SRV 3.12\nvolume VOL " + folder_ + "/agent/vol\nobject ALICE 1 0001A11C wonder\n");
    // The agent comes before the workstation, whose node line needs port_, and that is known only
    // from the agent's ready line.
    StartAgent(options, {"--bindery=" + folder_ + "/bindery.txt", std::string("--address=") + kAgentStation});
    core::SetFlavour(core::BuildKind::Dos);
    corvanet::testing::StartWorkstation("[corvanet]\nclient = shell\nipx = yes\nstation = 00000001:0000000000AA\n"
                                        "node = " + std::string(kAgentStation) + " " + std::to_string(port_) +
                                        "\nserver = SRV " + kAgentStation + ":9100\ntimeout-ms = 400\nretries = 1\n");
    ResetAgentClient();
    ASSERT_EQ(corvanet::CVLoginToFileServer("wonder", corvanet::kCvTypeUser, "ALICE", 1), 0);
  }
  void StartAgent(std::vector<std::string> options, const std::vector<std::string>& transport) {
    std::vector<std::string> args = {QL_AGENT, "--root=" + folder_ + "/agent", "--log=" + folder_ + "/agent.log"};
    args.insert(args.end(), transport.begin(), transport.end());
    args.insert(args.end(), options.begin(), options.end());
    agent_ = std::make_unique<testsupport::ChildProcess>(
        testsupport::ChildOptions{.args = args, .environment = {"QL_PIPEDIR=" + pipes_}});
    std::string line;
    ASSERT_TRUE(agent_->ReadLine(line, 20000) && line.starts_with("ready ")) << line;
    // The port follows the six characters of "ready ": a line "ready 4711" gives 4711.
    port_ = std::stoi(line.substr(6));
  }
  // Each request is one log line, "pipe " or "ipx " followed by the block in hex. The log is read
  // afresh on every call, so counts taken before and after a command can be compared.
  std::vector<std::string> Requests() {
    std::vector<std::string> lines;
    std::istringstream in(Read("agent.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string pipes_, windows_;
  std::unique_ptr<testsupport::ChildProcess> agent_;
  int port_ = 0;
};

TEST_F(AgentTest, FileInformationOverThePipe) {
  StartPipeAgent();
  auto expected = ExpectedBlock(1, "\\\\SRV\\VOL\\DIR\\A.TXT");
  // Over the pipe the sender is given by two names, at offsets 167 and 185. The IPX block has the
  // connection number, login time and object ID in that region instead, and its mask is the
  // connection number, not 0.
  std::copy_n("WS1", 3, expected.begin() + 167);
  std::copy_n("ALICE", 5, expected.begin() + 185);
  Checksum(expected, 0);
  for (const auto flavour : {core::BuildKind::Windows, core::BuildKind::Dos}) {
    core::SetFlavour(flavour);
    ASSERT_EQ(Run("7 \\\\SRV\\VOL\\DIR\\A.TXT /dql"), 0) << Answer();
    EXPECT_EQ(AnsweredSize(), 5u);
    EXPECT_EQ(static_cast<std::uint8_t>(area_[4]) | static_cast<std::uint8_t>(area_[5]) << 8, 0x8180);  // file, read, write
    EXPECT_EQ(Requests().back(), "pipe " + Hex(expected));
  }
  // Two flavours, two requests: neither run was answered from memory or sent twice.
  EXPECT_EQ(Requests().size(), 2u);
  EXPECT_TRUE(services.boxes.empty());
}

TEST_F(AgentTest, PipeFailuresAnswer701AndShowTheirReason) {
  const struct {
    const char* option;
    const char* box;
  } cases[] = {
      {"--fail=7", "2:#835 [7,0]"},
      {"--misbehave=short", "2:#839"},  // half a block is no reply
      {"--misbehave=silent", "2:#804"},
  };
  for (const auto& c : cases) {
    StartPipeAgent({c.option});
    services.boxes.clear();
    // The silent agent's three seconds pass on a frozen clock; the others answer in real time.
    const bool silent = std::string(c.option) == "--misbehave=silent";
    if (silent) clock::Freeze(1000000000);
    // Read after the freeze, so that both readings come from the same clock.
    const std::uint64_t before = clock::TickMs();
    EXPECT_EQ(Run("7 \\\\SRV\\VOL\\DIR\\A.TXT /dql"), 1) << c.option;
    EXPECT_EQ(Answer(), "ERROR701") << c.option;
    EXPECT_EQ(services.boxes, std::vector<std::string>{c.box}) << c.option;
    if (silent) {
      EXPECT_GE(clock::TickMs() - before, 3000u);
      clock::Thaw();
    }
  }
}

// Three outcomes are told apart: DIR is a directory, A.TXT exists but is a file (ERROR700), and
// NONE does not exist (ERROR505).
TEST_F(AgentTest, AnAgentErrorIsSilentForADirectoryTest) {
  StartPipeAgent();
  ASSERT_EQ(Run("8 \\\\SRV\\VOL\\DIR /dql"), 0) << Answer();
  EXPECT_EQ(Run("8 \\\\SRV\\VOL\\DIR\\A.TXT /dql"), 1);
  EXPECT_EQ(Answer(), "ERROR700");
  EXPECT_EQ(Run("8 \\\\SRV\\VOL\\NONE /dql"), 1);
  EXPECT_EQ(Answer(), "ERROR505");
}

TEST_F(AgentTest, FileInformationOverIpx) {
  StartIpxAgent();
  ASSERT_EQ(Run("7 \\\\SRV\\VOL\\DIR\\A.TXT /dql"), 0) << Answer();
  EXPECT_EQ(AnsweredSize(), 5u);
  // The connection number serves twice, as byte 167 and as the checksum mask. The login time is
  // settled only at login, so the test has to ask for it.
  const int number = corvanet::CVGetConnectionNumber(1);
  std::uint8_t id[4] = {}, loginTime[7] = {};
  ASSERT_EQ(corvanet::CVGetConnectionInformation(1, static_cast<std::uint32_t>(number), nullptr, nullptr, id, loginTime), 0);
  auto expected = ExpectedBlock(1, "SRV/VOL:\\DIR\\A.TXT");
  expected[167] = static_cast<std::uint8_t>(number);
  std::copy_n(loginTime, 7, expected.begin() + 169);
  // The ID 0001A11C from StartIpxAgent's bindery line, high byte first.
  const std::uint8_t objectId[] = {0x00, 0x01, 0xA1, 0x1C};
  std::copy_n(objectId, 4, expected.begin() + 176);
  Checksum(expected, static_cast<std::uint16_t>(number));
  EXPECT_EQ(Requests(), std::vector<std::string>{"ipx " + Hex(expected)});
  // The Windows build: the same block through the client libraries loaded by name.
  core::SetFlavour(core::BuildKind::Windows);
  ASSERT_EQ(Run("7 \\\\SRV\\VOL\\DIR\\A.TXT /dql"), 0) << Answer();
  EXPECT_EQ(Requests().back(), "ipx " + Hex(expected));
}

// Taking the stray refusal as the answer would make Run fail; success with no box shows that the
// client went on to the real reply.
TEST_F(AgentTest, IpxTakesOnlyTheAgentsOwnReply) {
  StartIpxAgent({"--misbehave=stray"});  // a refusal from another socket comes first
  ASSERT_EQ(Run("7 \\\\SRV\\VOL\\DIR\\A.TXT /dql"), 0) << Answer();
  EXPECT_EQ(AnsweredSize(), 5u);
  EXPECT_TRUE(services.boxes.empty());
}

TEST_F(AgentTest, ProgressRepliesNeedOnlyOneSend) {
  StartIpxAgent({"--progress=4"});
  ASSERT_EQ(Run("7 \\\\SRV\\VOL\\DIR\\A.TXT /dql"), 0) << Answer();
  EXPECT_EQ(Requests().size(), 1u);
}

// The frozen clock makes the total exact: six sends, each followed by a wait of 2000 ms, give
// 12000.
TEST_F(AgentTest, ASilentAgentGetsSixSendsTwoSecondsApart) {
  StartIpxAgent({"--misbehave=silent"});
  clock::Freeze(1000000000);
  const std::uint64_t before = clock::TickMs();
  EXPECT_EQ(Run("7 \\\\SRV\\VOL\\DIR\\A.TXT /dql"), 1);
  EXPECT_EQ(Answer(), "ERROR701");
  EXPECT_EQ(services.boxes, std::vector<std::string>{"2:#804"});
  EXPECT_EQ(clock::TickMs() - before, 12000u);
  EXPECT_EQ(Requests().size(), 6u);
}

// Progress replies put off a resend, so the count of sends cannot end this exchange; the deadline
// does, and the outcome is the same box as for silence. Real time is measured, because the clock
// is not frozen here.
TEST_F(AgentTest, AnAgentThatIsForeverWorkingIsGivenUp) {
  StartIpxAgent({"--working=100"});
  SetAgentExchangeDeadline(1500);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run("7 \\\\SRV\\VOL\\DIR\\A.TXT /dql"), 1);
  EXPECT_EQ(services.boxes, std::vector<std::string>{"2:#804"});
  EXPECT_EQ(Requests().size(), 1u);  // the progress replies held off every resend
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Follows the uses of one staged copy: two connects make two uses, the first release leaves one
// and copies nothing, the second leaves none and copies the edit back. The connect text %LE goes
// back between !! marks with each later command.
TEST_F(AgentTest, AStagedDocumentIsCopiedOnceAndCopiedBackByTheLastRelease) {
  StartPipeAgent();
  const std::string command = " \\\\SRV\\VOL\\DIR\\A.TXT /dql /dosmap /e=Q:\\STAGE";
  ASSERT_EQ(Run("1" + command), 0) << Answer();
  EXPECT_EQ(Answer(), "Q:\\STAGE\\");
  EXPECT_EQ(ConnectText(), "%LE");
  EXPECT_EQ(Read("local/stage/a.txt"), "hello");
  const std::size_t afterFirst = Requests().size();
  ASSERT_EQ(Run("!!%LE!! 1" + command), 0) << Answer();
  EXPECT_EQ(Requests().size(), afterFirst);  // already staged: nothing asked of the agent
  Write("local/stage/a.txt", "edited");
  // An hour ahead puts the copy's time beyond doubt after the original's, whatever the resolution
  // of the file system's time stamps.
  fs::last_write_time(folder_ + "/local/stage/a.txt", fs::file_time_type::clock::now() + std::chrono::hours(1));

  ASSERT_EQ(Run("!!%LE!! 3" + command), 0) << Answer();
  EXPECT_EQ(Read("agent/vol/dir/a.txt"), "hello");  // still in use by the other connect
  ASSERT_EQ(Run("!!%LE!! 3" + command), 0) << Answer();
  EXPECT_EQ(Read("agent/vol/dir/a.txt"), "edited");
  EXPECT_EQ(Read("local/stage/a.txt"), "edited");  // an /e= copy stays
}

TEST_F(AgentTest, AStagedCopyThatCannotGoBackIsKept) {
  StartPipeAgent();
  const std::string command = " \\\\SRV\\VOL\\DIR\\A.TXT /dql /dosmap /t=Q:\\STAGE";
  ASSERT_EQ(Run("1" + command), 0) << Answer();
  EXPECT_EQ(ConnectText(), "%LT");
  Write("local/stage/a.txt", "edited");
  fs::last_write_time(folder_ + "/local/stage/a.txt", fs::file_time_type::clock::now() + std::chrono::hours(1));
  services.strings[844] = "Not copied back";
  // Injected only after the connect, which must still copy the file in, so that the release meets
  // the error.
  net::InjectRedirectorError(53, 1);  // the server's share cannot be reached
  EXPECT_EQ(Run("!!%LT!! 3" + command), 17);
  EXPECT_EQ(Answer(), "ERROR844");
  EXPECT_EQ(Read("local/stage/a.txt"), "edited");  // the edits are not lost
  EXPECT_EQ(Read("agent/vol/dir/a.txt"), "hello");
}

// A document the agent says is not there is a new one, staged with nothing copied. An agent
// that cannot be asked leaves that unknown: the connect fails and stages nothing.
TEST_F(AgentTest, AStagedConnectNeedsTheAgentsAnswer) {
  const struct {
    const char* option;
    const char* file;
    int result;
    const char* answer;
    const char* connectText;
  } cases[] = {
      {"", "new.txt", 0, "Q:\\STAGE\\", "%LE"},
      {"--misbehave=silent", "a.txt", 1, "ERROR701", ""},
  };
  for (const auto& c : cases) {
    const bool silent = *c.option != '\0';
    // An empty option would reach the agent as an empty argument, so the first row passes none.
    StartPipeAgent(silent ? std::vector<std::string>{c.option} : std::vector<std::string>{});
    if (silent) clock::Freeze(1000000000);  // its three seconds pass on a frozen clock
    EXPECT_EQ(Run(std::string("1 \\\\SRV\\VOL\\DIR\\") + c.file + " /dql /dosmap /e=Q:\\STAGE"), c.result) << c.option;
    clock::Thaw();
    EXPECT_EQ(Answer(), c.answer) << c.option;
    EXPECT_EQ(ConnectText(), c.connectText) << c.option;
    EXPECT_FALSE(fs::exists(folder_ + "/local/stage/" + c.file)) << c.option;
  }
}

TEST_F(AgentTest, WithUseNetDllOffAgentPathsFail) {
  testsupport::WriteWholeFile(windows_ + "/rurorera.ini", "[General]\r\nUseNetDLL=FALSE\r\n");
  StartPipeAgent();
  EXPECT_EQ(Run("7 \\\\SRV\\VOL\\DIR\\A.TXT /dql"), 1);
  EXPECT_EQ(Answer(), "ERROR701");
  // ERROR701 is also the answer to a failed exchange; the empty log shows that here nothing was
  // sent at all.
  EXPECT_TRUE(Requests().empty());
  // Without /dql the same path is no business of the agent.
  EXPECT_EQ(Run("7 \\\\SRV\\VOL\\DIR\\A.TXT /dosmap"), 0) << Answer();
}

}  // namespace
}  // namespace ql::storage
