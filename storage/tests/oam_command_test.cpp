/*
 * Numbered file commands run through RunQloamCommand against a host folder that stands in for
 * drive Q:. A test writes host files, sends the command as text in a shared area, and then reads
 * the answer from that same area and the effect from the disk. A few tests call the copy,
 * same-file and server time functions directly, for cases where the command text would hide the
 * detailed result. The drive table, recorded hooks, registered modules and clock outlive a single
 * test, so the fixture or the test sets them back.
 */
#include "storage/oam_command.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/recording_hooks.h"
#include "platform/clock/clock.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/module_loader.h"
#include "storage/oam_file_ops.h"
#include "storage/tests/fake_services.h"

namespace ql::storage {
namespace {

namespace fs = std::filesystem;
using testing::FakeServices;

// Drive Q: is a fresh host directory for each test.
class OamTest : public ::testing::Test {
 protected:
  // The process number keeps test programs that run at the same time out of each other's folder.
  OamTest() : root_(fs::temp_directory_path() / ("ql_oam_" + std::to_string(::getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "docs");
    fs::create_directories(root_ / "out");
    ::setenv("QL_DRIVES", ("C=/;Q=" + root_.string()).c_str(), 1);
    // This must follow the setenv above, so that Q: leads to the new folder before a command runs.
    dosfs::ReloadEnvironment();
    // No hook answers set by an earlier test: /cormap asks whether the network transport is there.
    core::recording::Reset();
  }
  ~OamTest() override {
    ::unsetenv("QL_DRIVES");
    dosfs::ReloadEnvironment();
    // A test may have taken rights away in docs; without them the folder could not be emptied.
    fs::permissions(root_ / "docs", fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(root_ / name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(root_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  bool Exists(const std::string& name) { return fs::exists(root_ / name); }
  // Runs a command; answers the result, with the area's two halves.
  int Run(const std::string& command) {
    // Zero filling removes the previous answer. At most size - 1 bytes are copied below, so the
    // command text always ends in a zero byte.
    area_.assign(kOamAreaSize, '\0');
    std::memcpy(area_.data(), command.data(), std::min(command.size(), area_.size() - 1));
    return RunQloamCommand(area_);
  }
  // The first 80 bytes may be filled to the end without a zero byte, so the length is bounded to
  // keep the second half out of the answer.
  std::string Answer() const { return std::string(area_.data(), strnlen(area_.data(), 80)); }
  std::string ConnectText() const { return std::string(area_.data() + 80, strnlen(area_.data() + 80, 80)); }

  FakeServices services;
  fs::path root_;
  std::vector<char> area_;
};

TEST_F(OamTest, CommandFramingAndArgumentErrors) {
  struct Case { const char* command; int result; const char* answer; };
  // Commands 7 and 8 without a path answer UNKNOWN718, while 4 and 20 with one word too few answer
  // ERROR718. A !! prefix that is not closed gives -1 instead of 1. Leading blanks are skipped, so
  // the 505 comes from looking for Q:\NOPE.
  const Case cases[] = {
      {"8", 1, "UNKNOWN718"},
      {"7", 1, "UNKNOWN718"},
      {"4 a b c", 1, "ERROR718"},
      {"20 Q:\\DOCS\\A", 1, "ERROR718"},
      {"99 a", 1, "ERROR727"},
      {"", 1, "ERROR727"},
      {"!!srv 7 x", -1, "ERROR718"},
      {"   8 Q:\\NOPE", 1, "ERROR505"},
      {"8 Q:\\DOCS", 0, ""},
      {"8 Q:\\DOCS\\ /DOSMAPX", 0, ""},
      {"8 Q:\\BAD;NAME", 1, "ERROR793"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.command), c.result) << c.command;
    EXPECT_EQ(Answer(), c.answer) << c.command;
  }
}

TEST_F(OamTest, FileInformationRecordByteForByte) {
  Write("docs/a.txt", "hello!");
  const struct timespec when[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / "docs/a.txt").c_str(), when, 0), 0);
  ASSERT_EQ(Run("!!srv!! 7 Q:\\DOCS\\A.TXT"), 0);
  // Numbers are stored low byte first. Bytes 4 and 5 make 0x8180, a regular file that its owner
  // may read and write; the 6 at offset 14 is the length of "hello!"; 00 CA 9A 3B, three times
  // from offset 18, is 0x3B9ACA00, the 1000000000 seconds set above.
  const std::uint8_t expected[30] = {
      16, 0, 0, 0, 0x80, 0x81, 1, 0, 0, 0, 0, 0, 16, 0, 6, 0, 0, 0,
      0x00, 0xCA, 0x9A, 0x3B, 0x00, 0xCA, 0x9A, 0x3B, 0x00, 0xCA, 0x9A, 0x3B};
  EXPECT_EQ(std::memcmp(area_.data(), expected, 30), 0);
  for (int i = 30; i < 80; ++i) EXPECT_EQ(area_[i], 0);
  // The name between the !! marks comes back in the second half of the area, apart from the
  // record.
  EXPECT_EQ(ConnectText(), "srv");
  // A read-only file is not writable; a directory is one and executable.
  fs::permissions(root_ / "docs/a.txt", fs::perms::owner_write | fs::perms::group_write |
                                            fs::perms::others_write, fs::perm_options::remove);
  ASSERT_EQ(Run("7 Q:\\DOCS\\A.TXT"), 0);
  // The casts stop a signed char such as 0x81 from spreading its sign over the higher bits. 0x8100
  // is the earlier 0x8180 without the owner's write bit 0x80.
  EXPECT_EQ(static_cast<std::uint8_t>(area_[4]) | static_cast<std::uint8_t>(area_[5]) << 8, 0x8100);
  ASSERT_EQ(Run("7 Q:\\DOCS"), 0);
  EXPECT_EQ(static_cast<std::uint8_t>(area_[4]) | static_cast<std::uint8_t>(area_[5]) << 8, 0x41C0);
  EXPECT_EQ(Run("7 Q:\\DOCS\\NONE.TXT"), 1);
  EXPECT_EQ(Answer(), "ERROR701");
}

TEST_F(OamTest, CopyWithCompanionsThenMoveDeletesSources) {
  Write("docs/budget.wk1", "main");
  Write("docs/budget.fmt", "format");  // .all and .fm3 are missing
  // Copying a .wk1 file takes the companions of the same base name along under the new base name,
  // and missing ones are no error. Command 30 below does the same and then deletes the sources.
  ASSERT_EQ(Run("20 Q:\\DOCS\\BUDGET.WK1 Q:\\OUT\\NEW.WK1"), 0) << Answer();
  EXPECT_EQ(Read("out/new.wk1"), "main");
  EXPECT_EQ(Read("out/new.fmt"), "format");
  EXPECT_FALSE(Exists("out/new.all"));
  EXPECT_TRUE(Exists("docs/budget.wk1"));
  // The copy keeps the source's last change.
  struct stat a {}, b {};
  ASSERT_EQ(::stat((root_ / "out/new.wk1").c_str(), &a), 0);
  ASSERT_EQ(::stat((root_ / "docs/budget.wk1").c_str(), &b), 0);
  EXPECT_EQ(a.st_mtime, b.st_mtime);

  ASSERT_EQ(Run("30 Q:\\DOCS\\BUDGET.WK1 Q:\\OUT\\MOVED.WK1"), 0) << Answer();
  EXPECT_EQ(Read("out/moved.wk1"), "main");
  EXPECT_EQ(Read("out/moved.fmt"), "format");
  EXPECT_FALSE(Exists("docs/budget.wk1"));
  EXPECT_FALSE(Exists("docs/budget.fmt"));
  // No temporary copy is left behind.
  for (const auto& entry : fs::directory_iterator(root_ / "out"))
    EXPECT_EQ(entry.path().filename().string().find(".qlcopy"), std::string::npos);
}

TEST_F(OamTest, DeleteStopsAtFirstCompanionThatStays) {
  Write("docs/budget.wk1", "m");
  Write("docs/budget.fmt", "f");
  Write("docs/budget.fm3", "3");
  fs::create_directories(root_ / "docs/budget.all");  // exists and cannot be deleted as a file
  // The main file goes first, then .all, which is a directory here and fails. The command stops
  // there with 511, so .fmt is still present although the main file is already gone.
  EXPECT_EQ(Run("6 Q:\\DOCS\\BUDGET.WK1"), 1);
  EXPECT_EQ(Answer(), "ERROR511");
  EXPECT_FALSE(Exists("docs/budget.wk1"));
  EXPECT_TRUE(Exists("docs/budget.fmt"));
  fs::remove(root_ / "docs/budget.all");
  Write("docs/budget.wk1", "m");
  EXPECT_EQ(Run("6 Q:\\DOCS\\BUDGET.WK1"), 0);
  EXPECT_FALSE(Exists("docs/budget.fmt"));
  EXPECT_FALSE(Exists("docs/budget.fm3"));
  EXPECT_EQ(Run("6 Q:\\DOCS\\GONE.TXT"), 0);  // a file that is not there counts as deleted
}

TEST_F(OamTest, MakeDirectoryTreeAndMove) {
  ASSERT_EQ(Run("9 Q:\\NEW\\DEEP\\TREE\\"), 0) << Answer();
  EXPECT_TRUE(fs::is_directory(root_ / "new/deep/tree"));
  // A directory that already exists counts as success, but a file of that name, tried below, gives
  // 702.
  EXPECT_EQ(Run("9 Q:\\NEW\\DEEP"), 0);
  Write("docs/f.txt", "x");
  EXPECT_EQ(Run("9 Q:\\DOCS\\F.TXT"), 1);
  EXPECT_EQ(Answer(), "ERROR702");
  EXPECT_EQ(Run("9 Q:\\DOCS\\A*B"), 1);
  EXPECT_EQ(Answer(), "ERROR793");

  // A tree longer than DOS paths go is refused before its first level is made.
  std::string deep = "Q:\\LONG";
  while (deep.size() <= kMaxDosDirectoryPath) deep += "\\LEVEL";
  EXPECT_EQ(Run("9 " + deep), 1);
  EXPECT_EQ(Answer(), "ERROR628");
  EXPECT_FALSE(Exists("long"));
  // Cut to exactly kMaxDosDirectoryPath characters, the same path is accepted: the limit itself is
  // still allowed.
  deep.resize(kMaxDosDirectoryPath);
  EXPECT_EQ(Run("9 " + deep), 0) << Answer();

  Write("docs/a.txt", "12345");
  // The destination comes as directory, subdirectory and file name in separate words, and the
  // missing directories are made. The answer is the number of bytes moved, 5 for "12345".
  // Repeating the command fails with 511 because the source has gone.
  ASSERT_EQ(Run("4 Q:\\DOCS\\A.TXT Q:\\ARCH SUB B.TXT"), 0) << Answer();
  EXPECT_EQ(Answer(), "5");
  EXPECT_EQ(Read("arch/sub/b.txt"), "12345");
  EXPECT_FALSE(Exists("docs/a.txt"));
  EXPECT_EQ(Run("4 Q:\\DOCS\\A.TXT Q:\\ARCH SUB B.TXT"), 1);
  EXPECT_EQ(Answer(), "ERROR511");
}

TEST_F(OamTest, SameFileUnderTwoNamesIsNeverCopiedOrDeleted) {
  Write("docs/a.txt", "keep me");
  fs::create_hard_link(root_ / "docs/a.txt", root_ / "out/link.txt");
  // The hard link makes both names one file. The move answers 0 but leaves both names in place, so
  // a result of 0 does not prove that the source was removed.
  EXPECT_EQ(Run("30 Q:\\DOCS\\A.TXT Q:\\OUT\\LINK.TXT"), 0) << Answer();
  EXPECT_EQ(Read("docs/a.txt"), "keep me");
  EXPECT_EQ(Read("out/link.txt"), "keep me");
  OamContext context;
  EXPECT_EQ(CopyDocumentFile("Q:\\DOCS\\A.TXT", "Q:\\OUT\\LINK.TXT", 20, context), kCopySameFile);
  // The 1 means that both paths lead to the same file; nothing holds it open here.
  EXPECT_EQ(IsFileInUse("Q:\\DOCS\\A.TXT", "Q:\\OUT\\LINK.TXT"), 1);
  Write("out/other.txt", "keep me");  // equal name, size and time are not enough
  EXPECT_EQ(IsFileInUse("Q:\\DOCS\\A.TXT", "Q:\\OUT\\OTHER.TXT"), 0);
}

TEST_F(OamTest, FailedCopyKeepsTheOldDestination) {
  Write("docs/a.txt", std::string(10000, 'n'));
  Write("out/a.txt", "old");
  // The read error strikes once the copy has started. The old destination must survive it, and the
  // count of one entry below shows that no partial file stays beside it.
  dosfs::InjectError(dosfs::kErrIo, 1, dosfs::kInjectRead);
  EXPECT_EQ(Run("20 Q:\\DOCS\\A.TXT Q:\\OUT\\A.TXT"), 1);
  EXPECT_EQ(Answer(), "ERROR525");
  EXPECT_EQ(Read("out/a.txt"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "out"), fs::directory_iterator()), 1);
  // A read-only source is not moved.
  fs::permissions(root_ / "docs/a.txt", fs::perms::owner_write | fs::perms::group_write |
                                            fs::perms::others_write, fs::perm_options::remove);
  EXPECT_EQ(Run("30 Q:\\DOCS\\A.TXT Q:\\OUT\\B.TXT"), 1);
  EXPECT_EQ(Answer(), "ERROR525");
  EXPECT_FALSE(Exists("out/b.txt"));
}

TEST_F(OamTest, UnreadableSourceIsAnOrdinaryFailure) {
  Write("docs/a.txt", "a");
  // A source that cannot be opened answers 720, unlike the 525 of a failed read.
  dosfs::InjectError(dosfs::kErrAccessDenied, 1, dosfs::kInjectOpen);
  EXPECT_EQ(Run("20 Q:\\DOCS\\A.TXT Q:\\OUT\\A.TXT"), 1);
  EXPECT_EQ(Answer(), "ERROR720");
  EXPECT_FALSE(Exists("out/a.txt"));
}

TEST_F(OamTest, ConditionalCopyOnlyWhenDestinationOlder) {
  Write("docs/a.txt", "new");
  Write("out/a.txt", "older");
  // The destination is dated 2001 and the source has just been written, so mode 2 copies.
  const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / "out/a.txt").c_str(), old, 0), 0);
  OamContext context;
  EXPECT_EQ(CopyDocumentFile("Q:\\DOCS\\A.TXT", "Q:\\OUT\\A.TXT", 2, context), 0);
  EXPECT_EQ(Read("out/a.txt"), "new");
  Write("out/a.txt", "newest");  // now younger than the source
  // This date lies in 2033, later than the source as long as the host clock has not reached it.
  // The skipped copy also returns 0, so only the file's content tells the two outcomes apart.
  const struct timespec young[2] = {{2000000000, 0}, {2000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / "out/a.txt").c_str(), young, 0), 0);
  EXPECT_EQ(CopyDocumentFile("Q:\\DOCS\\A.TXT", "Q:\\OUT\\A.TXT", 2, context), 0);
  EXPECT_EQ(Read("out/a.txt"), "newest");
}

