#include "storage/document_events.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/byte_order.h"
#include "core/recording_hooks.h"
#include "core/table_ops_seams.h"
#include "platform/dosfs/dosfs.h"
#include "storage/context_items.h"
#include "storage/export_files.h"
#include "storage/tests/fake_services.h"

namespace ql::storage {
namespace {

namespace fs = std::filesystem;
using testing::FakeServices;
using testing::NewRecord;
using testing::PutText;
using testing::Record;

class EventServices : public FakeServices {
 public:
  int AddRecord(int table, std::span<std::uint8_t> record) override {
    added.emplace_back(record.begin(), record.end());
    addedTables.push_back(table);
    return failAdds-- > 0 ? -105 : 0;
  }
  int NextFileSequence() override { return sequence++; }
  std::string MakeTempFileName() override { return storage::MakeTempFileName(); }
  std::vector<Record> added;
  std::vector<int> addedTables;
  int failAdds = 0;
  int sequence = 1;
};

constexpr std::uint32_t kDocument = 5;

// Drive Q: is a fresh directory; drive B: holds the test child program. Slot 0 (event 1) is
// the application HELPER, slot 6 (event 7) and slot 7 (event 8) the module QLOAM.
class DocumentEventTest : public ::testing::Test {
 protected:
  DocumentEventTest() : root_(fs::temp_directory_path() / ("ql_events_" + std::to_string(::getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "docs");
    fs::create_directories(root_ / "tmp");
    fs::permissions(root_ / "tmp", fs::perms::owner_all, fs::perm_options::replace);
    const fs::path child = QL_TASK_CHILD;
    ::setenv("QL_DRIVES", ("C=/;Q=" + root_.string() + ";B=" + child.parent_path().string()).c_str(), 1);
    dosfs::ReloadEnvironment();
    core::recording::Reset();
    Record workstation(ctx::kWorkstationSize, 0);
    PutText(workstation, 128, "Q:\\TMP\\");
    services.context[ctx::kWorkstation] = workstation;
    services.context[ctx::kUserId] = Record{'J', 'O', 'E', 0, 0, 0, 0, 0, 0};
    services.control = NewRecord(core::kControl);
    PutText(services.control, 224, "HELPER");
    PutText(services.control, 224 + 9 * 6, "OAM");
    PutText(services.control, 224 + 9 * 7, "OAM");
    services.control[0] = 0x41;  // slots 0 and 6 are logged
    SetApplication("HELPER", std::string("B:\\") + child.filename().string() + ".exe reply %R Q:\\DOCS\\");
    SetApplication("OAM", "QLOAM.INT 7 Q:\\DOCS\\A.TXT");
    Record profile = NewRecord(core::kProfiles);
    core::PutLe32(profile.data(), kDocument);
    core::PutLe16(profile.data() + 543, 1);
    services.tables[core::kProfiles].push_back(profile);
    services.strings[727] = "Unknown code";
    services.strings[718] = "Bad command";
  }
  ~DocumentEventTest() override {
    ::unsetenv("QL_DRIVES");
    dosfs::ReloadEnvironment();
    fs::remove_all(root_);
  }
  void SetApplication(const std::string& code, const std::string& command) {
    auto& table = services.tables[core::kApplicat];
    std::erase_if(table, [&](const Record& r) { return std::string(reinterpret_cast<const char*>(r.data())) == code; });
    Record app = NewRecord(core::kApplicat);
    PutText(app, 0, code);
    PutText(app, 40, command);
    table.push_back(app);
  }
  int FilesIn(const fs::path& dir) {
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir)) n += e.is_regular_file();
    return n;
  }

  EventServices services;
  fs::path root_;
};

TEST_F(DocumentEventTest, HelperProgramRepliesThroughTheReplyFile) {
  std::string directory = "unchanged";
  DocumentEventArea area;
  area.text = &directory;
  ASSERT_EQ(RunDocumentEvent(1, kDocument, 0, area, "Writer"), 0) << services.LastErrorText();
  EXPECT_EQ(directory, "Q:\\DOCS\\");
  EXPECT_EQ(FilesIn(root_ / "tmp"), 0);  // the reply file was deleted
  ASSERT_EQ(services.added.size(), 1u);
  EXPECT_EQ(services.addedTables[0], core::kActivity);
  const Record& row = services.added[0];
  EXPECT_EQ(core::GetLe32(row.data()), kDocument);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(row.data() + 8)), "JOE");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(row.data() + 17)), "Writer");
  EXPECT_EQ(core::GetLe16(row.data() + 46), 1);
}

