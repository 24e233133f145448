// The calls through the emulated DOS requester: connection handles above 8, connection
// values, the requester's own login, and drive bases as DOS redirections.
#include <gtest/gtest.h>

#include "corvanet/bindery.h"
#include "corvanet/connections.h"
#include "corvanet/drives.h"
#include "corvanet/login.h"
#include "corvanet/tests/file_server_fixture.h"

namespace ql::corvanet {
namespace {

// Walks one requester workstation through a whole session with the test file server: find the
// connection, log in, redirect a drive, delete the drive and detach. The steps share one
// connection handle, docs, and each builds on the state left by those before it, so their order
// matters. The result codes differ in places from those the shell client gives for the same calls.
TEST(RequesterClient, HandlesLoginValuesAndDriveBases) {
  testing::FileServer server(testing::kBindery);
  ASSERT_TRUE(server.Ready());
  testing::StartWorkstation(testing::WorkstationConfig("requester", server));
  ASSERT_EQ(CVFindRequester(), 0);
  EXPECT_EQ(CVClientKind(), kCvClientRequesterShell);
  EXPECT_EQ(CVRequesterFlags(), kCvRequesterPresent | kCvRequesterAnswered);

  const int docs = CVGetConnectionHandle("DOCS");
  ASSERT_GT(docs, 8);
  EXPECT_EQ(CVGetConnectionHandle("NOSUCH"), kCvNoSuchConnection);
  int connection = 0;
  EXPECT_EQ(CVAttachToFileServer("DOCS", kCvAttachDefaultModule, &connection), kCvAlreadyDone);
  EXPECT_EQ(connection, docs);
  EXPECT_EQ(CVGetPrimaryConnectionID(), docs);
  // The fixture's server version 3.12 reads as 3120.
  EXPECT_EQ(CVGetConnectionValue(docs, 8), 3120);
  EXPECT_EQ(CVGetConnectionValue(docs, 99), kCvBadParameter);
  int list[4], count = 0;
  EXPECT_EQ(CVListConnections(list, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(list[0], docs);

  // Core requests go as fragment lists.
  std::uint8_t address[128];
  ASSERT_EQ(CVReadPropertyValue(docs, "DOCS", kCvTypeFileServer, "NET_ADDRESS", 1, address), 0);
  // The address is 4 network bytes, then 6 node bytes; index 9 is the last node byte, 1 in
  // kServerStation.
  EXPECT_EQ(address[9], 1);

  EXPECT_EQ(CVLoginToFileServer("wrong", kCvTypeUser, "ALICE", docs), kCvRefused);
  ASSERT_EQ(CVLoginToFileServer("wonder", kCvTypeUser, "ALICE", docs), 0);
  EXPECT_EQ(CVGetConnectionValue(docs, 3), 1);

  ASSERT_EQ(CVSetDriveBase("SYS:DOCS", 0, docs, 7), 0);
  // The shell client answers kCvInvalidPath for the same missing directory.
  EXPECT_EQ(CVSetDriveBase("SYS:NOWHERE", 0, docs, 8), kCvRedirectionFailed);
  CVDriveStatus status;
  ASSERT_EQ(CVGetDriveStatus(7, kCvFormServer, &status), 0);
  EXPECT_EQ(status.flags, kCvDriveCorvanet | kCvDriveRequesterReady | kCvDriveRemote);
  EXPECT_EQ(status.connection, docs);
  EXPECT_EQ(status.rootPath, "DOCS\\SYS:DOCS");
  EXPECT_EQ(CVDeleteDriveBase(7), 0);
  // Asking about a deleted drive still succeeds; the flags tell that the letter is free.
  ASSERT_EQ(CVGetDriveStatus(7, kCvFormVolume, &status), 0);
  EXPECT_EQ(status.flags, kCvDriveFree);

  EXPECT_EQ(CVDetachFromFileServer(docs), 0);
  // Detaching gives up the handle, so the name is no longer found.
  EXPECT_EQ(CVGetConnectionHandle("DOCS"), kCvNoSuchConnection);
}

}  // namespace
}  // namespace ql::corvanet
