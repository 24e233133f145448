// Without a resident client every call answers "no client" (88FFh) and touches no network;
// without the IPX driver the entry calls answer F0h.
#include <gtest/gtest.h>

#include "corvanet/bindery.h"
#include "corvanet/connections.h"
#include "corvanet/drives.h"
#include "corvanet/login.h"
#include "corvanet/paths.h"
#include "corvanet/tests/file_server_fixture.h"
#include "platform/net/ecb_block.h"

namespace ql::corvanet {
namespace {

// Starts workstations that lack a resident client or the IPX driver and checks the codes the
// library calls then give back. Each test begins with StartWorkstation, which replaces the
// resident programs and resets the client state, so nothing carries over from the test before. No
// file server is started here, so an answer has to come from inside this process.
TEST(NoClient, EveryCallAnswersNoClient) {
  testing::StartWorkstation("[corvanet]\nclient = none\n");
  std::uint8_t value[128], key[8], id[4];
  std::string name;
  int connection = 0;
  // The calls run in the order written, as a braced list guarantees; the sixth is the one that
  // writes to value.
  const int answers[] = {
      CVFindRequester(),
      CVGetConnectionHandle("DOCS"),
      CVGetFileServerName(1, name),
      CVGetDefaultConnectionID(),
      CVGetPrimaryConnectionID(),
      CVReadPropertyValue(0, "DOCS", kCvTypeFileServer, "NET_ADDRESS", 1, value),
      CVGetObjectId(0, "ALICE", kCvTypeUser, id),
      CVGetLoginKey(0, key),
      CVAttachToFileServer("DOCS", kCvAttachDefaultModule, &connection),
      CVLoginToFileServer("wonder", kCvTypeUser, "ALICE", 1),
      CVSetDriveBase("SYS:DOCS", 0, 1, 6),
      CVGetShellVersion(nullptr, nullptr, nullptr),
  };
  for (int answer : answers) EXPECT_EQ(answer, kCvNoClient);
  EXPECT_FALSE(CVIsConnectionInUse(1));
  std::uint8_t zero[4] = {};
  // value has no initialiser, so the zeros looked for here have to be written by the refused read
  // itself.
  EXPECT_TRUE(std::equal(value, value + 4, zero));  // a failed read leaves the value cleared
}

TEST(NoClient, IpxCallsAnswerF0WithoutTheDriver) {
  // This text has no "ipx = yes" line, unlike the one WorkstationConfig builds.
  testing::StartWorkstation("[corvanet]\nclient = shell\n");
  net::EcbBlock ecb(net::kIpxHeaderSize, 16, 0x4000);
  EXPECT_EQ(IPXSendPacket(ecb.Ecb()), kIpxNotInstalled);  // before IPXInitialize
  EXPECT_EQ(IPXInitialize(), kIpxNotInstalled);
  EXPECT_EQ(SPXInitialize(), kIpxNotInstalled);
  std::uint16_t socket = 0;
  EXPECT_EQ(IPXOpenSocket(&socket, 0), kIpxNotInstalled);
}

TEST(NoClient, LocalDrivesStillAnswerTheirStatus) {
  testing::StartWorkstation("[dos]\nlastdrive = E\n");
  CVDriveStatus status;
  // Drive numbers count from 1: 3 is C:, within lastdrive E, while 20 would be T:.
  EXPECT_EQ(CVGetDriveStatus(3, 0, &status), 0);
  EXPECT_EQ(status.flags, kCvDriveLocal | kCvDriveBelowNetwork);
  EXPECT_EQ(CVGetDriveStatus(20, 0, &status), 15);  // beyond the logical drives
}

}  // namespace
}  // namespace ql::corvanet
