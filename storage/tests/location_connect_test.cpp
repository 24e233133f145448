/*
 * Checks how a network location in a command becomes a usable drive and how the connect text
 * between the !! marks remembers it. That text goes in with a command and comes back changed: %U
 * and %P hold the credentials and %D the drives with their use counts, so a later release must be
 * given the text that the connect returned. The first tests cover parsing alone, DosMappingTest
 * runs /dosmap against the redirector, and CorvanetMappingTest runs /cormap against a test file
 * server in both builds.
 */
#include "storage/location_connect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "corvanet/drives.h"
#include "corvanet/standins/network_libraries.h"
#include "corvanet/tests/file_server_fixture.h"
#include "platform/net/dos_redirector.h"
#include "storage/connect_text.h"
#include "storage/dos_network_calls.h"
#include "storage/tests/network_fixture.h"

namespace ql::storage {
namespace {

using testing::NetworkTest;

TEST(ConnectTextTest, TokensAreFoundReplacedAndTakenOut) {
  // A token runs from its mark to the next blank. Setting one replaces it in place or appends it
  // at the end, and taking one out removes its blank too.
  std::string text = "%UALICE X1 %DF2g1";
  EXPECT_EQ(FindConnectToken(text, "%U"), "ALICE");
  EXPECT_EQ(FindConnectToken(text, "%P"), std::nullopt);
  SetConnectToken(text, "%L", "E");
  EXPECT_EQ(text, "%UALICE X1 %DF2g1 %LE");
  SetConnectToken(text, "%L", "T");
  EXPECT_EQ(text, "%UALICE X1 %DF2g1 %LT");
  EXPECT_EQ(TakeConnectToken(text, "%D"), "F2g1");
  EXPECT_EQ(text, "%UALICE X1 %LT");
  // The mark may be longer than two characters: asked for as "%LT", the token matches whole and
  // nothing is left to answer.
  EXPECT_EQ(TakeConnectToken(text, "%LT"), "");
  EXPECT_EQ(text, "%UALICE X1");

  DriveUses uses = ParseDriveUses("F2g1H0Z");  // a count of 0 ends what can be read
  EXPECT_EQ(FormatDriveUses(uses), "F2g1");
  // The entry g1 becomes g2, while the capital letter starts an entry G1 of its own.
  AddDriveUse(uses, 'g');
  AddDriveUse(uses, 'G');  // another drive entry: the case tells how it was mapped
  EXPECT_EQ(FormatDriveUses(uses), "F2g2G1");
  // True means that the last use is gone and the drive can be released. F starts at 2: the first
  // drop leaves 1, the second removes the entry, and the third finds none.
  EXPECT_FALSE(DropDriveUse(uses, 'F'));
  EXPECT_TRUE(DropDriveUse(uses, 'F'));
  EXPECT_FALSE(DropDriveUse(uses, 'F'));
  EXPECT_EQ(FormatDriveUses(uses), "g2G1");
}

TEST(ConnectTextTest, CredentialsGoInOnlyBelowTheLimitAndOnlyWhenTheyCanTravel) {
  const std::string user = "ALICE", password = "SECRET";
  std::string text;
  WriteConnectCredentials(text, {{'F', 1}}, &user, &password);
  EXPECT_EQ(text, "%DF1 %P" + ScrambleCredential(password) + " %UALICE");
  // At 78 characters the text has reached the limit, so it gets neither credential, not even in
  // part.
  std::string full(78, 'x');
  WriteConnectCredentials(full, {}, &user, &password);
  EXPECT_EQ(full, std::string(78, 'x'));
}

TEST(LocationPathTest, FormsOfALocation) {
  // The network column is the return value of ParseLocationPath. Slashes become backslashes while
  // the case of the names stays. A colon after the server ends the server part there, so
  // \\SRV:DIR\A.TXT leaves a rest without a leading backslash.
  const struct {
    const char* path;
    int network;
    const char* server;
    const char* rest;
    bool mount, nfs;
  } cases[] = {
      {"Q:\\DOCS\\A.TXT", 0, "", "", false, false},
      {"\\DOCS\\A.TXT", 0, "", "", false, false},
      {"\\\\SRV\\DOCS\\SUB\\A.TXT", 1, "\\\\SRV\\DOCS", "\\SUB\\A.TXT", false, false},
      {"//srv/docs/a.txt", 1, "\\\\srv\\docs", "\\a.txt", false, false},
      {"\\\\SRV:DIR\\A.TXT", 1, "\\\\SRV", "DIR\\A.TXT", false, false},
      {"\\\\10.1.2.4\\data\\a.txt", 1, "\\\\10.1.2.4", "\\data\\a.txt", false, true},
      {"\\\\10.1.2.400\\data", 1, "\\\\10.1.2.400\\data", "", false, false},  // no address
      {":host:vol:dir\\a.txt", 1, "host vol", "dir\\a.txt", true, false},
      {"host:dir/a.txt", 1, "\\\\host", "dir\\a.txt", false, false},
  };
  for (const auto& c : cases) {
    LocationPath location;
    EXPECT_EQ(ParseLocationPath(c.path, location), c.network) << c.path;
    // For a local path the return value is the whole answer, so the other columns are not
    // compared.
    if (c.network == 0) continue;
    EXPECT_EQ(location.server, c.server) << c.path;
    EXPECT_EQ(location.rest, c.rest) << c.path;
    EXPECT_EQ(location.mount, c.mount) << c.path;
    EXPECT_EQ(location.nfs, c.nfs) << c.path;
  }
  LocationPath nfs;
  ParseLocationPath("\\\\10.1.2.4\\data", nfs);
  EXPECT_EQ(nfs.address, (std::array<std::uint8_t, 4>{10, 1, 2, 4}));
}

class DosMappingTest : public NetworkTest {
 protected:
  DosMappingTest() {
    StartWorkstation();
    // The lengths of these texts matter: command 7 answers the file size, 5 for "hello" and 4 for
    // "open".
    Write("docs/sub/a.txt", "hello");
    Write("open/a.txt", "open");
  }
  std::vector<std::string> Redirected() {
    std::vector<std::string> out;
    // The list has no count of its own; the first index without an entry ends it.
    for (int i = 0;; ++i) {
      const auto entry = GetRedirectionEntry(i);
      if (!entry) break;
      out.push_back(entry->local + " " + entry->remote);
    }
    return out;
  }
  int Dialogs() const {
    const std::string all = Transcript();
    int count = 0;
    // The step of one moves past the match just counted, as find would otherwise return the same
    // place again and again.
    for (std::size_t at = 0; (at = all.find("template=\"OamUsrDlg\"", at)) != std::string::npos; ++at) ++count;
    return count;
  }
};

TEST_F(DosMappingTest, ConnectsWithTheConnectTextsPasswordAndReleasesWhatItConnected) {
  const std::string password = "%P" + Scrambled("SECRET");
  // Commands 1 and 2 connect and add a use, 3 and 5 release and take one off. The count goes 1, 2,
  // 1, and with the last release both the %D token and the redirection disappear. The answer is
  // the drive with the directory, without the file name.
  ASSERT_EQ(Run("!!" + password + "!! 1 \\\\SRV\\DOCS\\SUB\\A.TXT /dosmap"), 0) << Answer();
  EXPECT_EQ(Answer(), "F:\\SUB\\");
  EXPECT_EQ(ConnectText(), password + " %DF1");
  // The same share again: the same drive, counted twice.
  ASSERT_EQ(Run("!!" + ConnectText() + "!! 2 \\\\SRV\\DOCS\\SUB\\A.TXT /dosmap"), 0);
  EXPECT_EQ(Answer(), "F:\\SUB\\");
  EXPECT_EQ(ConnectText(), password + " %DF2");
  EXPECT_EQ(Redirected(), std::vector<std::string>{"F: \\\\SRV\\DOCS"});
  // Reading through F: shows that the drive really leads to the share and is not just listed.
  EXPECT_EQ(testsupport::ReadWholeFile(dosfs::HostPath("F:\\SUB\\A.TXT", true).value_or("")), "hello");

  ASSERT_EQ(Run("!!" + ConnectText() + "!! 3 \\\\SRV\\DOCS\\SUB\\A.TXT /dosmap"), 0);
  EXPECT_EQ(ConnectText(), password + " %DF1");
  EXPECT_EQ(Redirected().size(), 1u);
  ASSERT_EQ(Run("!!" + ConnectText() + "!! 5 \\\\SRV\\DOCS\\SUB\\A.TXT /dosmap"), 0);
  EXPECT_EQ(ConnectText(), password);
  EXPECT_TRUE(Redirected().empty());

  // An operation connects for itself and leaves nothing behind.
  ASSERT_EQ(Run("!!" + password + "!! 7 \\\\SRV\\DOCS\\SUB\\A.TXT /dosmap"), 0) << Answer();
  EXPECT_EQ(AnsweredSize(), 5u);
  EXPECT_EQ(ConnectText(), password);
  EXPECT_TRUE(Redirected().empty());
}

TEST_F(DosMappingTest, AsksForAMissingPasswordAndKeepsItOnlyScrambled) {
  winsys::LoadUiScriptText("dialog OamUsrDlg\ntext 104 \"secret\"\npress 1\n");
  // The return value carries kOamAskedBit whenever the user was asked, also on success, so it is
  // not 0 here.
  ASSERT_EQ(Run("1 \\\\SRV\\DOCS\\SUB\\A.TXT /dosmap"), kOamAskedBit) << Answer();
  EXPECT_EQ(Answer(), "F:\\SUB\\");
  EXPECT_EQ(ConnectText(), "%DF1 %P" + Scrambled("secret"));
  const std::string transcript = Transcript();
  // The transcript doubles each backslash, so the two before SRV are four there and eight in this
  // literal.
  EXPECT_NE(transcript.find("\"Network Login (\\\\\\\\SRV\\\\DOCS)\""), std::string::npos) << transcript;
  EXPECT_EQ(transcript.find("secret"), std::string::npos) << transcript;
  // The release needs no password.
  ASSERT_EQ(Run("!!" + ConnectText() + "!! 3 \\\\SRV\\DOCS\\SUB\\A.TXT /dosmap"), 0);
  EXPECT_TRUE(Redirected().empty());
}

TEST_F(DosMappingTest, AWrongPasswordAskedFourTimesIsRefused) {
  std::string script;
  // One scripted dialog for each attempt; the count of four below shows that the asking stops by
  // itself.
  for (int i = 0; i < 4; ++i) script += "dialog OamUsrDlg\ntext 104 \"wrong\"\npress 1\n";
  winsys::LoadUiScriptText(script);
  services.strings[722] = "Refused";
  // The failure code 2 and the asked bit are combined in one value.
  EXPECT_EQ(Run("!!%UKEEP!! 1 \\\\SRV\\DOCS\\A.TXT /dosmap"), 2 | kOamAskedBit);
  EXPECT_EQ(Answer(), "ERRORRefused");
  EXPECT_EQ(ConnectText(), "%UKEEP");  // as it was
  EXPECT_EQ(Dialogs(), 4);
  EXPECT_TRUE(Redirected().empty());
  winsys::LoadUiScriptText("dialog OamUsrDlg\npress 2\n");
  EXPECT_EQ(Run("1 \\\\SRV\\DOCS\\A.TXT /dosmap"), 2 | kOamAskedBit);  // cancelled
  EXPECT_EQ(Answer(), "ERRORRefused");
}

TEST_F(DosMappingTest, TheDosBuildAsksOnTheConsole) {
  // In this build the login goes through the console hook instead of the dialog, and the hook's
  // result 1 stands for a cancelled prompt.
  core::SetFlavour(core::BuildKind::Dos);
  core::recording::SetResult("PromptNetworkLogin", 1);  // Escape
  EXPECT_EQ(Run("7 \\\\SRV\\DOCS\\SUB\\A.TXT /dosmap"), 2 | kOamAskedBit);
  // Command 7 puts UNKNOWN before its message where command 1 puts ERROR. Text 722 is not set in
  // this test, so the fake answers "#722".
  EXPECT_EQ(Answer(), "UNKNOWN#722");
  const auto prompts = core::recording::CallsOf("PromptNetworkLogin");
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].args[1], "\\\\SRV\\DOCS");
  EXPECT_EQ(prompts[0].args[2], "2");  // a share asks for its password only
}

