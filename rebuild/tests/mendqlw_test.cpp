// mendqlw end to end: the real program as a child process under a UI script, on a dataset
// made with qldataset, checked by its transcript, its files and its exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/key_builder.h"
#include "core/record_fields.h"
#include "core/record_ops.h"
#include "core/request_state.h"
#include "core/table_files.h"
#include "core/tests/child_process.h"
#include "platform/winsys/ui_script.h"
#include "tools/testsupport/scratch_files.h"

namespace {

namespace fs = std::filesystem;
using ql::core::testing::ChildRun;
using ql::core::testing::FreshFolder;
using ql::core::testing::RunProgram;

// Four bytes of document number, four of date and nine of text.
constexpr std::size_t kRestoreLength = 17;
// Byte positions in control.dat. Both counters are read as signed numbers, since a dataset in
// exclusive use has a negative count of open sessions.
constexpr std::uint32_t kOpenSessionsAt = 506;
constexpr std::uint32_t kPeakSessionsAt = 510;

std::string ReadFile(const fs::path& path) { return ql::testsupport::ReadWholeFile(path); }

void WriteFile(const fs::path& path, const std::string& bytes) {
  ql::testsupport::WriteWholeFile(path, bytes);
}

void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
  // The string grows with zeros when the value does not fit, which lets WriteRestore build a
  // header from an empty string.
  if (bytes.size() < at + 4) bytes.resize(at + 4, '\0');
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::int32_t GetLe32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  // The conversion to a signed number matters for the session count: the bytes FE FF FF FF read as
  // -2.
  return static_cast<std::int32_t>(v);
}

// A RESTORE record: document number, date 0, a text of up to 9 bytes (9 leaves no terminator).
std::string RestoreRecord(std::uint32_t document, const std::string& text) {
  std::string r(kRestoreLength, '\0');
  PutLe32(r, 0, document);
  std::memcpy(r.data() + 8, text.data(), std::min<std::size_t>(text.size(), 9));
  return r;
}

// Four bytes of 0xFF stand where a live record has its document number, and the rest is zero.
std::string FreedSlot() { return std::string(4, '\xFF') + std::string(kRestoreLength - 4, '\0'); }

// The piece must lie within one transcript line; text that runs over two lines is not found.
bool Has(const ChildRun& run, const std::string& piece) {
  for (const std::string& line : run.transcript)
    if (line.find(piece) != std::string::npos) return true;
  return false;
}

std::string Dump(const ChildRun& run) {
  std::string all;
  for (const std::string& line : run.transcript) all += line + "\n";
  return all;
}

