// The guarded entries: the recovery point, the refused tables, the scrambled credential, the
// default workstation, sign-on and the string and error helpers.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "core/data_dictionary.h"
#include "core/recording_hooks.h"
#include "core/record_fields.h"
#include "core/session_context.h"
#include "dos/api.h"
#include "dos/session_table.h"
#include "dos/tests/dos_fixture.h"
#include "dos/workstation.h"
#include "platform/dosfs/dosfs.h"
#include "storage/credential_scrambler.h"

namespace ql::dos::testing {
namespace {

// Field numbers of the data dictionary, the same ones qldataset takes in arguments such as
// "55=ANN".
constexpr int kUserId = 55;
constexpr int kCredential = 57;
constexpr int kWorkstationId = 128;
constexpr int kLastAttribute = 140;
constexpr int kWorkPath = 143;

// A file that cannot be opened reads as an empty string, so a check that some text is absent needs
// a second check that other text is present.
std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteHostByte(const std::string& path, long offset, char byte) {
  // Opened for both reading and writing, which keeps the rest of the file; output alone would
  // truncate it.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(offset);
  file.put(byte);
}

// The dataset is made here but not opened, so that a test can first add records with qldataset or
// change the video mode.
class EntriesTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    path_ = MakeDataset("A", "DOCA");
  }
  std::string path_;
};

TEST_F(EntriesTest, AFatalErrorInsideAnEntryAnswersItsCodeAndTheSessionGoesOn) {
  AddWithTool("A", "USERS", {"55=ANN"});
  AddWithTool("A", "DOCTYPES", {"98=MEMO"});
  ASSERT_EQ(Open(path_), 0);
  // The index of DOCTYPES marked as left in the middle of a change: damaged.
  WriteHostByte(HostPath("a/doctypes.x01"), 16, 1);

  Record type = MakeRecord(core::kDocTypes, {{98, "MEMO"}});
  EXPECT_EQ(ApiFindRecord(core::kDocTypes, 1, type), kApiFailedWithText);
  EXPECT_EQ(ErrorText(), "The index is damaged: DOCTYPES");
  // The entry reports the fatal error by its result and text alone, without putting a box on the
  // screen.
  EXPECT_TRUE(core::recording::CallsOf("ShowErrorBox").empty());

  // The fatal error closed the connection; the next entry opens it again and works.
  Record user = MakeRecord(core::kUsers, {{kUserId, "ANN"}});
  EXPECT_EQ(ApiFindRecord(core::kUsers, 1, user), 0) << ErrorText();
  EXPECT_EQ(core::GetFieldText(user, kUserId), "ANN");
  // The damage lies in the file and not in the session: the lookup fails again after the
  // reconnection, and works as soon as the byte is cleared, with no new Open by the test.
  EXPECT_EQ(ApiFindRecord(core::kDocTypes, 1, type), kApiFailedWithText);
  WriteHostByte(HostPath("a/doctypes.x01"), 16, 0);
  EXPECT_EQ(ApiFindRecord(core::kDocTypes, 1, type), 0) << ErrorText();
}

TEST_F(EntriesTest, TheTablesOfTheLibraryItselfAreRefused) {
  ASSERT_EQ(Open(path_), 0);
  for (int table : {core::kComment, core::kControl, core::kWords, core::kRequests}) {
    // The buffer has the table's full length, so a refusal cannot come from a short record.
    Record record = MakeRecord(table);
    EXPECT_EQ(ApiFindRecord(table, 1, record), kApiTableRefused) << table;
    EXPECT_EQ(ApiSeekRecord(table, 1, record), kApiTableRefused) << table;
    EXPECT_EQ(ApiRereadRecord(table, record), kApiTableRefused) << table;
    EXPECT_EQ(ApiNextRecord(table, 1, record), kApiTableRefused) << table;
    EXPECT_EQ(ApiAddRecord(table, record), kApiTableRefused) << table;
    // Read once after the five calls, so this is the text left by the last of them, the add.
    EXPECT_EQ(ErrorText(), "This table cannot be reached through the library");
    // A checked update is the utilities' way to change them.
    Record after = record;
    // Only the refusal is ruled out; the update may still fail for another reason, as the record
    // is blank.
    EXPECT_NE(ApiUpdateRecord(table, record, after), kApiTableRefused) << table;
  }
  // The counterpart to the refused tables: this one is let through to the search, which finds no
  // record and answers -101.
  Record report = MakeRecord(core::kReports);
  EXPECT_EQ(ApiFindRecord(core::kReports, 1, report), kApiFailed);
  EXPECT_EQ(ApiGetErrorCode(), -101);
  // Neither a table that does not exist nor a short buffer is read.
  Record shortUser(10, 0);
  EXPECT_EQ(ApiFindRecord(core::kUsers, 1, shortUser), kApiBadParameter);
  EXPECT_EQ(ApiFindRecord(24, 1, report), kApiBadParameter);
}

