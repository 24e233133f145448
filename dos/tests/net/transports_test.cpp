// A DOS session over each network transport to the test data server answers as the local
// transport answers on the same dataset.
#include <cstdlib>

#include "platform/clock/clock.h"

#include "core/byte_order.h"
#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "core/recording_hooks.h"
#include "core/request_block.h"
#include "corvanet/tests/file_server_fixture.h"
#include "dos/api.h"
#include "dos/hook_forms.h"
#include "dos/session_table.h"
#include "dos/tests/net/net_fixture.h"
#include "tools/testsupport/scratch_files.h"

namespace ql::dos::testing {
namespace {

class TransportsTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    const std::string original = MakeDataset("local");
    // Copied before the scenario changes the original.
    served_ = CopyDataset(original, "served");
    ASSERT_EQ(Open("C:\\LOCAL:ABC"), 0) << ErrorText();
    expected_ = RunScenario();
    ASSERT_EQ(CloseSession(), 0);
  }

  // The scenario over `dataPath` gives the local transport's answers.
  void ExpectLocalAnswers(const std::string& dataPath) {
    ASSERT_EQ(Open(dataPath), 0) << LastBox();
    EXPECT_EQ(RunScenario(), expected_);
    EXPECT_EQ(CloseSession(), 0);
  }

  std::string served_;
  std::vector<std::string> expected_;
};

TEST_F(TransportsTest, TcpAnswersAsTheLocalTransportOnTheDefaultAndAnExplicitPort) {
  DataServer first(served_), second(CopyDataset(served_, "second"));
  ASSERT_TRUE(first.Ready() && second.Ready());
  // The default port 2090 reaches the first server through the kernel's port remap.
  StartWorkstation("[tcpip]\nkernel = yes\nremap = 2090 " + std::to_string(first.InPort()) + "\n");
  ExpectLocalAnswers("127.1:ABC:IN");
  ExpectLocalAnswers("127.0.0.1:" + std::to_string(second.InPort()) + ":ABC:in");
}

TEST_F(TransportsTest, DecnetAnswersAsTheLocalTransportInStreamAndInRecordMode) {
  for (const bool recordMode : {false, true}) {
    SCOPED_TRACE(recordMode ? "record mode" : "stream");
    const std::string log = HostPath(recordMode ? "records.log" : "stream.log");
    std::vector<std::string> options{"--log=" + log};
    if (recordMode) options.push_back("--record-mode");
    DataServer server(CopyDataset(served_, recordMode ? "records" : "stream"), options);
    ASSERT_TRUE(server.Ready());
    StartWorkstation("[decnet]\nlayers = NSP SES\nnode = VAXA 127.0.0.1\nobject = ql " +
                     std::to_string(server.DecPort()) + "\n");
    ExpectLocalAnswers("vaxa:ABC:DEC");

    // The server's log: framing, bytes received, length field, opcode, status.
    const std::string lines = testsupport::ReadWholeFile(log);
    auto logged = [&](const std::string& line) { return lines.find(line) != std::string::npos; };
    // The open check goes as one 251-byte record in both modes.
    EXPECT_TRUE(logged("dec 251 251 20 "));
    if (recordMode) {
      // A find of 84 bytes as one 251-byte record; the add of 657 bytes as two records of
      // 503 with the length 1008; the checked update of 1230 bytes as three with 1512.
      EXPECT_TRUE(logged("dec 251 251 9 "));
      EXPECT_TRUE(logged("dec 1006 1008 5 0"));
      EXPECT_TRUE(logged("dec 1509 1512 12 0"));
    } else {
      EXPECT_TRUE(logged("dec 84 84 9 "));
      EXPECT_TRUE(logged("dec 657 657 5 0"));
    }
  }
}

