// What a DOS session sees when the data server misbehaves or cannot be reached: the failing
// request answers fatal -22 with the transport's text, a reply too long for the block is cut
// (the request fails, nothing is written past the block), and the session goes on.
#include <cstdlib>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "corvanet/tests/file_server_fixture.h"
#include "dos/api.h"
#include "dos/session_table.h"
#include "dos/tests/net/net_fixture.h"
#include "platform/clock/clock.h"

namespace ql::dos::testing {
namespace {

constexpr int kNextOpcode = 3;  // asked by ApiNextRecord, never by the sign-on

struct Transport {
  const char* name;
  const char* dataPath;
};

struct Case {
  const char* transport;
  const char* misbehaviour;
  const char* text;
};

class FailuresTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    served_ = MakeDataset("served");
    setenv("QL_PIPEDIR", Folder().c_str(), 1);
    clock::Freeze(1000000);
  }
  void TearDown() override {
    clock::Thaw();
    unsetenv("QL_PIPEDIR");
    NetTest::TearDown();
  }

  // A server misbehaving on `misbehaviour` for ApiNextRecord, and the session open on it.
  std::unique_ptr<DataServer> OpenOn(const std::string& transport, const std::string& misbehaviour) {
    auto server = std::make_unique<DataServer>(
        served_, std::vector<std::string>{"--misbehave=" + misbehaviour + ":" + std::to_string(kNextOpcode),
                                          "--pipe=\\\\DOCS\\PIPE\\TAVPIPE"},
        std::vector<std::string>{"QL_PIPEDIR=" + Folder()});
    EXPECT_TRUE(server->Ready());
    StartWorkstation("[tcpip]\nkernel = yes\nreceive-timeout-ms = 3000\n"
                     "[decnet]\nlayers = SES\nnode = VAXA 127.0.0.1\nread-timeout-ms = 3000\n"
                     "object = ql " + std::to_string(server->DecPort()) + "\n"
                     "[redirector]\ncomputer = WS1\n");
    const std::string path = transport == "IN"    ? "127.1:" + std::to_string(server->InPort()) + ":ABC:IN"
                             : transport == "DEC" ? "VAXA:ABC:DEC"
                                                  : "\\\\DOCS:ABC:NP";
    EXPECT_EQ(Open(path), 0) << LastBox();
    return server;
  }

  std::string served_;
};

int NextType() {
  std::vector<std::uint8_t> type(core::RecordLength(core::kDocTypes), 0);
  return ApiNextRecord(core::kDocTypes, 1, type);
}

TEST_F(FailuresTest, AReplyThatIsShortCutGarbageOrMissingIsAFailedReceive) {
  const Case cases[] = {
      {"IN", "short", "S573 S747"},
      {"IN", "cut", "S573 S747"},
      {"IN", "garbage", "S573 S747"},
      {"IN", "silent", "S573 Connection timed out"},
      {"DEC", "short", "S573\n0 "},
      {"DEC", "cut", "S573\n54 Connection reset by peer"},
      {"DEC", "silent", "S573\n60 Connection timed out"},
      {"NP", "short", "S573:  2"},
      {"NP", "cut", "S573:  2"},
      {"NP", "garbage", "S573:  2"},
      {"NP", "silent", "S573:  5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.transport) + " " + c.misbehaviour);
    auto server = OpenOn(c.transport, c.misbehaviour);
    const std::uint64_t before = clock::TickMs();
    EXPECT_EQ(NextType(), kApiFailedWithText);
    EXPECT_EQ(ErrorText(), c.text);
    // The pipe gives up after its 3 seconds, the kernel and DECnet after their 3 configured.
    if (std::string(c.misbehaviour) == "silent") {
      EXPECT_GE(clock::TickMs() - before, 3000u);
    }
    EXPECT_EQ(CloseSession(), 0);
  }
}

TEST_F(FailuresTest, AnSpxReplyWhosePacketsCarryLessThanItsLengthIsAFailedReceive) {
  corvanet::testing::FileServer server(
      corvanet::testing::kBindery,
      {"--dataset=" + served_, NumberedStringsOption(), "--data-misbehave=cut:" + std::to_string(kNextOpcode)});
  ASSERT_TRUE(server.Ready());
  StartWorkstation(corvanet::testing::WorkstationConfig("shell", server));
  ASSERT_EQ(Open("DOCS:ABC:CVB"), 0) << LastBox();
  // The rest of the block still holds the request: it is not taken for the answer.
  EXPECT_EQ(NextType(), kApiFailedWithText);
  EXPECT_EQ(ErrorText(), "S573 [-6,0,0,0]");
  EXPECT_EQ(CloseSession(), 0);
}

TEST_F(FailuresTest, AReplyTooLongForTheBlockIsCutAndTheSessionGoesOn) {
  for (const char* transport : {"IN", "DEC", "NP"}) {
    SCOPED_TRACE(transport);
    auto server = OpenOn(transport, "long");
    // The reply's length says more than the block holds: the request fails, nothing else.
    EXPECT_EQ(NextType(), kApiFailed);
    std::vector<std::uint8_t> user(core::RecordLength(core::kUsers), 0);
    core::PutFieldText(user, 55, "ANN");
    EXPECT_EQ(ApiFindRecord(core::kUsers, 1, user), 0);
    EXPECT_EQ(CloseSession(), 0);
  }
}

TEST_F(FailuresTest, ASlowServerIsWaitedFor) {
  for (const char* transport : {"IN", "DEC", "NP"}) {
    SCOPED_TRACE(transport);
    clock::Thaw();
    auto server = OpenOn(transport, "slow");
    EXPECT_EQ(NextType(), 0);
    EXPECT_EQ(CloseSession(), 0);
  }
}

}  // namespace
}  // namespace ql::dos::testing
