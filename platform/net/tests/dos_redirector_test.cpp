/*
 * Drives the redirector as a DOS program would, by raising interrupt 21h with a register set and
 * two byte buffers and reading the error from AX. The fixture builds a fresh folder, sets a
 * settings text that offers two shares and one NFS export inside it, and restarts the resident
 * programs so that they take the text up. Redirections made by the tests are then checked through
 * the list that function 5F02h gives, the paths the DOS file layer resolves and its drive map.
 * Some tests restart midway to see what survives.
 */
#include "platform/net/dos_redirector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dosfs/dosfs.h"
#include "platform/net/real_mode.h"
#include "platform/net/resident_programs.h"
#include "tools/testsupport/scratch_files.h"

namespace ql::net {
namespace {

namespace fs = std::filesystem;

// Calls a DOS function with its buffers as segments, as the programs do.
struct DosCall {
  // The first buffer is passed at DS:SI and the second at ES:DI. What the call writes shows up in
  // the same vectors, so results are read from them after Run.
  std::vector<std::uint8_t> first, second;
  Registers r;

  explicit DosCall(std::uint16_t ax) { r.ax = ax; }
  void Run() {
    // An empty buffer is given room for an answer: 16 bytes here and 128 for the second. Text set
    // beforehand keeps its own length.
    if (first.empty()) first.assign(16, 0);
    if (second.empty()) second.assign(128, 0);
    FarSegment a(first), b(second);
    r.ds = a.Segment();
    r.es = b.Segment();
    r.si = r.di = 0;
    // Carry is cleared first, so that a set flag afterwards can only come from the call.
    r.flags = 0;
    Interrupt(0x21, r);
  }
  bool Failed() const { return (r.flags & kCarryFlag) != 0; }
  // AX is an error code only when carry is set; after a success it may hold anything, so 0 is
  // answered instead.
  int Error() const { return Failed() ? r.ax : 0; }
  // Lays out the text, a zero byte and then the bytes of `after`: "F:" alone becomes 46 3A 00.
  static std::vector<std::uint8_t> Text(const std::string& text, std::vector<std::uint8_t> after = {}) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    bytes.insert(bytes.end(), after.begin(), after.end());
    return bytes;
  }
  std::string SecondText() const { return reinterpret_cast<const char*>(second.data()); }
};

// Device type 4 in BX is a disk drive. The credentials travel in the same buffer as the remote
// name, right behind its zero byte; when left out, nothing follows that zero.
int Redirect(const std::string& local, const std::string& remote, std::vector<std::uint8_t> credentials = {}) {
  DosCall call(0x5F03);
  call.r.bx = 4;
  call.first = DosCall::Text(local);
  call.second = DosCall::Text(remote, std::move(credentials));
  call.Run();
  return call.Error();
}

// The password carries its own zero byte, so "wrong" adds six bytes behind the remote name.
std::vector<std::uint8_t> Password(const std::string& text) { return DosCall::Text(text); }

class RedirectorTest : public ::testing::Test {
 protected:
  RedirectorTest() : folder_(testsupport::FreshFolder("qlredir")) {
    for (const char* d : {"docs", "open", "export", "net"}) fs::create_directories(folder_ + "/" + d);
    testsupport::WriteWholeFile(folder_ + "/docs/a.txt", "share");
    Start();
  }
  ~RedirectorTest() override {
    // The settings are emptied before the restart, so the programs come up without these shares
    // and the next test does not inherit them.
    SetNetConfigText("");
    RestartResidentPrograms();
  }
  // Tests call this again to act as a new process: the settings are the same, but the resident
  // programs begin anew. The letters redirected in the tests, F: and later, lie beyond lastdrive.
  void Start() {
    SetNetConfigText("[redirector]\nroot = " + folder_ + "/net\ncomputer = ws1\nuser = alice\n" +
                     "share = \\\\SRV\\DOCS " + folder_ + "/docs password=secret\n" +
                     "share = \\\\SRV\\OPEN " + folder_ + "/open\n" +
                     "nfs = 10.1.2.3:/export " + folder_ + "/export user=alice password=wonder\n" +
                     "[dos]\nlastdrive = E\n");
    RestartResidentPrograms();
  }
  std::vector<std::string> Listed() {
    std::vector<std::string> out;
    // The index rises until the call fails, which marks the end of the list, so no count is needed
    // beforehand.
    for (std::uint16_t i = 0;; ++i) {
      DosCall call(0x5F02);
      call.r.bx = i;
      call.Run();
      if (call.Failed()) break;
      out.push_back(std::string(reinterpret_cast<const char*>(call.first.data())) + " " + call.SecondText());
    }
    return out;
  }
  std::string folder_;
};

TEST_F(RedirectorTest, ShareNeedsItsPasswordAndThenResolvesThroughTheDosFileLayer) {
  EXPECT_EQ(Redirect("F:", "\\\\SRV\\DOCS"), 5);
  EXPECT_EQ(Redirect("F:", "\\\\SRV\\DOCS", Password("wrong")), 86);
  // Drive numbers count from A: as 1, so F: is 6. The two refusals above must not have left a
  // mapping behind.
  EXPECT_FALSE(dosfs::IsDriveMapped(6));
  ASSERT_EQ(Redirect("f:", "\\\\srv\\docs", Password("SECRET")), 0);  // names and passwords: any case
  EXPECT_EQ(Listed(), std::vector<std::string>{"F: \\\\SRV\\DOCS"});
  // The upper-case DOS name has to find the lower-case host file. The expected path is made
  // canonical because the scratch folder may be reached through a link.
  EXPECT_EQ(dosfs::HostPath("F:\\A.TXT", true), fs::canonical(folder_ + "/docs/a.txt").string());
  DosCall remote(0x4409);
  remote.r.bx = 6;
  remote.Run();
  // Bit 12 of DX marks the drive as remote.
  EXPECT_EQ(remote.r.dx & 0x1000, 0x1000);
  DosCall trueName(0x6000);
  trueName.first = DosCall::Text("F:\\a.txt");
  trueName.Run();
  // The true name of a redirected file starts with the share, not with the drive letter.
  EXPECT_EQ(trueName.SecondText(), "\\\\SRV\\DOCS\\A.TXT");

  DosCall cancel(0x5F04);
  cancel.first = DosCall::Text("F:");
  cancel.Run();
  EXPECT_FALSE(cancel.Failed());
  EXPECT_TRUE(Listed().empty());
  EXPECT_FALSE(dosfs::HostPath("F:\\A.TXT", true).has_value());
}

TEST_F(RedirectorTest, RefusalsTellWhatIsWrong) {
  // G: is taken first so that its row below meets a letter in use. Each row is refused, so H:
  // stays free from one row to the next.
  ASSERT_EQ(Redirect("G:", "\\\\SRV\\OPEN"), 0);
  const struct {
    std::string local, remote;
    int error;
  } cases[] = {
      {"H:", "\\\\OTHER\\DOCS", 53},               // no such server
      {"H:", "\\\\SRV\\NONE", 67},                 // no such share
      {"H:", "\\\\SRV\\OPEN\\MISSING", 3},         // below the share: no such directory
      {"G:", "\\\\SRV\\OPEN", 85},                 // the letter is in use
      {"C:", "\\\\SRV\\OPEN", 85},                 // a local drive
      {"H", "\\\\SRV\\OPEN", 15},
      {"H:", "\\\\10.1.2.3/export/sub /l:s", 34},  // not an export itself
      {"H:", "\\\\10.9.9.9/export /l:s", 50},      // no exports at that address
  };
  for (const auto& c : cases) EXPECT_EQ(Redirect(c.local, c.remote), c.error) << c.local << " " << c.remote;
}

TEST_F(RedirectorTest, NfsCredentialsTravelInTheirBlock) {
  const auto block = EncodeNfsCredentials({"ALICE", "WONDER"}, 0x1234);
  // 17 bytes: a head of 4, then each name with one byte more than its letters, 5 + 1 and 6 + 1.
  ASSERT_EQ(block.size(), 4u + 6 + 7);
  EXPECT_EQ(block[0], block.size());
  EXPECT_EQ(block[1], kNfsBlockFormat);
  EXPECT_EQ(std::string(block.begin() + 4, block.end()).find("ALICE"), std::string::npos);  // no clear text
  const auto decoded = DecodeNfsCredentials(block);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->user, "ALICE");
  EXPECT_EQ(decoded->password, "WONDER");
  // Raising the length byte to 18 over a block of 17 bytes must make the decoder refuse it.
  auto torn = block;
  torn[0] = static_cast<std::uint8_t>(torn[0] + 1);
  EXPECT_FALSE(DecodeNfsCredentials(torn));