TEST_F(TransportsTest, ADecnetRecordBlockNamesEveryRecordItIsSentIn) {
  const std::string log = HostPath("records.log");
  DataServer server(served_, {"--log=" + log, "--record-mode"});
  ASSERT_TRUE(server.Ready());
  StartWorkstation("[decnet]\nlayers = NSP SES\nnode = VAXA 127.0.0.1\nobject = ql " +
                   std::to_string(server.DecPort()) + "\n");
  ASSERT_EQ(Open("vaxa:ABC:DEC"), 0) << LastBox();
  // Blocks a little longer than a multiple of 503 bytes need one record more than a multiple
  // of 504 would name; the server is told of every record, and the next request still finds.
  for (const std::size_t length : {504u, 1008u, 1512u}) {
    SCOPED_TRACE(length);
    std::vector<std::uint8_t> block(core::kRequestBlockSize, 0);
    core::PutLe32(block.data(), static_cast<std::uint32_t>(length));
    core::PutLe16(block.data() + 6, 22);  // read a file the dataset does not have
    std::copy_n("none.txt", 8, block.begin() + 59);
    forms::SendDecnetRequest(block);
    std::vector<std::uint8_t> user(core::RecordLength(core::kUsers), 0);
    core::PutFieldText(user, 55, "ANN");
    ASSERT_EQ(ApiFindRecord(core::kUsers, 1, user), 0);
    const std::size_t records = (length + 502) / 503;
    EXPECT_NE(testsupport::ReadWholeFile(log).find("dec " + std::to_string(records * 503) + " " +
                                                   std::to_string(records * 504) + " 22 "),
              std::string::npos);
  }
  EXPECT_EQ(CloseSession(), 0);
}

TEST_F(TransportsTest, NamedPipeAnswersAsTheLocalTransport) {
  setenv("QL_PIPEDIR", Folder().c_str(), 1);
  DataServer server(served_, {"--pipe=\\\\DOCS\\PIPE\\TAVPIPE"}, {"QL_PIPEDIR=" + Folder()});
  ASSERT_TRUE(server.Ready());
  StartWorkstation("[redirector]\ncomputer = WS1\n");
  ExpectLocalAnswers("\\\\DOCS:ABC:NP");
  unsetenv("QL_PIPEDIR");
}

TEST_F(TransportsTest, SpxAnswersAsTheLocalTransport) {
  corvanet::testing::FileServer server(corvanet::testing::kBindery, {"--dataset=" + served_, NumberedStringsOption()});
  ASSERT_TRUE(server.Ready());
  StartWorkstation(corvanet::testing::WorkstationConfig("shell", server));
  ExpectLocalAnswers("DOCS:ABC:cvb");
}

TEST_F(TransportsTest, ABusyServerIsAskedAgainEveryFiveSecondsAndFailsTheOpenCheck) {
  clock::Freeze(1000000);
  {
    // Three finds answered busy (those of the sign-on): the client waits 5 seconds after each
    // and sends the find again.
    corvanet::testing::FileServer server(corvanet::testing::kBindery,
                                         {"--dataset=" + served_, NumberedStringsOption(), "--busy=3:9"});
    ASSERT_TRUE(server.Ready());
    StartWorkstation(corvanet::testing::WorkstationConfig("shell", server));
    const std::uint64_t before = clock::TickMs();
    ASSERT_EQ(Open("DOCS:ABC:CVB"), 0) << LastBox();
    EXPECT_EQ(RunScenario(), expected_);
    EXPECT_GE(clock::TickMs() - before, 15000u);
    const auto boxes = core::recording::CallsOf("ShowErrorBox");
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].args, (std::vector<std::string>{"S577", "7"}));
    EXPECT_EQ(CloseSession(), 0);
  }
  // To the open check a busy server answers -1: the dataset is not the one named.
  corvanet::testing::FileServer server(corvanet::testing::kBindery,
                                       {"--dataset=" + served_, NumberedStringsOption(), "--busy=1:20"});
  ASSERT_TRUE(server.Ready());
  StartWorkstation(corvanet::testing::WorkstationConfig("shell", server));
  EXPECT_EQ(Open("DOCS:ABC:CVB"), kApiCannotOpenDataset);
  EXPECT_EQ(LastBox(), "S569: DOCS:ABC:CVB");
  clock::Thaw();
}

}  // namespace
}  // namespace ql::dos::testing