// Each test gets a new dataset with a prepared restore.dat and changes it from outside, through
// file bytes or the qldataset program. The mendqlw process under test then has to find everything
// on disk, and the checks read the disk again.
class MendqlwTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The child processes inherit the environment. A fixed screen size makes the window rectangle
    // in the transcript predictable, and a drive setting left by another test must not redirect
    // the dataset path.
    setenv("QL_SCREEN", "800x600", 1);
    unsetenv("QL_DRIVES");
    root_ = FreshFolder("mendqlw");
    data_ = fs::path(root_) / "data";
    ASSERT_EQ(RunProgram("qldataset", {"create", data_.string(), "--id", "DOCS1"}, "").exitCode, 0);
    fs::create_directories(data_ / "status");
    // Slot 1 kept in place (its text fills the field: no terminator), slot 2 freed, slot 3
    // of document 0 (an empty key), slots 4 and 6 moved down, slot 5 a duplicate of slot 1.
    WriteRestore({RestoreRecord(5, "ABCDEFGHI"), FreedSlot(), RestoreRecord(0, "ZERO"),
                  RestoreRecord(7, "B"), RestoreRecord(5, "DUP"), RestoreRecord(9, "C")},
                 2);
    SetCounters(0, 5);
  }

  void WriteRestore(const std::vector<std::string>& slots, std::uint32_t freeHead) {
    std::string bytes;
    // The header has 10 bytes: the first free slot, the number the next new record would get, and
    // the record length in two bytes. Six slots give a next number of 7 and a file of 10 + 6 * 17
    // = 112 bytes.
    PutLe32(bytes, 0, freeHead);
    PutLe32(bytes, 4, static_cast<std::uint32_t>(slots.size() + 1));
    bytes += static_cast<char>(kRestoreLength);
    bytes += '\0';
    for (const std::string& s : slots) bytes += s;
    WriteFile(data_ / "restore.dat", bytes);
  }

  void SetCounters(std::int32_t open, std::int32_t peak) {
    std::string control = ReadFile(data_ / "control.dat");
    PutLe32(control, kOpenSessionsAt, static_cast<std::uint32_t>(open));
    PutLe32(control, kPeakSessionsAt, static_cast<std::uint32_t>(peak));
    WriteFile(data_ / "control.dat", control);
  }
  std::int32_t OpenCount() const { return GetLe32(ReadFile(data_ / "control.dat"), kOpenSessionsAt); }

  std::string DosData() const {
    std::string p = data_.string();
    for (char& c : p)
      if (c == '/') c = '\\';
    return "C:" + p;
  }

  ChildRun Run(const std::string& script, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"datapath=" + DosData() + ":DOCS1"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram("mendqlw", args, script);
  }

  // Paths relative to the dataset are the keys and whole contents the values, so comparing two
  // snapshots shows added and removed files as well as changed bytes.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(data_))
      if (entry.is_regular_file()) files[fs::relative(entry.path(), data_).string()] = ReadFile(entry.path());
    return files;
  }

  void Add(const std::vector<std::string>& fields) {
    std::vector<std::string> args = {"add", data_.string()};
    args.insert(args.end(), fields.begin(), fields.end());
    ASSERT_EQ(RunProgram("qldataset", args, "").exitCode, 0);
  }
  std::string DumpTable(const std::string& table) {
    return RunProgram("qldataset", {"dump", data_.string(), table}, "").output;
  }

  // The record number key 1 finds for each document, 0 when it finds none.
  std::vector<std::uint32_t> FindRestoreKeys(const std::vector<std::uint32_t>& documents,
                                             int table = ql::core::kRestore, int field = 272) {
    using namespace ql::core;
    RequestState& state = CurrentRequestState();
    // The lookup runs in the test process without a connection, so the directory and the cursor's
    // key storage are set up by hand before the table is opened.
    state.dataDirectory = DosData() + "\\";
    state.cursor.EnsureSavedKeyBlock();
    OpenTableFiles(table, -1);
    std::vector<std::uint32_t> found;
    for (std::uint32_t document : documents) {
      std::vector<std::uint8_t> record(RecordLength(table), 0);
      // Only the key field is filled in; the search key is then built from this otherwise empty
      // record.
      PutFieldNumber(record, field, document);
      std::array<std::uint8_t, kKeyBufferSize> key{};
      BuildKey(table, 1, key, record);
      const bool hit = FindKeyExact(state.cursor, table, 1, key.data(), record) == 0;
      found.push_back(hit ? state.cursor.currentRecord[table] : 0);
    }
    CloseAllTableFiles();
    // The state is reset so that a later lookup does not start with the record numbers and
    // directory of this one.
    state = RequestState{};
    return found;
  }

  std::string root_;
  fs::path data_;
};

// Control 225 is the check box of RESTORE, and button 1 accepts a dialog while button 2 cancels
// it. The script ends when the scan starts, so each test adds the answers to the questions it
// expects after that.
const char* kScanRestore =
    "dialog Mend1Dlg\npress 1\ndialog Mend2Dlg\nselect 202 \"Scan tables only\"\ncheck 225\n"
    "press 1\n";

TEST_F(MendqlwTest, HeadlessWindowAndCancelInTheFirstDialog) {
  const auto before = Snapshot();
  const ChildRun run = Run("dialog Mend1Dlg\npress 2\n");
  EXPECT_EQ(run.exitCode, 0) << Dump(run);
  EXPECT_TRUE(Has(run, "class=\"MendQLClass\" rect=80,30,640,480")) << Dump(run);
  EXPECT_TRUE(Has(run, "template=\"Mend1Dlg\" modal"));
  EXPECT_FALSE(Has(run, "Mend2Dlg"));
  EXPECT_TRUE(before == Snapshot()) << "a file changed";
}