  // Error 7 stands for no credentials at all, error 6 for credentials that do not fit the export.
  EXPECT_EQ(Redirect("H:", "\\\\10.1.2.3/export /l:s"), 7);
  EXPECT_EQ(Redirect("H:", "\\\\10.1.2.3/export /l:s", EncodeNfsCredentials({"alice", "nope"}, 0)), 6);
  EXPECT_EQ(Redirect("H:", "\\\\10.1.2.3/export /l:s", block), 0);
  // The "/l:s" behind the export is an option of the call and does not appear in the listed name.
  EXPECT_EQ(Listed(), std::vector<std::string>{"H: \\\\10.1.2.3/export"});
  // The Windows form: the user after /u: and a plain password.
  EXPECT_EQ(WNetAddConnection("\\\\10.1.2.3/export /l:s /u:alice", "wonder", "I:"), 0);
  // The right password is not enough when no user is named.
  EXPECT_EQ(WNetAddConnection("\\\\10.1.2.3/export /l:s", "wonder", "J:"), 6);
}

TEST_F(RedirectorTest, RedirectionsOutliveTheWorkstationThatMadeThem) {
  ASSERT_EQ(Redirect("F:", "\\\\SRV\\DOCS", Password("secret")), 0);
  ASSERT_EQ(Redirect("G:", "\\\\SRV\\OPEN"), 0);
  Start();  // a new process of the same workstation: only the state file remembers
  EXPECT_EQ(Listed(), (std::vector<std::string>{"F: \\\\SRV\\DOCS", "G: \\\\SRV\\OPEN"}));
  EXPECT_EQ(testsupport::ReadWholeFile(dosfs::HostPath("F:\\A.TXT", true).value_or("")), "share");
  DosCall cancel(0x5F04);
  cancel.first = DosCall::Text("F:");
  cancel.Run();
  // The second restart shows that the cancellation was stored too: F: must not come back from the
  // earlier state.
  Start();
  EXPECT_EQ(Listed(), std::vector<std::string>{"G: \\\\SRV\\OPEN"});
  EXPECT_FALSE(dosfs::IsDriveMapped(6));
}