TEST_F(DosMappingTest, AFullConnectTextGetsNoPassword) {
  // One character and 77 more make 78, the length at which no credential is added. The typed
  // password still serves this one command, but the text comes back unchanged.
  const std::string full = "X" + std::string(77, 'y');
  winsys::LoadUiScriptText("dialog OamUsrDlg\ntext 104 \"secret\"\npress 1\n");
  ASSERT_EQ(Run("!!" + full + "!! 7 \\\\SRV\\DOCS\\SUB\\A.TXT /dosmap"), kOamAskedBit) << Answer();
  EXPECT_EQ(ConnectText(), full);
}

TEST_F(DosMappingTest, ADriveMappedElsewhereIsUsedButNotReleased) {
  // The test maps G: directly and not through a command, so no %D token records it. Command 3
  // therefore finds no use of its own to drop and leaves the drive in place.
  ASSERT_EQ(AddRedirection('G', "\\\\SRV\\OPEN", false, "", ""), 0);
  ASSERT_EQ(Run("1 \\\\SRV\\OPEN\\A.TXT /dosmap"), 0);
  EXPECT_EQ(Answer(), "G:\\");
  EXPECT_EQ(ConnectText(), "");
  ASSERT_EQ(Run("3 \\\\SRV\\OPEN\\A.TXT /dosmap"), 0);
  EXPECT_EQ(Redirected(), std::vector<std::string>{"G: \\\\SRV\\OPEN"});
}

