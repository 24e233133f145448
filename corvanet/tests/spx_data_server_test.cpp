// Request blocks over SPX with the IPX/SPX entry calls, to the test file server's data server,
// answered as the local transport answers them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "core/byte_order.h"
#include "corvanet/tests/file_server_fixture.h"
#include "platform/net/ecb_block.h"
#include "platform/net/ipx_driver.h"
#include "tools/qlfileserver/spx_blocks.h"
#include "tools/tests/probe_process.h"

namespace ql::corvanet {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Sends request blocks to the file server's data server over SPX and compares the answers byte for
// byte with those of the local probe program. SpxClient opens a socket and a connection, and its
// Transact cuts a request into packets and puts the reply together again. Block builds the
// requests, and LocalAnswers runs the same ones through qlprobe on a separate dataset. Control
// blocks are shared with the driver, so the code waits on their in-use flags through WaitFor,
// which yields to the driver between checks.
constexpr std::uint16_t kDataSocket = 0x8478;

// Waits (yielding to the driver) until `done`; false after five seconds.
template <typename Done>
bool WaitFor(Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The condition is tested before the clock, so one that already holds returns at once without a
  // yield.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    IPXYield();
  }
  return true;
}

// The client side of an SPX data connection, kept to what the test needs.
class SpxClient {
 public:
  bool Open() {
    if (SPXInitialize() != net::kSpxInstalled) return false;
    if (IPXOpenSocket(&socket_, 0) != 0) return false;
    const std::uint16_t socket = net::SocketFromDx(socket_);
    for (int i = 0; i < 3; ++i) {
      listens_.push_back(std::make_unique<net::EcbBlock>(net::kSpxHeaderSize, tools::kSpxFragmentData, socket));
      // Listens are posted before the connection is made, so that there are buffers waiting when
      // the server's first packet arrives.
      SPXListenForSequencedPacket(listens_.back()->Ecb());
      sends_.push_back(std::make_unique<net::EcbBlock>(net::kSpxHeaderSize, tools::kSpxFragmentData, socket));
    }
    net::EcbBlock establish(net::kSpxHeaderSize, 0, socket);
    const auto server = net::ParseIpxAddress(std::string(testing::kServerStation) + ":8478");
    server->ToBytes(establish.Header().data() + net::ipx_offset::kDestination);
    if (SPXEstablishConnection(10, 1, establish.Ecb(), &connection_) != 0) return false;
    // A zero from SPXEstablishConnection only means that the attempt has begun; the outcome is in
    // the completion code once the block is released. The block is local to this function, so the
    // wait has to come before the return.
    return WaitFor([&] { return establish.InUse() == 0; }) && establish.Completion() == 0;
  }

  // An empty result stands for any failure: a timeout, a refused send or a listen that completed
  // with an error.
  Bytes Transact(const Bytes& request) {
    for (const Bytes& packet : tools::SplitSpxBlock(request)) {
      net::EcbBlock* free = nullptr;
      // There are three send blocks, so a request of more packets than that waits here until the
      // driver releases one.
      if (!WaitFor([&] {
            for (auto& s : sends_)
              if (s->InUse() == 0) free = s.get();
            return free != nullptr;
          }))
        return {};
      std::copy(packet.begin(), packet.end(), free->Data().begin());
      free->SetDataLength(packet.size());
      if (SPXSendSequencedPacket(connection_, free->Ecb()) != 0) return {};
    }
    tools::SpxBlockAssembler reply(84 + 32008);
    for (;;) {
      net::EcbBlock* done = nullptr;
      if (!WaitFor([&] {
            for (auto& l : listens_)
              if (l->InUse() == 0) done = l.get();
            return done != nullptr;
          }))
        return {};
      if (done->Completion() != 0) return {};
      const auto header = done->Header();
      // Header bytes 2 and 3 hold the packet length, high byte first, with the header counted in.
      // 02h 00h is 512, which leaves 470 data bytes after the 42 of the SPX header.
      const std::size_t length = (header[2] << 8 | header[3]) - net::kSpxHeaderSize;
      const auto result = reply.Add(done->Data().first(length));
      // The block is posted again only after Add has taken the data, because the driver may then
      // write the next packet into the same buffer.
      SPXListenForSequencedPacket(done->Ecb());
      if (result == tools::SpxBlockAssembler::Result::kComplete) {
        Bytes block = reply.Block();
        // The first four bytes of a block hold its own length, and the result is cut to that size
        // before it is compared.
        block.resize(core::GetLe32(block.data()));
        return block;
      }
    }
  }

  ~SpxClient() {
    if (connection_ != 0) {
      // The first send block serves for the termination; it exists whenever connection_ is set, as
      // Open makes the blocks before connecting. The wait comes before the socket is closed and
      // the buffers are freed.
      SPXTerminateConnection(connection_, sends_[0]->Ecb());
      WaitFor([&] { return sends_[0]->InUse() == 0; });
    }
    if (socket_ != 0) IPXCloseSocket(socket_);
  }

