// The calls through the emulated DOS shell against the test file server.
#include <gtest/gtest.h>

#include "corvanet/bindery.h"
#include "corvanet/connections.h"
#include "corvanet/drives.h"
#include "corvanet/login.h"
#include "corvanet/paths.h"
#include "corvanet/tests/file_server_fixture.h"

namespace ql::corvanet {
namespace {

using testing::FileServer;

// Checks the client calls through the shell against a real file server process, both by their
// results and by the requests the server logged. Each test first starts its own FileServer with
// the bindery it needs, then a workstation whose configuration carries that server's port.
// Connection 1 is DOCS, which the shell attaches while loading, so tests use slot 1 without
// attaching. The later tests that need special server behaviour pass --misbehave options and start
// the workstation themselves.
class ShellClient : public ::testing::Test {
 protected:
  // The server has to be ready first, since its port goes into the node line of the configuration.
  // ASSERT macros return from this function only, not from the test that called it.
  void Start(FileServer& server, const std::string& extra = "") {
    ASSERT_TRUE(server.Ready());
    testing::StartWorkstation(testing::WorkstationConfig("shell", server, extra));
    ASSERT_EQ(CVFindRequester(), 0);
    ASSERT_EQ(CVClientKind(), kCvClientShell);
  }
};

TEST_F(ShellClient, AttachesLogsInAndReadsTheServerAddress) {
  FileServer server(testing::kBindery);
  Start(server);
  int connection = 0;
  // The shell attached DOCS when it loaded: a second attach gives the same slot.
  EXPECT_EQ(CVAttachToFileServer("DOCS", kCvAttachDefaultModule, &connection), kCvAlreadyDone);
  // The slot number is filled in even though the call answers kCvAlreadyDone.
  EXPECT_EQ(connection, 1);
  EXPECT_EQ(CVGetConnectionHandle("DOCS"), 1);
  EXPECT_EQ(CVGetConnectionHandle("ELSEWHERE"), kCvNoSuchConnection);
  EXPECT_EQ(CVGetPrimaryConnectionID(), 1);
  EXPECT_EQ(CVGetDefaultConnectionID(), 1);
  EXPECT_EQ(CVGetServerVersion(1), 3120);

  std::uint8_t address[128];
  ASSERT_EQ(CVReadPropertyValue(1, "DOCS", kCvTypeFileServer, "NET_ADDRESS", 1, address), 0);
  // Network 00000001, node 000000000001 and socket 9100h, high byte first, as in the fixture's
  // server line.
  const std::uint8_t expected[12] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0x91, 0x00};
  EXPECT_TRUE(std::equal(expected, expected + 12, address));

  EXPECT_EQ(CVLoginToFileServer("wrong", kCvTypeUser, "ALICE", 1), kCvRefused);
  EXPECT_EQ(CVLoginToFileServer("wonder", kCvTypeUser, "ALICE", 1), 0);
  std::string name;
  std::uint16_t type = 0;
  std::uint8_t id[4];
  // The number comes from the server and is passed back to it below, to ask who is logged in on
  // this connection. A failure code must be ruled out before the cast to unsigned.
  const int number = CVGetConnectionNumber(1);
  ASSERT_FALSE(IsFailure(number));
  ASSERT_EQ(CVGetConnectionInformation(1, static_cast<std::uint32_t>(number), &name, &type, id, nullptr), 0);
  EXPECT_EQ(name, "ALICE");
  EXPECT_EQ(type, kCvTypeUser);
  const std::uint8_t aliceId[4] = {0x00, 0x01, 0xA1, 0x1C};
  EXPECT_TRUE(std::equal(aliceId, aliceId + 4, id));