TEST_F(MendqlwTest, ChoiceDialogOpensOnScanTablesOnly) {
  // The second round passes options on the command line; they must not change which mode is
  // selected when the dialog opens.
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"/MENDQL=10-20/ALTQL"}}) {
    const ChildRun run = Run("dialog Mend1Dlg\npress 1\ndialog Mend2Dlg\npress 2\n", extra);
    EXPECT_EQ(run.exitCode, 0) << Dump(run);
    EXPECT_TRUE(Has(run, " 0,0 \"Scan tables only\"")) << Dump(run);
    EXPECT_TRUE(Has(run, " " + ql::winsys::QuoteUiText(DosData() + "\\")))
        << "the dataset directory is shown, with its backslash";
  }
}

TEST_F(MendqlwTest, ScanDropsCompactsRekeysAndLogsDuplicates) {
  // Of the six slots, 1 stays, 4 moves to 2 and 6 moves to 3. Slot 2 was already free, slot 3 has
  // an empty key, and slot 5 repeats the key of slot 1, so none of these three is kept.
  const ChildRun run = Run(std::string(kScanRestore) + "dialog Mend5Dlg\npress 1\n");
  ASSERT_EQ(run.exitCode, 0) << Dump(run);
  EXPECT_TRUE(Has(run, "\"The rebuild has finished successfully.\"")) << Dump(run);

  const std::string restore = ReadFile(data_ / "restore.dat");
  ASSERT_EQ(restore.size(), 10 + 3 * kRestoreLength) << "the file is cut after the last record";
  EXPECT_EQ(GetLe32(restore, 0), 0);  // no free slot left
  EXPECT_EQ(GetLe32(restore, 4), 4);
  // The nine letters filled the field. The repair gives up the ninth, I, for the terminating zero,
  // and the record keeps its slot.
  std::string kept = RestoreRecord(5, "ABCDEFGH");  // the text field gets its terminator back
  EXPECT_EQ(restore.substr(10, kRestoreLength), kept) << "repaired in place";
  EXPECT_EQ(restore.substr(10 + kRestoreLength, kRestoreLength), RestoreRecord(7, "B"));
  EXPECT_EQ(restore.substr(10 + 2 * kRestoreLength, kRestoreLength), RestoreRecord(9, "C"));
  // The index must follow the moves: documents 7 and 9 are found at their new record numbers 2 and
  // 3, and document 0 is not found.
  EXPECT_EQ(FindRestoreKeys({5, 7, 9, 0}), (std::vector<std::uint32_t>{1, 2, 3, 0}));

  EXPECT_EQ(ReadFile(data_ / "status" / "qlrecerr.0"),
            "A record with this key already exists(Restore:)");
  EXPECT_EQ(OpenCount(), 0) << "the dataset is given back and the session closed";
}