TEST_F(DocumentEventTest, ErrorReplyAnswersMinusOneWithItsMessage) {
  const fs::path child = QL_TASK_CHILD;
  SetApplication("HELPER", "B:\\" + child.filename().string() + " reply %R ERROR727");
  services.failAdds = 1;  // the first ACTIVITY add fails and is tried a second later
  std::string directory = "unchanged";
  DocumentEventArea area;
  area.text = &directory;
  EXPECT_EQ(RunDocumentEvent(1, kDocument, 0, area, "Writer"), -1);
  EXPECT_EQ(services.LastErrorText(), "Unknown code");
  EXPECT_EQ(directory, "unchanged");
  EXPECT_EQ(FilesIn(root_ / "tmp"), 0);
  ASSERT_EQ(services.added.size(), 2u);
  EXPECT_EQ(core::GetLe32(services.added[1].data() + 4), core::GetLe32(services.added[0].data() + 4) + 1);

  SetApplication("HELPER", "B:\\" + child.filename().string() + " reply %R UNKNOWN0");
  EXPECT_EQ(RunDocumentEvent(1, kDocument, 0, area, "Writer"), -2);
  EXPECT_EQ(services.LastErrorText(), "0");
}

TEST_F(DocumentEventTest, ModuleAnswersInMemoryAndFillsTheCoreSeam) {
  std::ofstream(root_ / "docs/a.txt") << "abc";
  FileInfoRecord info{};
  DocumentEventArea area;
  area.info = &info;
  ASSERT_EQ(RunDocumentEvent(7, kDocument, 0, area), 0) << services.LastErrorText();
  EXPECT_EQ(core::GetLe32(info.data() + 14), 3u);
  EXPECT_EQ(core::GetLe16(info.data() + 6), 1);
  EXPECT_EQ(services.added.size(), 1u);  // slot 6 is logged

  RegisterDocumentEvents();
  EXPECT_EQ(core::RunDocumentEvent(7, kDocument, 0), 0);
  fs::remove(root_ / "docs/a.txt");
  EXPECT_EQ(core::RunDocumentEvent(7, kDocument, 0), -1);
  core::CurrentTableOpsServices().runDocumentEvent = nullptr;

  // The module's framing error is its own answer, not a failed start.
  SetApplication("OAM", "QLOAM.INT !!x 7 Q:\\DOCS\\A.TXT");
  EXPECT_EQ(RunDocumentEvent(8, 0, 0, {}), -1);
  EXPECT_EQ(services.LastErrorText(), "Bad command");
}

// Without an application for its slot, event 6 (delete the file) shows its box and answers
// -1, and events 7 and 8 answer -2 without one: a profile delete then keeps the profile, as
// only an "ERROR" answer of event 7 says that the file is gone. Each text names the slot's
// field, also where the string files lack the texts.
TEST_F(DocumentEventTest, EventsWithoutIntegration) {
  services.control = NewRecord(core::kControl);
  std::string directory = "Q:\\KEEP\\";
  DocumentEventArea area;
  area.text = &directory;
  EXPECT_EQ(RunDocumentEvent(1, kDocument, 0, area), 0);
  EXPECT_EQ(directory, "Q:\\KEEP\\");
  services.strings[683] = "No integration is configured for this event";
  services.strings[193] = "Delete application";
  services.strings[194] = "File information application";
  EXPECT_EQ(RunDocumentEvent(6, kDocument, 0, {}), -1);
  ASSERT_EQ(services.boxes.size(), 1u);
  EXPECT_EQ(services.boxes[0], "2:No integration is configured for this event: Delete application");
  EXPECT_EQ(RunDocumentEvent(7, kDocument, 0, {}), -2);
  EXPECT_EQ(services.LastErrorText(), "No integration is configured for this event: File information application");
  EXPECT_EQ(RunDocumentEvent(8, kDocument, 0, {}), -2);
  EXPECT_EQ(services.boxes.size(), 1u);

  services.strings[683] = "";
  services.strings[193] = "";
  EXPECT_EQ(RunDocumentEvent(6, kDocument, 0, {}), -1);
  EXPECT_EQ(services.boxes.back(), "2:Message 683: CONTROL field 193");
}