  // The password never travels: the keyed login carries only the 8-byte response.
  for (const std::string& line : server.Requests()) EXPECT_EQ(line.find("776f6e646572"), std::string::npos);
}

TEST_F(ShellClient, RequestBytesAreTheOnesTheCallsBuild) {
  FileServer server(testing::kBindery);
  Start(server);
  std::uint8_t value[128] = {}, id[4];
  CVReadPropertyValue(1, "DOCS", kCvTypeFileServer, "NET_ADDRESS", 1, value);
  CVGetObjectId(1, "ALICE", kCvTypeUser, id);
  std::uint8_t info[128];
  CVGetServerVersionInfo(1, info);
  // The remaining 127 bytes are zero, which is why the expected line ends in "07" and 254 zero
  // digits.
  std::uint8_t segment[128] = {7};
  CVWritePropertyValue(1, "ALICE", kCvTypeUser, "NOTE", 1, segment, 0);
  // The log is read once, after the four calls; their results are ignored because only the bytes
  // sent matter here. Each request starts with a length word, high byte first, that does not count
  // itself: for ALICE's object id it is 1 function byte + 2 type bytes + 1 length byte + 5 letters
  // = 9.
  const auto requests = server.Requests();
  // Kind 2 (a request), the function, then the request bytes the client built.
  auto contains = [&](const std::string& line) {
    return std::find(requests.begin(), requests.end(), line) != requests.end();
  };
  // 61: [00][4+11+6][3D][00 04][4]DOCS[1][11]NET_ADDRESS
  EXPECT_TRUE(contains("2 23 00153d0004" "04" "444f4353" "01" "0b" "4e45545f41444452455353"));
  // 53: [00][5+4][35][00 01][5]ALICE
  EXPECT_TRUE(contains("2 23 000935000105414c494345"));
  // 17: [00 01 11]
  EXPECT_TRUE(contains("2 23 000111"));
  // 62: [00][5+4+135][3E][00 01][5]ALICE[1][0][4]NOTE[128 bytes]
  EXPECT_TRUE(contains("2 23 00903e000105414c494345" "01" "00" "04" "4e4f5445" "07" + std::string(254, '0')));
}

TEST_F(ShellClient, ListsConnectionsAndAnswersTheShellSlotLimits) {
  FileServer server(testing::kBindery);
  Start(server);
  int list[1], count = 0;
  EXPECT_EQ(CVListConnections(list, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(list[0], 1);
  // A list without room for one entry is a bad parameter, not an empty result.
  EXPECT_EQ(CVListConnections(std::span<int>(), &count), kCvBadParameter);
  // Slots 1 to 8 belong to the shell, slot 8 included.
  EXPECT_EQ(CVGetConnectionValue(8, 13), kCvShellSlot);
  EXPECT_EQ(CVGetConnectionValue(1, 13), kCvShellSlot);
  EXPECT_EQ(CVGetConnectionNumber(5), kCvRefused);  // a slot not in use
  // Slot 4 is within the shell's range but holds no connection, so the mapping is refused although
  // the path exists.
  EXPECT_EQ(CVSetDriveBase("SYS:DOCS", 0, 4, 7), kCvNotInUse);
}

TEST_F(ShellClient, MapsAndDeletesADriveBase) {
  FileServer server(testing::kBindery);
  Start(server);
  ASSERT_EQ(CVLoginToFileServer("wonder", kCvTypeUser, "ALICE", 1), 0);
  // The drive stays unmapped after this refusal, and the next call can use the same number.
  EXPECT_EQ(CVSetDriveBase("SYS:NOWHERE", 0, 1, 7), kCvInvalidPath);
  ASSERT_EQ(CVSetDriveBase("SYS:DOCS", 0, 1, 7), 0);  // G:
  CVDriveStatus status;
  ASSERT_EQ(CVGetDriveStatus(7, kCvFormVolume, &status), 0);
  EXPECT_EQ(status.flags, kCvDriveCorvanet | kCvDriveRemote);
  EXPECT_EQ(status.connection, 1);
  EXPECT_EQ(status.rootPath, "SYS:DOCS");
  // The form argument changes only how the root is spelled; the mapping is the same in these three
  // queries.
  ASSERT_EQ(CVGetDriveStatus(7, kCvFormUnc, &status), 0);
  EXPECT_EQ(status.rootPath, "\\\\DOCS\\SYS\\DOCS");
  ASSERT_EQ(CVGetDriveStatus(7, kCvFormServer, &status), 0);
  EXPECT_EQ(status.rootPath, "DOCS\\SYS:DOCS");

  // A current directory below the root comes back apart from it.
  net::Registers r;
  // The path has no backslash after the colon, so it is relative to the drive's current directory.
  // That is still the root, SYS:DOCS, and the fixture creates the folder A below it.
  std::string path = "G:A";
  std::vector<std::uint8_t> text(path.begin(), path.end());
  text.push_back(0);
  net::FarSegment segment(text);
  // Function 3Bh of DOS changes the current directory and takes a zero-terminated path at DS:DX,
  // hence the added zero byte and offset 0 in the segment.
  r.ax = 0x3B00;
  r.ds = segment.Segment();
  r.dx = 0;
  ASSERT_EQ(CVCallShell(kCvKeepDs, r), 0);
  ASSERT_EQ(CVGetDriveStatus(7, kCvFormDrive, &status), 0);
  EXPECT_EQ(status.rootPath, "G:\\");
  EXPECT_EQ(status.currentDirectory, "A");
  EXPECT_EQ(status.fullPath, "G:\\A");
  CVPathParts parts;
  // The path starts from the drive's root and current directory, DOCS\A; B is added, ".." takes it
  // away again and C follows, giving DOCS\A\C. Neither B nor C exists on the server, so parsing
  // does not depend on the directories being there.
  ASSERT_EQ(CVParsePath("G:B\\..\\C", &parts), 0);
  EXPECT_EQ(parts.server, "DOCS");
  EXPECT_EQ(parts.volume, "SYS");
  EXPECT_EQ(parts.directory, "DOCS\\A\\C");

  EXPECT_FALSE(IsFailure(CVGetDriveDirHandle(7)));
  EXPECT_EQ(CVDeleteDriveBase(7), 0);
  ASSERT_EQ(CVGetDriveStatus(7, kCvFormVolume, &status), 0);  // the letter is free again
  EXPECT_EQ(status.flags, kCvDriveFree);
  // Deleting a second time has a code of its own, apart from the one for a number outside the
  // table.
  EXPECT_EQ(CVDeleteDriveBase(7), kCvNoDriveConnection);
  // The shell's tables hold 32 drives: a 0-based number above 31 is refused.
  EXPECT_EQ(CVDeleteDriveBase(33), kCvRefused);
  EXPECT_EQ(CVGetDriveStatus(3, kCvFormVolume, &status), 0);
  EXPECT_EQ(status.flags, kCvDriveLocal | kCvDriveBelowNetwork);
}

TEST_F(ShellClient, ChangesAPasswordAndKeepsItsHistory) {
  FileServer server(testing::kBindery);
  Start(server);
  ASSERT_EQ(CVLoginToFileServer("wonder", kCvTypeUser, "ALICE", 1), 0);
  EXPECT_EQ(CVVerifyPassword(1, kCvTypeUser, "ALICE", "wonder"), 0);
  // A name with a wildcard is turned down with its own code, even though the password is the right
  // one.
  EXPECT_EQ(CVVerifyPassword(1, kCvTypeUser, "AL*", "wonder"), kCvWildcardName);
  // A wrong old password changes nothing: the next call still succeeds with "wonder".
  EXPECT_EQ(CVChangePassword(1, kCvTypeUser, "ALICE", "nonsense", "rabbit"), kCvRefused);
  ASSERT_EQ(CVChangePassword(1, kCvTypeUser, "ALICE", "wonder", "rabbit"), 0);
  EXPECT_EQ(CVVerifyPassword(1, kCvTypeUser, "ALICE", "wonder"), kCvRefused);
  EXPECT_EQ(CVVerifyPassword(1, kCvTypeUser, "ALICE", "rabbit"), 0);

  // ALICE's LOGIN_CONTROL asks for unique passwords: the history is made, then moves down.
  ASSERT_EQ(CVRecordOldPassword(1, "ALICE", kCvTypeUser, "rabbit"), 0);
  // "hatter" was never set as the password; the call records the text it is given.
  ASSERT_EQ(CVRecordOldPassword(1, "ALICE", kCvTypeUser, "hatter"), 0);
  std::uint8_t history[128], id[4], first[16], second[16];
  ASSERT_EQ(CVReadPropertyValue(1, "ALICE", kCvTypeUser, "OLD_PASSWORDS", 1, history), 0);
  ASSERT_EQ(CVGetObjectId(1, "ALICE", kCvTypeUser, id), 0);
  // The history holds hashes keyed by the object id, so the id must be read before the expected
  // entries can be made. The newest entry comes first: "hatter" in bytes 0 to 15, "rabbit" in 16
  // to 31.
  LoginPasswordHash(std::span(reinterpret_cast<const std::uint8_t*>("hatter"), 6), id, first);
  LoginPasswordHash(std::span(reinterpret_cast<const std::uint8_t*>("rabbit"), 6), id, second);
  EXPECT_TRUE(std::equal(first, first + 16, history));
  EXPECT_TRUE(std::equal(second, second + 16, history + 16));
  // BOB's does not, and he has no history yet.
  EXPECT_EQ(CVRecordOldPassword(1, "BOB", kCvTypeUser, "x"), 255);
}

TEST_F(ShellClient, ARefusalWithBDIsRetriedOnceWithRaisedSettings) {
  FileServer server(testing::kBindery);
  Start(server);
  // CX and DX from call B301h are kept from before the login, so that the comparison below shows
  // the settings are put back after the retry.
  net::Registers before;
  before.ax = 0xB301;
  CVCallShell(0, before);
  // BOB's fixture entry has refuse-first=BD, yet the caller sees one successful login; the refusal
  // and the repeat stay inside the call.
  EXPECT_EQ(CVLoginToFileServer("builder", kCvTypeUser, "BOB", 1), 0);
  net::Registers after;
  after.ax = 0xB301;
  CVCallShell(0, after);
  EXPECT_EQ(after.cx, before.cx);
  EXPECT_EQ(after.dx, before.dx);
  int logins = 0, negotiations = 0;
  for (const std::string& line : server.Requests()) {
    // "2 23 " takes 5 characters and the length word 4 hex digits, so the function byte stands at
    // position 9. In "2 23 000935..." that gives "35".
    if (line.starts_with("2 23 ") && line.substr(9, 2) == "18") ++logins;
    if (line == "4 0 08000800") ++negotiations;
  }
  // One refused login and one repeat, with a single negotiation logged.
  EXPECT_EQ(logins, 2);
  EXPECT_EQ(negotiations, 1);
}

TEST_F(ShellClient, AttachFindsTheAddressInTheBinderyAndUndoesAFailedAttach) {
  // DOCS2 stands in the bindery at an address where nobody answers.
  FileServer server(std::string(testing::kBindery) +
                    "object DOCS2 4 00000002\nproperty DOCS2 4 NET_ADDRESS 0 0x40 000000010000000000099100\n");
  // The extra node line maps the station in DOCS2's NET_ADDRESS to port 9, where the test runs no
  // server. It lands in the [corvanet] section because WorkstationConfig puts the extra text
  // before [dos].
  Start(server, "node = 00000001:000000000009 9\n");
  int connection = 0;
  // NOSUCH fails for want of an address in the bindery; DOCS2 below has one and fails later, when
  // the attach itself gets no answer.
  EXPECT_EQ(CVAttachToFileServer("NOSUCH", kCvAttachDefaultModule, &connection), kCvNoAddress);
  EXPECT_EQ(CVAttachToFileServer("DOCS2", kCvAttachDefaultModule, &connection), kCvRefused);
  // The slot the attach took is free again, not left pointing at the silent server.
  EXPECT_EQ(CVGetConnectionHandle("DOCS2"), kCvNoSuchConnection);
  int list[8], count = 0;
  EXPECT_EQ(CVListConnections(list, &count), 0);
  EXPECT_EQ(count, 1);
}

TEST(ShellMisbehavingServer, ShortLongAndGarbageRepliesAreFailures) {
  const struct {
    const char* mode;
    int expected;
  } cases[] = {
      {"--misbehave=short:23", kCvMalformedReply},
      {"--misbehave=long:23", kCvMalformedReply},
      {"--misbehave=silent:23", kCvNoAnswer},
  };
  for (const auto& c : cases) {
    // The option is fixed when the process starts, so each mode needs a server of its own. 23 is
    // the function under which property reads appear in the log.
    FileServer server(testing::kBindery, {c.mode});
    ASSERT_TRUE(server.Ready());
    testing::StartWorkstation(testing::WorkstationConfig("shell", server));
    std::uint8_t value[128];
    // Filling with EEh makes sure that zeros found afterwards were written by the failed call.
    std::fill_n(value, 128, 0xEE);
    // The silent case ends quickly because the fixture configures a 400 ms timeout and one retry.
    EXPECT_EQ(CVReadPropertyValue(1, "DOCS", kCvTypeFileServer, "NET_ADDRESS", 1, value), c.expected) << c.mode;
    EXPECT_EQ(value[0] | value[1] | value[2] | value[3], 0) << c.mode;
  }
  // A directory path whose length byte claims more than came is not read past.
  FileServer garbage(testing::kBindery, {"--misbehave=garbage:22"});
  ASSERT_TRUE(garbage.Ready());
  testing::StartWorkstation(testing::WorkstationConfig("shell", garbage));
  ASSERT_EQ(CVSetDriveBase("SYS:DOCS", 0, 1, 7), 0);  // the server holds handle 1 now
  std::string path;
  EXPECT_EQ(CVGetDirectoryPath(1, 1, path), kCvMalformedReply);
  EXPECT_TRUE(path.empty());
}

TEST(ShellSlowServer, AnAnswerLaterThanTheTimeoutIsTakenFromTheRepeat) {
  FileServer server(testing::kBindery, {"--misbehave=slow:23", "--delay-ms=300"});
  ASSERT_TRUE(server.Ready());
  // The 300 ms delay would fit in the fixture's 400 ms timeout, so the timeout is cut to 200 to
  // make the client repeat. The 16 characters replaced are exactly "timeout-ms = 400"; the
  // position comes from a second, identical text.
  testing::StartWorkstation(testing::WorkstationConfig("shell", server).replace(
      testing::WorkstationConfig("shell", server).find("timeout-ms = 400"), 16, "timeout-ms = 200"));
  std::uint8_t segment[128] = {1, 2, 3};
  ASSERT_EQ(CVLoginToFileServer("wonder", kCvTypeUser, "ALICE", 1), 0);
  EXPECT_EQ(CVWritePropertyValue(1, "ALICE", kCvTypeUser, "LOGIN_CONTROL", 1, segment, 0), 0);
  // The repeat was answered from the server's copy: the write ran once.
  int writes = 0;
  for (const std::string& line : server.Requests())
    if (line.starts_with("2 23 ") && line.substr(9, 2) == "3e") ++writes;
  EXPECT_EQ(writes, 1);
}

}  // namespace
}  // namespace ql::corvanet