TEST_F(MendqlwTest, ProfilesAndCommentsAreCheckedAgainstEachOther) {
  // Field 43 of a profile is the record number of its first comment, and field 114 of a comment is
  // its document. Document 38 points at comment 1, which belongs to document 36, so the link is
  // cleared; document 40 points at its own comment 3 and keeps it.
  Add({"PROFILES", "1=36", "9=First"});
  Add({"PROFILES", "1=100000000", "9=Out of range"});
  Add({"COMMENT", "114=36", "117=note of 36"});       // comment 1
  Add({"COMMENT", "114=99", "117=orphan"});           // comment 2: no profile 99
  Add({"COMMENT", "114=40", "117=note of 40"});       // comment 3
  Add({"PROFILES", "1=38", "43=1", "9=Head at 36"});  // another document's comment
  Add({"PROFILES", "1=40", "43=3", "9=Own head"});
  const std::string commentsBefore = ReadFile(data_ / "comment.dat");

  const ChildRun run = Run(
      "dialog Mend1Dlg\npress 1\ndialog Mend2Dlg\ncheck 206\ncheck 212\ncheck 217\npress 1\n"  // 217: CONTROL
      "dialog Mend5Dlg\npress 1\n");
  ASSERT_EQ(run.exitCode, 0) << Dump(run);
  EXPECT_TRUE(Has(run, "\"The rebuild has finished successfully.\""));

  // The profile with number 100000000 is dropped, and the two after it move up by one record.
  // Field 43 is gone from document 38 but still 3 for document 40.
  EXPECT_EQ(DumpTable("PROFILES"),
            "1=36\t9=First\t30=N\t31=N\t35=N\t44=N\n"
            "1=38\t9=Head at 36\t30=N\t31=N\t35=N\t44=N\n"
            "1=40\t9=Own head\t30=N\t31=N\t35=N\t43=3\t44=N\n");
  EXPECT_EQ(FindRestoreKeys({36, 38, 40, 100000000}, ql::core::kProfiles, 1),
            (std::vector<std::uint32_t>{1, 2, 3, 0}));
  EXPECT_EQ(ReadFile(data_ / "profiles.dat").size(), 10u + 3 * 573);

  EXPECT_EQ(DumpTable("COMMENT"), "114=36\t117=note of 36\n114=40\t117=note of 40\n");
  const std::string comments = ReadFile(data_ / "comment.dat");
  // Profiles refer to comments by record number, so closing the gap would make those links point
  // at the wrong comment. The orphan's slot is freed in place instead.
  EXPECT_EQ(comments.size(), commentsBefore.size()) << "comments never move";
  EXPECT_EQ(GetLe32(comments, 0), 2) << "the orphan's slot is on the free list";
}

TEST_F(MendqlwTest, AskOptionTakesTheDatasetOnYes) {
  // Two other sessions are counted already, and the program's own session makes the 3 shown in the
  // question. With /askusers a message box asks it in place of the dialog Mend9Dlg.
  SetCounters(2, 5);
  const ChildRun run = Run(std::string(kScanRestore) + "box yes \"Open sessions: 3\"\ndialog Mend5Dlg\npress 1\n",
                           {"/askusers"});
  ASSERT_EQ(run.exitCode, 0) << Dump(run);
  EXPECT_FALSE(Has(run, "Mend9Dlg"));
  EXPECT_TRUE(Has(run, "\"The rebuild has finished successfully.\""));
  EXPECT_EQ(ReadFile(data_ / "restore.dat").size(), 10 + 3 * kRestoreLength);
}

TEST_F(MendqlwTest, UnknownWorkstationIsReportedAndTheDefaultUsed) {
  // The box has to be answered before the first dialog appears. That the script reaches the dialog
  // and the exit code is 0 shows that the start went on after the report.
  const ChildRun run = Run("box ok \"workstation named on the command line\"\ndialog Mend1Dlg\npress 2\n",
                           {"-workstation=NOPE"});
  EXPECT_EQ(run.exitCode, 0) << Dump(run);
}

TEST_F(MendqlwTest, ModeARebuildsTheFullTextAfterItsScan) {
  Add({"PROFILES", "1=36", "9=Annual budget", "31=A"});
  // The script checks no table, yet restore.dat comes out compacted, so this mode scans without a
  // choice of tables.
  const ChildRun run = Run(
      "dialog Mend1Dlg\npress 1\ndialog Mend2Dlg\nselect 202 \"Rebuild tables and full text\"\npress 1\n"
      "dialog Mend5Dlg\npress 1\n");
  ASSERT_EQ(run.exitCode, 0) << Dump(run);
  EXPECT_TRUE(Has(run, "\"The rebuild has finished successfully.\"")) << Dump(run);
  EXPECT_TRUE(Has(run, "template=\"Mend6Dlg\" modeless")) << "the notice of the profile pass";
  EXPECT_TRUE(Has(run, "\"Indexing profiles\""));
  EXPECT_TRUE(Has(run, "\"         1\"")) << "one profile indexed";
  EXPECT_EQ(ReadFile(data_ / "restore.dat").size(), 10 + 3 * kRestoreLength) << "the scan ran";
  EXPECT_FALSE(fs::exists(data_ / "arcps.kdt")) << "the archive copies are gone";
  EXPECT_EQ(OpenCount(), 0);
}