TEST_F(OamTest, LocalFileTestAndMove) {
  Write("docs/a.txt", "a");
  // Command 40 only tests, with 0 for found and 1 for not found. The file is still in docs when
  // command 41 moves it below.
  EXPECT_EQ(Run("40 Q:\\DOCS A.TXT Q:\\OUT\\X.TXT"), 0);
  EXPECT_EQ(Run("40 Q:\\DOCS\\A.TXT NONE Q:\\OUT\\X.TXT"), 0);  // word 2 itself exists
  EXPECT_EQ(Run("40 Q:\\DOCS NONE.TXT Q:\\OUT\\X.TXT"), 0);     // the directory exists
  EXPECT_EQ(Run("40 Q:\\NODIR NONE.TXT Q:\\OUT\\X.TXT"), 1);
  ASSERT_EQ(Run("41 Q:\\DOCS A.TXT Q:\\OUT\\X.TXT"), 0) << Answer();
  EXPECT_EQ(Read("out/x.txt"), "a");
  EXPECT_FALSE(Exists("docs/a.txt"));
}

TEST_F(OamTest, ConnectAndReleaseWithoutNetwork) {
  // A local path needs no connection. The answer is its directory with the closing backslash,
  // without the file name.
  EXPECT_EQ(Run("1 Q:\\DOCS\\A.TXT /DOSMAP"), 0);
  EXPECT_EQ(Answer(), "Q:\\DOCS\\");
  EXPECT_EQ(Run("3 Q:\\DOCS\\A.TXT /cormap"), 0);
  // A share needs the redirector, which this system does not have.
  services.strings[725] = "No network";
  // A failed connection gives result 2, where a failed file operation gives 1. Command 7 below
  // starts this answer with UNKNOWN, although for a missing file it uses ERROR.
  EXPECT_EQ(Run("1 \\\\SRV\\VOL\\A.TXT /dosmap"), 2);
  EXPECT_EQ(Answer(), "ERRORNo network");
  EXPECT_EQ(Run("7 \\\\SRV\\VOL\\A.TXT /dosmap"), 2);
  EXPECT_EQ(Answer(), "UNKNOWNNo network");
}