TEST_F(DosMappingTest, AnNfsPathBelowTheExportMountsTheExport) {
  Write("data/sub/a.txt", "nfs");
  // Each round ends with a release, so F: is free again when the next build expects it.
  for (const auto flavour : {core::BuildKind::Windows, core::BuildKind::Dos}) {
    core::SetFlavour(flavour);
    ASSERT_EQ(Run("1 \\\\10.1.2.4\\data\\sub\\a.txt /dosmap"), 0) << Answer();
    // The mount ends at the export \data, so the part below it has to come back in the answer.
    EXPECT_EQ(Answer(), "F:\\sub\\");
    EXPECT_EQ(Redirected(), std::vector<std::string>{"F: \\\\10.1.2.4/data"});
    ASSERT_EQ(Run("!!" + ConnectText() + "!! 3 \\\\10.1.2.4\\data\\sub\\a.txt /dosmap"), 0);
    EXPECT_TRUE(Redirected().empty());
  }
  // Nothing above the path is an export: message 760.
  services.strings[760] = "Not exported";
  EXPECT_EQ(Run("7 \\\\10.1.2.4\\other\\a.txt /dosmap"), 2);
  // The prefix UNKNOWN is followed directly by the text "Not exported", hence the double N.
  EXPECT_EQ(Answer(), "UNKNOWNNot exported");
}