TEST_F(MendqlwTest, ModeDTakesOverASecondDirectoryAndShowsTheCounts) {
  Add({"PROFILES", "1=1", "9=Kept"});
  Add({"PROFILES", "1=2", "9=Here"});
  const fs::path second = fs::path(root_) / "second";
  // The second dataset carries the same identifier and shares profile 1 with the first, while
  // profile 2 exists only in the first. The run has to take over the full text without losing that
  // profile.
  ASSERT_EQ(RunProgram("qldataset", {"create", second.string(), "--id", "DOCS1"}, "").exitCode, 0);
  ASSERT_EQ(RunProgram("qldataset", {"add", second.string(), "PROFILES", "1=1", "9=Kept"}, "").exitCode, 0);
  std::string control = ReadFile(second / "control.dat");
  PutLe32(control, 500, 3);  // the copy's next document number
  WriteFile(second / "control.dat", control);
  std::string dos = second.string();
  for (char& c : dos)
    if (c == '/') c = '\\';
  // Selecting the mode opens the path dialog at once, before the choice dialog is accepted. The
  // first "press 1" therefore closes the path dialog and the second one the choice dialog.
  const ChildRun run = Run(
      "dialog Mend1Dlg\npress 1\ndialog Mend2Dlg\n"
      "select 202 \"Take over full text from a second directory\"\n"
      "dialog MndPathDlg\ntext 1002 \"C:" + dos + "\"\npress 1\npress 1\n"
      "dialog Mend5Dlg\npress 1\n");
  ASSERT_EQ(run.exitCode, 0) << Dump(run);
  EXPECT_TRUE(Has(run, "\"The rebuild has finished successfully.\"")) << Dump(run);
  EXPECT_TRUE(Has(run, "template=\"Mend4Dlg\" modeless"));
  EXPECT_TRUE(Has(run, "\"The full-text files have been taken over.\""));
  EXPECT_TRUE(Has(run, "\"     2\"")) << "two profiles compared in all";
  EXPECT_TRUE(fs::exists(data_ / "profiles.bak"));
  EXPECT_EQ(DumpTable("PROFILES").find("9=Here") != std::string::npos, true);
  EXPECT_EQ(OpenCount(), 0);
}

TEST_F(MendqlwTest, AStepThatStopsLeavesTheDatasetOpenableAndNotHeld) {
  // Mode S meets an archive copy of an earlier run and is told to keep it.
  WriteFile(data_ / "arcpwl.kdt", "an earlier archive");
  const ChildRun run = Run(
      "dialog Mend1Dlg\npress 1\ndialog Mend2Dlg\nselect 202 \"Rebuild full text only\"\npress 1\n"
      "box no \"archive copy\"\ndialog Mend5Dlg\npress 1\n");
  // Refusing to replace the archive ends the run with 1 after the result dialog, unlike Cancel in
  // the first dialog, which ends with 0.
  ASSERT_EQ(run.exitCode, 1) << Dump(run);
  EXPECT_TRUE(Has(run, "\"The rebuild did not finish.")) << Dump(run);
  EXPECT_EQ(ReadFile(data_ / "arcpwl.kdt"), "an earlier archive");
  EXPECT_EQ(OpenCount(), 0);
  EXPECT_EQ(RunProgram("qldataset", {"dump", data_.string(), "PROFILES"}, "").exitCode, 0);
}

TEST_F(MendqlwTest, OtherSessionsDeclinedLeaveEverythingAsItWas) {
  SetCounters(2, 5);
  // Taken after the counters are set and before the run. It includes control.dat, so the program
  // must also have taken its own session out of the count again.
  const auto before = Snapshot();
  const ChildRun run =
      Run(std::string(kScanRestore) + "dialog Mend9Dlg\npress 2\ndialog Mend5Dlg\npress 1\n");
  EXPECT_EQ(run.exitCode, 1) << "the rebuild did not finish" << Dump(run);
  EXPECT_TRUE(Has(run, "Open sessions: 3")) << Dump(run);
  EXPECT_TRUE(Has(run, "\"The rebuild did not finish."));
  EXPECT_TRUE(before == Snapshot()) << "a file or counter changed";
}