int CvPrimary() { return 1; }
int CvDateTime(int, std::uint8_t* t) {
  const std::uint8_t when[7] = {5, 3, 4, 10, 20, 30, 0};  // 2005-03-04 10:20:30
  std::memcpy(t, when, 7);
  return 0;
}
// Zone difference in minutes that RemoteTod reports, with 0xFFFF for unknown. It is a global
// because RemoteTod is registered as a plain function and cannot reach the test object.
std::uint16_t todZone = 0;
int RemoteTod(const char* server, std::uint8_t* tod) {
  // Any result other than 0 means failure, and GetServerTime then falls back on the workstation's
  // clock, as the \\OTHER case shows.
  if (std::string(server) != "\\\\SRV") return 53;
  std::memset(tod, 0, 21);
  tod[0] = 0x00; tod[1] = 0xCA; tod[2] = 0x9A; tod[3] = 0x3B;  // 1000000000
  tod[12] = static_cast<std::uint8_t>(todZone); tod[13] = static_cast<std::uint8_t>(todZone >> 8);
  return 0;
}

TEST_F(OamTest, ServerTimeFromTheClientLibraries) {
  // The workstation runs 9060 seconds ahead of the server's 1000000000, which makes the two clocks
  // easy to tell apart.
  clock::Freeze(1000000000 + 2 * 3600 + 31 * 60);
  EXPECT_EQ(GetServerTime("Q:\\DOCS\\A.TXT"), clock::WallSeconds());
  EXPECT_EQ(GetServerTime("\\\\SRV\\VOL\\A.TXT"), clock::WallSeconds());  // no library
  winsys::RegisterModule("NETAPI", {{"NetRemoteTOD", 0, winsys::AsFarProc(RemoteTod)}});
  todZone = 60;
  EXPECT_EQ(GetServerTime("\\\\SRV\\VOL\\A.TXT"), 1000000000 + 3600);
  todZone = 0xFFFF;  // unknown: the local difference, 2 h 31 min, rounds to 3 h
  EXPECT_EQ(GetServerTime("\\\\SRV\\VOL\\A.TXT"), 1000000000 + 3 * 3600);
  EXPECT_EQ(GetServerTime("\\\\OTHER\\VOL\\A.TXT"), clock::WallSeconds());
  // NETAPI is still registered here, yet the time expected below is the one from CVCALLS, so that
  // library takes precedence.
  winsys::RegisterModule("CVCALLS", {{"CVGetPrimaryConnectionID", 0, winsys::AsFarProc(CvPrimary)},
                                     {"CVGetFileServerDateAndTime", 0, winsys::AsFarProc(CvDateTime)}});
  std::tm tm{};
  tm.tm_year = 105; tm.tm_mon = 2; tm.tm_mday = 4; tm.tm_hour = 10; tm.tm_min = 20; tm.tm_sec = 30;
  // With -1, mktime works out daylight saving itself, so the expected value fits whatever time
  // zone the host uses.
  tm.tm_isdst = -1;
  EXPECT_EQ(GetServerTime("\\\\SRV\\VOL\\A.TXT"), std::mktime(&tm));
  winsys::UnregisterModule("CVCALLS");
  winsys::UnregisterModule("NETAPI");
  clock::Thaw();
}