TEST_F(EntriesTest, TheUsersCredentialIsStoredScrambledAndReadInClear) {
  ASSERT_EQ(Open(path_), 0);
  Record user = MakeRecord(core::kUsers, {{kUserId, "ANN"}, {kCredential, "SECRET"}});
  ASSERT_EQ(ApiAddRecord(core::kUsers, user), 0);
  // Scrambling for the file must not show in the caller's own record, which still holds the clear
  // text after the add. The same is checked after the update below.
  EXPECT_EQ(core::GetFieldText(user, kCredential), "SECRET");

  const std::string stored = ReadHost(HostPath("a/users.dat"));
  EXPECT_EQ(stored.find("SECRET"), std::string::npos);
  // Looks for the scrambled form as well, since the absence of the clear text alone would also be
  // true of an unwritten record.
  EXPECT_NE(stored.find(storage::ScrambleCredential("SECRET")), std::string::npos);

  Record found = MakeRecord(core::kUsers, {{kUserId, "ANN"}});
  ASSERT_EQ(ApiFindRecord(core::kUsers, 1, found), 0);
  EXPECT_EQ(core::GetFieldText(found, kCredential), "SECRET");

  Record changed = found;
  core::PutFieldText(changed, kCredential, "NEWONE");
  ASSERT_EQ(ApiUpdateRecord(core::kUsers, found, changed), 0);
  EXPECT_EQ(core::GetFieldText(changed, kCredential), "NEWONE");
  EXPECT_NE(ReadHost(HostPath("a/users.dat")).find(storage::ScrambleCredential("NEWONE")),
            std::string::npos);
  Record again = MakeRecord(core::kUsers, {{kUserId, "ANN"}});
  ASSERT_EQ(ApiFindRecord(core::kUsers, 1, again), 0);
  EXPECT_EQ(core::GetFieldText(again, kCredential), "NEWONE");

  // A credential that fills its field to the last byte is read and written within it.
  Record full = MakeRecord(core::kUsers, {{kUserId, "BOB"}});
  // Written straight into the bytes, so no ending zero is left: the field's 11 bytes are all K,
  // and it reads back as 10 characters.
  std::fill_n(full.begin() + 40, 11, 'K');
  ASSERT_EQ(ApiAddRecord(core::kUsers, full), 0);
  EXPECT_EQ(core::GetFieldText(full, kCredential), std::string(10, 'K'));
}

TEST_F(EntriesTest, AMissingDefaultWorkstationAnswersTheBuiltInRecordAndIsAddedOnUpdate) {
  ASSERT_EQ(Open(path_), 0);
  Record colour = MakeRecord(core::kWorkstation, {{kWorkstationId, "(COLOR)"}});
  ASSERT_EQ(ApiFindRecord(core::kWorkstation, 1, colour), 0);
  EXPECT_EQ(core::GetFieldNumber(colour, kLastAttribute), 0x04u);
  EXPECT_EQ(core::GetFieldText(colour, kWorkPath), dosfs::TrueName(".").value() + "\\");
  // On a colour screen the monochrome id is no default.
  Record mono = MakeRecord(core::kWorkstation, {{kWorkstationId, "(MONO)"}});
  EXPECT_EQ(ApiFindRecord(core::kWorkstation, 1, mono), kApiFailed);

  // Found again after the failed lookup, so that the built-in record is the last workstation read
  // when the update comes.
  ASSERT_EQ(ApiFindRecord(core::kWorkstation, 1, colour), 0);
  Record changed = colour;
  core::PutFieldNumber(changed, kLastAttribute, 0x05);
  // No such record is stored yet, so the update has to add it; the dump through qldataset proves
  // that it reached the file.
  ASSERT_EQ(ApiUpdateRecord(core::kWorkstation, colour, changed), 0);
  EXPECT_NE(DumpWithTool("A", "WORKSTATION").find("140=5"), std::string::npos);
}