TEST_F(MendqlwTest, TakenOverDatasetGetsItsSessionCountBack) {
  SetCounters(2, 5);
  const ChildRun run =
      Run(std::string(kScanRestore) + "dialog Mend9Dlg\npress 1\ndialog Mend5Dlg\npress 1\n");
  ASSERT_EQ(run.exitCode, 0) << Dump(run);
  EXPECT_TRUE(Has(run, "\"The rebuild has finished successfully.\""));
  // The count was 2, rose to 3 with the program's own session and was replaced by a hold during
  // the scan. Afterwards it must be 2 again, not 0, or the other sessions would be lost from it.
  EXPECT_EQ(OpenCount(), 2) << "the two other sessions are still counted";
}

TEST_F(MendqlwTest, StaleHoldIsReportedAndClearedOnlyWhenConfirmed) {
  // A negative count with nobody at work is what a run that ended while holding the dataset leaves
  // behind. Both runs meet the same value, because the first one declines and must not change it.
  SetCounters(-2, 5);
  ChildRun run = Run(std::string(kScanRestore) + "dialog Mend9Dlg\npress 2\ndialog Mend5Dlg\npress 1\n");
  EXPECT_EQ(run.exitCode, 1) << Dump(run);
  EXPECT_TRUE(Has(run, "The dataset is in exclusive use")) << Dump(run);
  EXPECT_EQ(OpenCount(), -2) << "declined: the hold stays as it was";

  run = Run(std::string(kScanRestore) + "dialog Mend9Dlg\npress 1\ndialog Mend5Dlg\npress 1\n");
  ASSERT_EQ(run.exitCode, 0) << Dump(run);
  EXPECT_TRUE(Has(run, "\"The rebuild has finished successfully.\""));
  EXPECT_EQ(OpenCount(), 0) << "the stale hold is cleared";
}

TEST_F(MendqlwTest, FatalErrorDuringTheScanGivesTheDatasetBack) {
  // Another process holds the header of restore.dat: the scan's header lock fails, Cancel
  // in the retry box is fatal.
  const int fd = ::open((data_ / "restore.dat").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // The structure starts as zeros because this kind of lock requires its process id field to be 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 10;
  // The lock covers the 10 header bytes and belongs to the open file, so it lasts until the
  // descriptor is closed. That happens before the dump below, which needs the same table.
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  const ChildRun run = Run(std::string(kScanRestore) + "box cancel\nbox ok \"Aborted Locking Error\"\n");
  ::close(fd);
  EXPECT_EQ(run.exitCode, 144) << Dump(run);
  EXPECT_EQ(OpenCount(), 0) << "no longer held, and the session closed";
  EXPECT_EQ(RunProgram("qldataset", {"dump", data_.string(), "RESTORE"}, "").exitCode, 0)
      << "a second program can open the dataset";
}

// Control 205 is the check box for all tables, so the scan goes through them one after another.
const char* kScanAllTables =
    "dialog Mend1Dlg\npress 1\ndialog Mend2Dlg\nselect 202 \"Scan tables only\"\ncheck 205\n"
    "press 1\n";

// Bytes that stay the same from run to run.
std::string NoiseBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    // Unsigned arithmetic wraps without error, so a seed gives the same bytes on each run. The
    // byte is taken from bit 16 upwards because the lowest bits of such a generator repeat after
    // very few steps.
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return bytes;
}