TEST_F(RedirectorTest, InjectedErrorsComeBeforeAnythingElse) {
  InjectRedirectorError(53, 2);
  EXPECT_EQ(Redirect("G:", "\\\\SRV\\OPEN"), 53);
  EXPECT_EQ(Redirect("G:", "\\\\SRV\\OPEN"), 53);
  // The count of 2 is used up. Success here, and not error 85, also shows that the injected
  // failures mapped nothing.
  EXPECT_EQ(Redirect("G:", "\\\\SRV\\OPEN"), 0);
}

TEST_F(RedirectorTest, WorkstationDataAndPresence) {
  DosCall data(0x5F44);
  data.r.bx = 10;
  // CX has to agree with the 128 bytes that Run gives the empty second buffer.
  data.r.cx = 128;
  data.Run();
  ASSERT_FALSE(data.Failed());
  // The far pointers lead into the caller's own buffer, past the record.
  const FarPointer c = GetFarPointer(data.second.data()), u = GetFarPointer(data.second.data() + 4);
  // Run passes the buffer at offset 0 of its segment, so the offset of the far pointer is also the
  // index into the vector.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.second.data() + c.offset)), "WS1");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.second.data() + u.offset)), "ALICE");

  Registers r;
  r.ax = 0xB800;
  Interrupt(0x2F, r);
  EXPECT_NE(Low(r.ax), 0);
  SetNetConfigText("[dos]\nlastdrive = E\n");
  RestartResidentPrograms();
  // The answer to the first check overwrote AL, so the function number is loaded again.
  r.ax = 0xB800;
  Interrupt(0x2F, r);
  EXPECT_EQ(Low(r.ax), 0);
}

}  // namespace
}  // namespace ql::net