TEST_F(DosMappingTest, NfsCredentialsReachTheRedirectorInEitherBuild) {
  // Starts the workstation again with one more export, which demands a user and a password.
  StartWorkstation("nfs = 10.1.2.5:/home " + folder_ + "/open user=alice password=wonder\n");
  const std::string credentials = "%Ualice %P" + Scrambled("wonder");
  for (const auto flavour : {core::BuildKind::Windows, core::BuildKind::Dos}) {
    core::SetFlavour(flavour);
    EXPECT_EQ(Run("!!" + credentials + "!! 7 \\\\10.1.2.5\\home\\a.txt /dosmap"), 0) << Answer();
    EXPECT_EQ(AnsweredSize(), 4u);
  }
  // Missing ones are asked for, user and password both.
  core::SetFlavour(core::BuildKind::Windows);
  winsys::LoadUiScriptText("dialog OamUsrDlg\ntext 106 \"alice\"\ntext 104 \"wonder\"\npress 1\n");
  ASSERT_EQ(Run("1 \\\\10.1.2.5\\home\\a.txt /dosmap"), kOamAskedBit) << Answer();
  // For this export the typed user is kept next to the password; a share, which asks for a
  // password alone, leaves no %U.
  EXPECT_EQ(ConnectText(), "%DF1 %P" + Scrambled("wonder") + " %Ualice");
}

TEST_F(DosMappingTest, RedirectorErrorsBecomeTheirMessages) {
  // The message texts are not set, so the answer shows the number itself: error 53 gives
  // "UNKNOWN#750". The same table covers shares and NFS paths, as the NFS errors have messages of
  // their own.
  const struct {
    int error;
    const char* path;
    int message;
  } cases[] = {
      {53, "\\\\SRV\\DOCS\\A.TXT", 750}, {67, "\\\\SRV\\DOCS\\A.TXT", 750}, {99, "\\\\SRV\\DOCS\\A.TXT", 725},
      {35, "\\\\10.1.2.4\\data\\a", 761}, {36, "\\\\10.1.2.4\\data\\a", 762}, {51, "\\\\10.1.2.4\\data\\a", 762},
      {38, "\\\\10.1.2.4\\data\\a", 763}, {39, "\\\\10.1.2.4\\data\\a", 764}, {50, "\\\\10.1.2.4\\data\\a", 750},
  };
  for (const auto& c : cases) {
    // The second argument is how many times the error is given. Once is enough here, as these
    // errors end the command at the first try.
    net::InjectRedirectorError(c.error, 1);
    EXPECT_EQ(Run(std::string("8 ") + c.path + " /dosmap"), 2) << c.error;
    EXPECT_EQ(Answer(), "UNKNOWN#" + std::to_string(c.message)) << c.error;
  }
  // 41 again and again: the mount path runs out.
  net::InjectRedirectorError(41, 10);
  // Error 41 makes the command try again with a shorter mount path, and ten errors are more than
  // this path has levels.
  EXPECT_EQ(Run("8 \\\\10.1.2.4\\data\\sub\\a /dosmap"), 2);
  EXPECT_EQ(Answer(), "UNKNOWN#765");
  EXPECT_TRUE(Redirected().empty());
}