// The indexes the start reads (the security-word checks look up USERS and SECUSER) are
// repaired before they are read, so that the run can go on to repair the rest.
TEST_F(MendqlwTest, DamagedIndexesOfTheStartTablesAreBuiltAgainFirst) {
  Add({"USERS", "55=ANNA"});
  Add({"USERS", "55=BEN"});
  Add({"SECUSER", "125=STAFF", "126=ANNA"});
  // A sound copy is kept for the case that leaves the first 2048 bytes intact and damages only
  // what follows.
  const std::string users = ReadFile(data_ / "users.x01");
  struct Case {
    std::string file;
    std::string bytes;
  } cases[] = {
      {"users.x01", std::string(2048, '\0')},
      {"users.x01", NoiseBytes(4096, 7)},
      {"users.x01", ""},
      {"users.x01", users.substr(0, 2048) + NoiseBytes(users.size() - 2048, 11)},  // the nodes
      {"secuser.x01", std::string(2048, '\0')},
  };
  for (const Case& c : cases) {
    // The cases work on one dataset in turn, so each run must leave a sound index for the next.
    // Cancelling the first dialog is enough, because these indexes are repaired before it is
    // shown.
    WriteFile(data_ / c.file, c.bytes);
    const ChildRun run = Run("dialog Mend1Dlg\npress 2\n");
    EXPECT_EQ(run.exitCode, 0) << c.file << Dump(run);
    // The rebuilt indexes hold every record's key: a second ANNA is refused, CARL is not.
    EXPECT_NE(RunProgram("qldataset", {"add", data_.string(), "USERS", "55=ANNA"}, "").exitCode, 0) << c.file;
    EXPECT_NE(RunProgram("qldataset", {"add", data_.string(), "SECUSER", "125=STAFF", "126=ANNA"}, "").exitCode, 0);
  }
  // CARL is added once, after the loop; inside it the second round would meet him as a duplicate.
  EXPECT_EQ(RunProgram("qldataset", {"add", data_.string(), "USERS", "55=CARL"}, "").exitCode, 0);
  // A sound index is not touched, nor one of a dataset the connection string does not name.
  const std::string before = ReadFile(data_ / "users.x01");
  EXPECT_EQ(Run("dialog Mend1Dlg\npress 2\n").exitCode, 0);
  EXPECT_EQ(ReadFile(data_ / "users.x01"), before);
  // The string names the identifier OTHER, which this dataset does not have. The program must
  // refuse it before any repair, so the zeroed index has to stay as written.
  WriteFile(data_ / "users.x01", std::string(2048, '\0'));
  EXPECT_EQ(RunProgram("mendqlw", {"datapath=" + DosData() + ":OTHER"}, "box ok\n").exitCode, 1);
  EXPECT_EQ(ReadFile(data_ / "users.x01"), std::string(2048, '\0'));
}

// A table file the engine could not open is re-created or repaired, named in a box and in
// the log, and the scan goes on with the tables after it.
TEST_F(MendqlwTest, DamagedTableFilesAreNamedAndTheScanGoesOn) {
  Add({"DOCTYPES", "98=MEMO"});
  Add({"DOCTYPES", "98=LETTER"});
  const std::string doctypes = ReadFile(data_ / "doctypes.dat");
  struct Case {
    std::string bytes;
    std::string box;
    std::string dump;  // DOCTYPES afterwards
  } cases[] = {
      {"", "made again, empty (Document types)", ""},
      {doctypes.substr(0, 5), "made again, empty (Document types)", ""},
      {std::string(10, '\0') + doctypes.substr(10), "header of the table file was damaged; it has been rebuilt from the file (Document types)",
       "98=MEMO\t102=N\t103=N\t104=N\n98=LETTER\t102=N\t103=N\t104=N\n"},
  };
  for (const Case& c : cases) {
    WriteFile(data_ / "doctypes.dat", c.bytes);
    // The scan changes this file too, so it is written again for each case. Its one free slot is
    // closed when the scan reaches it, leaving 10 + 2 * 17 = 44 bytes.
    WriteRestore({RestoreRecord(5, "A"), FreedSlot(), RestoreRecord(7, "B")}, 2);
    // The logs of the previous case are removed, so the text found below was written by this run.
    fs::remove_all(data_ / "status");
    fs::create_directories(data_ / "status");
    const ChildRun run = Run(std::string(kScanAllTables) + "box ok \"" + c.box + "\"\ndialog Mend5Dlg\npress 1\n");
    ASSERT_EQ(run.exitCode, 0) << Dump(run);
    EXPECT_TRUE(Has(run, "\"The rebuild has finished successfully.\""));
    EXPECT_EQ(ReadFile(data_ / "restore.dat").size(), 10 + 2 * kRestoreLength) << "a later table was scanned";
    std::string log;
    for (const auto& entry : fs::directory_iterator(data_ / "status")) log += ReadFile(entry.path());
    EXPECT_NE(log.find(c.box), std::string::npos) << log;
    EXPECT_EQ(DumpTable("DOCTYPES"), c.dump);
  }
}