// A profile with neither location nor file name gives the module a command without a path:
// the delete answers ERROR718 (-1) and the file information, kept silent, UNKNOWN718 (-2).
TEST_F(DocumentEventTest, ModuleCommandsWithoutAPathFailAsTheirCodesDo) {
  PutText(services.control, 224 + 9 * 5, "OAM");
  SetApplication("OAM", "QLOAM.INT %J %P%F");
  EXPECT_EQ(RunDocumentEvent(6, kDocument, 0, {}), -1);
  EXPECT_EQ(services.LastErrorText(), "Bad command");
  EXPECT_EQ(RunDocumentEvent(7, kDocument, 0, {}), -2);
  EXPECT_EQ(services.LastErrorText(), "Bad command");
  EXPECT_TRUE(services.boxes.empty());
}

TEST_F(DocumentEventTest, TemporaryNamesAreNewPrivateFiles) {
  const std::string first = MakeTempFileName();
  const std::string second = MakeTempFileName();
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(first.rfind("Q:\\TMP\\", 0), 0u) << first;
  EXPECT_EQ(first.substr(first.size() - 2), ".1");
  EXPECT_EQ(FilesIn(root_ / "tmp"), 2);
  // A name taken already (here by a link planted under the next name) is passed over.
  const std::string stem = first.substr(7, first.find('.') - 7);
  fs::create_symlink(root_ / "docs/victim", root_ / "tmp" / (stem + ".3"));
  const std::string third = MakeTempFileName();
  EXPECT_NE(third.substr(third.size() - 2), ".3");
  EXPECT_FALSE(fs::exists(root_ / "docs/victim"));
  // A workstation's directory as its true name gives it, without its last backslash.
  PutText(services.context[ctx::kWorkstation], 128, "Q:\\TMP");
  const std::string unended = MakeTempFileName();
  EXPECT_EQ(unended.rfind("Q:\\TMP\\", 0), 0u) << unended;
  EXPECT_TRUE(fs::exists(root_ / "tmp" / unended.substr(7))) << unended;
  PutText(services.context[ctx::kWorkstation], 128, "Q:\\TMP\\");
  // A directory others may write gets a private sub-directory.
  fs::permissions(root_ / "tmp", fs::perms::all, fs::perm_options::replace);
  const std::string shared = MakeTempFileName();
  EXPECT_NE(shared.find("\\ql" + std::to_string(::geteuid()) + "\\"), std::string::npos) << shared;
  EXPECT_EQ(Base36(36 * 36 + 35), "10z");
}

// The export application: export letter Y and a literal template; event 32 (slot 4) moves the
// temporary file beside the document through QLOAM.
TEST_F(DocumentEventTest, ExportFileIsWrittenStampedAndMovedBesideTheDocument) {
  // The export letter is the yes letter (string 3630), not the application kind of string
  // 3692, whose installed text is "???".
  services.strings[3692] = "???";
  Record profile = services.tables[core::kProfiles][0];
  PutText(profile, 99, "Q:\\DOCS\\");
  PutText(profile, 168, "A.TXT");
  services.tables[core::kProfiles][0] = profile;
  PutText(services.control, 224 + 9 * 4, "MOVER");
  SetApplication("MOVER", "QLOAM.INT 32 %P%F %PD%FD");
  Record app = NewRecord(core::kApplicat);
  PutText(app, 0, "EXP");
  EXPECT_EQ(WriteProfileExportFile(profile, 1, app), 0);  // no export letter: nothing runs
  EXPECT_TRUE(services.added.empty());
  app[175] = 'Y';
  PutText(app, 177, "exported text");

  ASSERT_EQ(WriteProfileExportFile(profile, 1, app), -1) << services.LastErrorText();
  std::ifstream in(root_ / "docs/a.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "exported text");
  const int handle = dosfs::Open("Q:\\DOCS\\A.TXT", dosfs::kRead);
  ASSERT_GE(handle, 0);
  const auto stamp = dosfs::GetFileTime(handle);
  dosfs::Close(handle);
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->date, kExportStampDate);
  EXPECT_EQ(stamp->time, kExportStampTime);
  EXPECT_EQ(FilesIn(root_ / "tmp"), 0);
  // The file exists now: event 7 answers 0 and no export file is made.
  EXPECT_EQ(WriteProfileExportFile(profile, 1, app), 0);

  // A move that fails leaves no temporary file and is reported, not answered "written".
  fs::remove(root_ / "docs/a.txt");
  SetApplication("MOVER", "QLOAM.INT 32 %P%F Q:\\NODIR\\SUB\\A.TXT");
  EXPECT_EQ(WriteProfileExportFile(profile, 1, app), -2);
  EXPECT_EQ(FilesIn(root_ / "tmp"), 0);
  EXPECT_FALSE(services.boxes.empty());
}

}  // namespace
}  // namespace ql::storage