// Method 1 against the test file server: the workstation's shell has DOCS attached, nobody
// logged in.
class CorvanetMappingTest : public NetworkTest, public ::testing::WithParamInterface<core::BuildKind> {
 protected:
  CorvanetMappingTest() : server_(corvanet::testing::kBindery) {
    core::SetFlavour(GetParam());
    // The registration reaches beyond this object, so the destructor has to undo it before the
    // next test.
    corvanet::standins::RegisterNetworkLibraries();
    core::recording::SetResult("IsSpxTransportAvailable", 1);
  }
  ~CorvanetMappingTest() override { corvanet::standins::UnregisterNetworkLibraries(); }
  // The check that the server is ready stands here because a fatal assertion returns from its
  // function, which a constructor does not allow.
  void SetUp() override {
    ASSERT_TRUE(server_.Ready());
    corvanet::testing::StartWorkstation(corvanet::testing::WorkstationConfig("shell", server_));
    ResetAgentClient();
  }
  // Drives count from 1 for A:, so the 6 passed by the tests is F:.
  static int FlagsOf(int drive) {
    corvanet::CVDriveStatus status;
    corvanet::CVGetDriveStatus(drive, corvanet::kCvFormServer, &status);
    return status.flags;
  }
  corvanet::testing::FileServer server_;
};

TEST_P(CorvanetMappingTest, LogsInMapsTheVolumeAndReleasesIt) {
  const std::string credentials = "%UALICE %P" + Scrambled("wonder");
  // DOCS is the server, SYS the volume and the second DOCS a directory. The drive is mapped to the
  // volume, so the directory stays in the answer.
  ASSERT_EQ(Run("!!" + credentials + "!! 1 \\\\DOCS\\SYS\\DOCS\\A.TXT /cormap"), 0) << Answer();
  EXPECT_EQ(Answer(), "F:\\DOCS\\");
  // DOCS was attached before: the drive is recorded in lower case.
  EXPECT_EQ(ConnectText(), credentials + " %Df1");
  EXPECT_NE(FlagsOf(6) & corvanet::kCvDriveCorvanet, 0);
  // The release needs the text with the %D token from the connect; afterwards the credentials
  // remain and the drive's flag is gone.
  ASSERT_EQ(Run("!!" + ConnectText() + "!! 3 \\\\DOCS\\SYS\\DOCS\\A.TXT /cormap"), 0) << Answer();
  EXPECT_EQ(ConnectText(), credentials);
  EXPECT_EQ(FlagsOf(6) & corvanet::kCvDriveCorvanet, 0);
}

TEST_P(CorvanetMappingTest, AsksThreeTimesThenGivesUp) {
  std::string script;
  // The dialogs serve the Windows build and the hook result below the DOS build, so one test body
  // covers both.
  for (int i = 0; i < 3; ++i) script += "dialog OamUsrDlg\ntext 106 \"alice\"\ntext 104 \"nope\"\npress 1\n";
  winsys::LoadUiScriptText(script);
  core::recording::SetResult("PromptNetworkLogin", 0);  // the console: Enter, the default user
  services.strings[722] = "Refused";
  EXPECT_EQ(Run("!!%UALICE!! 1 \\\\DOCS\\SYS\\DOCS\\A.TXT /cormap"), 2 | kOamAskedBit);
  EXPECT_EQ(Answer(), "ERRORRefused");
  // The failed logins change nothing: the caller gets back the text it passed in, without the
  // rejected password.
  EXPECT_EQ(ConnectText(), "%UALICE");
  if (GetParam() == core::BuildKind::Dos) {
    EXPECT_EQ(core::recording::CallsOf("PromptNetworkLogin").size(), 3u);
  }
}

// Runs each TEST_P once for each build. The last argument names the runs, which would otherwise be
// numbered 0 and 1.
INSTANTIATE_TEST_SUITE_P(Builds, CorvanetMappingTest,
                         ::testing::Values(core::BuildKind::Windows, core::BuildKind::Dos),
                         [](const auto& info) { return info.param == core::BuildKind::Dos ? "Dos" : "Windows"; });

}  // namespace
}  // namespace ql::storage