// Records lost to a file cut short are counted in the log as dropped ones are, and the cut
// record goes.
TEST_F(MendqlwTest, RecordsLostToACutFileAreCounted) {
  for (int n = 1; n <= 5; ++n) Add({"PROFILES", "1=" + std::to_string(n), "9=Profile"});
  const std::string profiles = ReadFile(data_ / "profiles.dat");
  // The file ends 100 bytes into the third record. Records 1 and 2 are whole, record 3 is cut and
  // records 4 and 5 are missing, so 3 are reported lost and the file shrinks to 10 + 2 * 573 =
  // 1156 bytes.
  WriteFile(data_ / "profiles.dat", profiles.substr(0, 10 + 2 * 573 + 100));
  const ChildRun run = Run(
      "dialog Mend1Dlg\npress 1\ndialog Mend2Dlg\nselect 202 \"Scan tables only\"\ncheck 206\npress 1\n"
      "dialog Mend5Dlg\npress 1\n");
  ASSERT_EQ(run.exitCode, 0) << Dump(run);
  EXPECT_EQ(ReadFile(data_ / "status" / "qlrecerr.0"),
            "Records were lost: the table file ends before them (Profiles: 3)\r\n");
  EXPECT_EQ(ReadFile(data_ / "profiles.dat").size(), 10u + 2 * 573) << "cut after the last whole record";
  EXPECT_EQ(DumpTable("PROFILES"), "1=1\t9=Profile\t30=N\t31=N\t35=N\t44=N\n1=2\t9=Profile\t30=N\t31=N\t35=N\t44=N\n");
}

// A run that could not do what it was asked ends with 1 once its box is answered; asking
// for the usage ends with 0 and opens nothing.
TEST_F(MendqlwTest, FailedStartsEndWithOne) {
  struct Case {
    std::string datapath;
    std::string box;
  } cases[] = {
      {"datapath=" + DosData() + "\\nowhere:DOCS1", "holds no profiles.dat: " + DosData() + "\\nowhere"},
      {"datapath=" + DosData() + ":OTHER", "not the one named, or of the wrong format"},
      {"datapath=" + data_.string() + ":DOCS1", "begins with a slash"},
  };
  for (const Case& c : cases) {
    const ChildRun run = RunProgram("mendqlw", {c.datapath}, "box ok \"" + c.box + "\"\n");
    EXPECT_EQ(run.exitCode, 1) << c.datapath << Dump(run);
    EXPECT_FALSE(Has(run, "Mend1Dlg")) << c.datapath;
  }
  // This damages the dataset for good, so it comes after the cases that need it intact.
  WriteFile(data_ / "control.dat", NoiseBytes(514, 3));
  EXPECT_EQ(Run("box ok\n").exitCode, 1);

  const ChildRun usage = RunProgram("mendqlw", {"--help"}, "");
  EXPECT_EQ(usage.exitCode, 0);
  // Searching backwards from position 0 can match only at the start, so the usage text must come
  // first in the output.
  EXPECT_EQ(usage.output.rfind("usage: mendqlw datapath=DIR:ID", 0), 0u) << usage.output;
  EXPECT_TRUE(usage.transcript.empty());
}

// A question the script does not answer ends the run with 3, and on the way out the
// dataset held for the scan and the session count are given back.
TEST_F(MendqlwTest, AnUnansweredQuestionGivesTheDatasetBack) {
  // Two records with one key before any gap: the second is a duplicate found in place,
  // which shows a box.
  WriteRestore({RestoreRecord(5, "A"), RestoreRecord(5, "B")}, 0);
  // The script ends with the choice dialog, so the box about the duplicate finds no answer. The
  // default restore.dat would not show it, since its duplicate comes after gaps and is only
  // logged.
  const ChildRun run = Run(kScanRestore);
  EXPECT_EQ(run.exitCode, 3) << Dump(run);
  EXPECT_TRUE(Has(run, "A record with this key already exists")) << Dump(run);
  EXPECT_EQ(OpenCount(), 0) << "no longer held, and the session closed";
  EXPECT_EQ(RunProgram("qldataset", {"dump", data_.string(), "RESTORE"}, "").exitCode, 0);
}

}  // namespace