TEST_F(OamTest, SecurityCompanionThatCannotStartIsReportedAfterTheOperation) {
  core::recording::Reset();
  Write("docs/a.txt", "a");
  // Only 726 gets a text; 714 has none and therefore appears as #714 followed by its arguments.
  services.strings[726] = "No companion";
  // The result belongs to the file command, which succeeds, so it stays 0 even though the
  // companion does not start.
  EXPECT_EQ(Run("7 Q:\\DOCS\\A.TXT /TUVEX 1 data str user /groups"), 0);
  ASSERT_EQ(services.boxes.size(), 2u);  // the failed start's own box, then the companion's
  EXPECT_EQ(services.boxes[0], "2:#714 C:\\QL\\tuvex.exe: 2");
  EXPECT_EQ(services.boxes[1], "7:No companion");
  // Then the program's wait for a key, two seconds (the DOS form answers at once).
  const auto waits = core::recording::CallsOf("WaitForKeyOrTimeout");
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0].args, std::vector<std::string>{"2"});
  // A /tuvex whose number is 0 is no companion request.
  EXPECT_EQ(Run("7 Q:\\DOCS\\A.TXT /tuvex 0 data str user"), 0);
  EXPECT_EQ(services.boxes.size(), 2u);
}

}  // namespace
}  // namespace ql::storage