 private:
  std::uint16_t socket_ = 0;
  int connection_ = 0;
  std::vector<std::unique_ptr<net::EcbBlock>> listens_, sends_;
};

// An 84-byte header and a data part (file opcodes name their file in the parameter field).
Bytes Block(unsigned opcode, unsigned index, const std::string& param, const Bytes& data = {}) {
  // A data part of 386 bytes gives a 470-byte block, and that total goes into the first field. The
  // parameter starts at offset 59, so it may take at most 25 bytes before it would run into the
  // data at 84.
  Bytes b(84 + data.size(), 0);
  core::PutLe32(&b[0], static_cast<std::uint32_t>(b.size()));
  core::PutLe16(&b[6], static_cast<std::uint16_t>(opcode));
  core::PutLe16(&b[12], static_cast<std::uint16_t>(index));
  std::memcpy(&b[59], param.data(), param.size());
  std::copy(data.begin(), data.end(), b.begin() + 84);
  return b;
}

// What the local transport answers to the same blocks, on a dataset of its own.
std::vector<Bytes> LocalAnswers(const std::vector<Bytes>& requests) {
  // The requests can change files, so the probe gets a fresh dataset and leaves the server's
  // untouched.
  const auto dataset = tools::testing::CreateProbeDataset(QL_BIN_DIR);
  tools::testing::ChildProcess probe({std::string(QL_BIN_DIR) + "/qlprobe", "--flavour=dos", dataset.string()});
  std::vector<Bytes> answers;
  // One probe process takes the requests in turn, a line of hex for each, so later ones see what
  // earlier ones did.
  for (const Bytes& request : requests) {
    probe.Send(tools::testing::Hex(request));
    std::string line;
    probe.ReadLine(line);
    answers.push_back(tools::testing::FromHex(line));
  }
  probe.CloseInput();
  probe.Wait();
  std::filesystem::remove_all(dataset.parent_path());
  return answers;
}

TEST(SpxDataServer, AnswersBlocksOfOneAndManyPacketsAsTheLocalTransport) {
  const auto dataset = tools::testing::CreateProbeDataset(QL_BIN_DIR);
  ASSERT_FALSE(dataset.empty());
  testing::FileServer server(testing::kBindery, {"--dataset=" + dataset.string()});
  ASSERT_TRUE(server.Ready());
  testing::StartWorkstation(testing::WorkstationConfig("shell", server));
  SpxClient client;
  ASSERT_TRUE(client.Open());

  // 470 bytes go as one packet, 934 as three (the last without data), 1500 as four.
  const std::vector<Bytes> requests = {
      Block(27, 0, "out.txt", Bytes(386, 'a')),
      Block(27, 0, "out.txt", Bytes(850, 'b')),
      Block(22, 1500 - 84, "out.txt"),
      Block(22, 100, "none.txt"),
  };
  EXPECT_EQ(tools::SpxFragmentCount(470), 1u);
  EXPECT_EQ(tools::SpxFragmentCount(934), 3u);
  const auto expected = LocalAnswers(requests);
  // Both sides run the requests in the same order, so what the first two leave in out.txt is alike
  // when the third names it.
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const Bytes answer = client.Transact(requests[i]);
    ASSERT_FALSE(answer.empty()) << i;
    EXPECT_EQ(tools::testing::Hex(answer), tools::testing::Hex(expected[i])) << i;
  }
  std::filesystem::remove_all(dataset.parent_path());
}

TEST(SpxDataServer, ABusyServerAnswersTheBusyStatus) {
  const auto dataset = tools::testing::CreateProbeDataset(QL_BIN_DIR);
  ASSERT_FALSE(dataset.empty());
  testing::FileServer server(testing::kBindery, {"--dataset=" + dataset.string(), "--busy=1"});
  ASSERT_TRUE(server.Ready());
  testing::StartWorkstation(testing::WorkstationConfig("shell", server));
  SpxClient client;
  ASSERT_TRUE(client.Open());
  const Bytes request = Block(22, 100, "none.txt");
  const Bytes busy = client.Transact(request);
  ASSERT_GE(busy.size(), 84u);
  // The status is a signed 16-bit number at offset 8, low byte first: -23 is stored as E9h FFh.
  EXPECT_EQ(static_cast<std::int16_t>(core::GetLe16(&busy[8])), -23);
  // With --busy=1 the same request on the same connection is answered normally the second time.
  const Bytes answer = client.Transact(request);
  ASSERT_GE(answer.size(), 84u);
  EXPECT_EQ(tools::testing::Hex(answer), tools::testing::Hex(LocalAnswers({request})[0]));
  std::filesystem::remove_all(dataset.parent_path());
}

}  // namespace
}  // namespace ql::corvanet