TEST_F(EntriesTest, AStoredWorkstationFoundAfterTheDefaultsIsUpdatedNotAddedAgain) {
  AddWithTool("A", "WORKSTATION", {"128=WS1", "140=1"});
  ASSERT_EQ(Open(path_), 0);
  Record colour = MakeRecord(core::kWorkstation, {{kWorkstationId, "(COLOR)"}});
  // This leaves the session with a built-in record as its last find. Finding WS1 next must clear
  // that state, or the update would add a second record.
  ASSERT_EQ(ApiFindRecord(core::kWorkstation, 1, colour), 0);
  Record stored = MakeRecord(core::kWorkstation, {{kWorkstationId, "WS1"}});
  ASSERT_EQ(ApiFindRecord(core::kWorkstation, 1, stored), 0);
  Record changed = stored;
  core::PutFieldNumber(changed, kLastAttribute, 9);
  EXPECT_EQ(ApiUpdateRecord(core::kWorkstation, stored, changed), 0);
  const std::string dump = DumpWithTool("A", "WORKSTATION");
  EXPECT_NE(dump.find("140=9"), std::string::npos);
  // The newline keeps a value such as 140=10 from matching. The old value being gone shows that
  // the record was changed in place.
  EXPECT_EQ(dump.find("140=1\n"), std::string::npos);
}

TEST_F(EntriesTest, TheMonochromeScreenHasItsOwnDefaultAndSetWorkstationStoresIt) {
  // Set before the session opens, so that the monochrome screen is in force from the start.
  SetVideoMode(kVideoModeMonochrome);
  ASSERT_EQ(Open(path_), 0);
  EXPECT_EQ(GetWorkstationId(), "(MONO)");
  ASSERT_EQ(ApiSetWorkstation("(MONO)"), 0);
  Record item(264, 0);
  core::GetContextItem(core::kCtxWorkstation, item);
  EXPECT_EQ(core::GetFieldText(item, kWorkstationId), "(MONO)");
  EXPECT_EQ(core::GetFieldNumber(item, 130), 0x70u);
  // The colour id is neither stored nor the default of this screen, so it is simply not found,
  // whereas the nine-character id below is refused as a parameter.
  EXPECT_EQ(ApiSetWorkstation("(COLOR)"), kApiFailed);
  EXPECT_EQ(ApiSetWorkstation("TOOLONGID"), kApiBadParameter);
}

TEST_F(EntriesTest, SignOnLoadsTheUsersGroupsAndRefusesAnUnknownUser) {
  AddWithTool("A", "USERS", {"55=ANN", "61=N"});
  AddWithTool("A", "SECUSER", {"125=STAFF", "126=ANN", "127=Y"});
  // Field 127 is left out here, and the loaded group then carries "N".
  AddWithTool("A", "SECUSER", {"125=LEGAL", "126=ANN"});
  AddWithTool("A", "SECUSER", {"125=STAFF", "126=BOB"});

  AddWithTool("A", "USERS", {"55=ANNABELL"});
  // An unknown user, and one whose id would name another user when cut to the field.
  for (const char* unknown : {"NOBODY", "ANNABELLE"}) {
    EXPECT_EQ(Open(path_, unknown), kApiBadParameter) << unknown;
    EXPECT_EQ(ErrorText(), "A parameter is not valid");
    // The failed sign-on closed its connection: the dataset is not counted.
    EXPECT_EQ(OpenCount("A"), 0);
    // No session is left behind by the failed Open, so there is nothing to close.
    EXPECT_EQ(CloseSession(), kApiNotInitialised);
  }
  // Nor is a data path that its context item would cut.
  EXPECT_EQ(Open("Q:\\" + std::string(70, 'A') + ":DOCA"), kApiBadParameter);
  EXPECT_EQ(CloseSession(), kApiNotInitialised);

  ASSERT_EQ(Open(path_, "ANN"), 0);
  EXPECT_EQ(core::GetContextText(core::kCtxUserId), "ANN");
  EXPECT_EQ(core::GetContextText(core::kCtxSecurityExempt), "N");
  // STAFF and LEGAL for ANN; the membership of BOB is not counted.
  EXPECT_EQ(core::GetContextWord(core::kCtxUserGroupCount), 2);
  Record groups(core::ContextItemSize(core::kCtxUserGroups), 0);
  core::GetContextItem(core::kCtxUserGroups, groups);
  // Each group takes 9 bytes: the name padded with zeros to 8, then its letter. LEGAL comes first
  // although it was added after STAFF. The explicit length is needed because the text holds zeros
  // inside.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(groups.data()), 9), std::string("LEGAL\0\0\0N", 9));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(groups.data() + 9), 9), std::string("STAFF\0\0\0Y", 9));
  ASSERT_EQ(CloseSession(), 0);

  // Without a user the session signs on as "(API)", which is exempt from security.
  ASSERT_EQ(Open(path_), 0);
  EXPECT_EQ(core::GetContextText(core::kCtxUserId), "(API)");
  EXPECT_EQ(core::GetContextText(core::kCtxSecurityExempt), "Y");
}

TEST_F(EntriesTest, TextBuffersAreWrittenWithinTheirSize) {
  ASSERT_EQ(Open(path_), 0);
  char one[1] = {'x'};
  // The answer is 3 even where only the ending zero fits, and also for the empty buffer below, so
  // it does not tell how much was written.
  EXPECT_EQ(ApiGetString(3630, one), 3);
  EXPECT_EQ(one[0], '\0');
  char none[2] = {'x', 'y'};
  EXPECT_EQ(ApiGetString(3630, std::span<char>(none, 0)), 3);
  EXPECT_EQ(ApiGetErrorText(std::span<char>(none, 0)), 0);
  // Checks both calls above: neither may write even an ending zero into a buffer of size 0.
  EXPECT_EQ(none[0], 'x');
  Record refused = MakeRecord(core::kControl);
  // Called only for the error text it leaves, whose first four letters and a zero fill the five
  // bytes below.
  ApiFindRecord(core::kControl, 1, refused);
  char cut[5] = {'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(ApiGetErrorText(cut), 0);
  EXPECT_EQ(std::string(cut), "This");

  std::string text = "abc";
  // The refused conversion leaves the text alone, as the upper-casing that follows still starts
  // from "abc".
  EXPECT_EQ(ApiConvertText(3, text), kApiBadParameter);
  EXPECT_EQ(ApiUpperText(text), 0);
  EXPECT_EQ(text, "ABC");
  std::string path;
  // The answer is the length before the call: 0 for an empty path, 7 for "C:\DATA", then 8 once
  // the backslash is there, when nothing more is added.
  EXPECT_EQ(AppendBackslash(path), 0u);
  EXPECT_EQ(path, "\\");
  path = "C:\\DATA";
  EXPECT_EQ(AppendBackslash(path), 7u);
  EXPECT_EQ(AppendBackslash(path), 8u);
  EXPECT_EQ(path, "C:\\DATA\\");
}

TEST_F(EntriesTest, TerminateTwice) {
  ASSERT_EQ(Open(path_), 0);
  EXPECT_EQ(ApiTerminate(), 0);
  // The first call has already ended the session, so a repeated one gets an error code instead of
  // closing anything twice.
  EXPECT_EQ(ApiTerminate(), kApiNotInitialised);
}

}  // namespace
}  // namespace ql::dos::testing
