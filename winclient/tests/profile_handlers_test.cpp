// The profile screen's field handlers on a dataset: new numbers, times, defaults from the
// user's screen, the security list, code fields checked and named, and the question before a
// profile with empty required fields is stored.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/recording_hooks.h"
#include "core/session_context.h"
#include "platform/winsys/ui_script.h"
#include "winclient/client_state.h"
#include "winclient/field_engine.h"
#include "winclient/field_entry.h"
#include "winclient/field_list.h"
#include "winclient/profile_handlers.h"
#include "winclient/tests/client_dataset.h"

namespace {

using namespace ql;
using namespace ql::winclient;

// Calls the handlers of the profile fields directly, one operation code at a time, on a record
// buffer owned by the fixture. SetUp stores two users and a screen record, opens the main screen
// and makes the buffer the layer's current record. Field builds a node from the field tables, and
// Bytes points into the same buffer, so one handler can read what a test wrote for another field.
// The tests then compare the return code, the bytes left in the field, the node's flags and the
// message text.
constexpr int kScreenEntries = 15;
// A block laid out like a profile record starts here in the screen record, so the default of field
// n lies at 388 + FieldOffset(n).
constexpr int kScreenDefaults = 388;

class ProfileHandlers : public ql::winclient::testing::ClientDatasetTest {
 protected:
  std::string SecurityMode() const override { return "L"; }  // a list of entries
  void SetUp() override {
    ClientDatasetTest::SetUp();
    // ADMIN's field 63 supplies the PRIVATE that the defaults test expects, and field 62 holds the
    // same name that is written at the start of the screen record below. PAT gets neither.
    Add(core::kUsers, {{55, "ADMIN"}, {56, "The administrator"}, {62, "DEFAULT"}, {63, "PRIVATE"}});
    Add(core::kUsers, {{55, "PAT"}, {56, "Pat Smith"}});
    // The user's screen: the author's name (entry 1) at column 30 in state 16, the defaults
    // of document type MEMO and environment UNIX.
    std::vector<std::uint8_t> screen(core::RecordLength(core::kScreen), 0);
    std::memcpy(screen.data(), "DEFAULT", 7);
    // Entries are 9 bytes long and indexed by field id, so entry 1 starts at 15 + 9 = 24.
    screen[kScreenEntries + 9 * 1] = 30;
    screen[kScreenEntries + 9 * 1 + 1] = 30;
    screen[kScreenEntries + 9 * 1 + 2] = 16;
    std::memcpy(screen.data() + kScreenDefaults + core::FieldOffset(5), "MEMO", 4);
    std::memcpy(screen.data() + kScreenDefaults + core::FieldOffset(39), "UNIX", 4);
    ASSERT_EQ(core::AddTableRecord(core::kScreen, screen), 0);
    frame_ = OpenFrame(16);
    main_ = OpenTextWindow(0, 0, 25, 80, kMainScreen);
    profile_.assign(core::RecordLength(core::kProfiles), 0);
    // The layer gets a raw pointer into the vector, so profile_ must not be resized or reassigned
    // after this.
    Layer().currentRecord = profile_.data();
  }
  // Offset, length and type come from the tables by id, so the node covers the bytes that
  // Bytes(id) returns. A test that needs two fields on the screen passes another row for the
  // second.
  FieldNode* Field(int id, std::uint16_t flags = 0, int row = 3) {
    return AddField(main_, 2, row, nullptr, core::FieldOffset(id), core::FieldLength(id), core::FieldType(id), flags, id, 1);
  }
  char* Bytes(int id) { return reinterpret_cast<char*>(profile_.data() + core::FieldOffset(id)); }

  winsys::HWND frame_ = 0;
  TextWindow* main_ = nullptr;
  std::vector<std::uint8_t> profile_;
};

TEST_F(ProfileHandlers, ANewDocumentTakesANumberAndElapsedTimeIsMinutesAndSeconds) {
  FieldNode* number = Field(1);
  // The number arrives right-aligned, and zero stands for a document that has none yet.
  char value[kFieldValueSize] = "       0";
  EXPECT_EQ(DocumentNumberField(main_, number, value, kOpEnter), -1) << "the engine parses the new number";
  EXPECT_STREQ(value, "1");
  std::strcpy(value, "17");
  EXPECT_EQ(DocumentNumberField(main_, number, value, kOpEnter), 0);
  EXPECT_STREQ(value, "17") << "a number is kept";

  FieldNode elapsed;
  // The node belongs to no profile field, so only its type, length and picture describe the value.
  elapsed.fieldId = -1;
  elapsed.type = 'N';
  elapsed.length = 4;
  // The picture is five places wide, which is why the results below are padded to five digits.
  elapsed.picture = const_cast<char*>("_____");
  // The last two digits are seconds and the rest minutes: 130 is 1 * 60 + 30 = 90.
  std::strcpy(value, "130");
  EXPECT_EQ(ElapsedTimeField(main_, &elapsed, value, kOpLeave), 0);
  EXPECT_STREQ(value, "00090") << "1 minute 30 seconds";
  // Formatting goes the other way: 90 seconds are 1 minute and 30 seconds, shown as 00130.
  std::strcpy(value, "90");
  ElapsedTimeField(main_, &elapsed, value, kOpFormat);
  EXPECT_STREQ(value, "00130");
  std::strcpy(value, "-5");
  EXPECT_EQ(ElapsedTimeField(main_, &elapsed, value, kOpFinalCheck), -1);
  EXPECT_EQ(MessageBuffer(), core::StringText(709));
}

TEST_F(ProfileHandlers, BlankFieldsTakeTheDefaultsOfTheUsersScreen) {
  FieldNode* type = Field(5);
  EXPECT_EQ(ScreenDefaultField(main_, type, Bytes(5), kOpEnter), 0);
  EXPECT_STREQ(Bytes(5), "MEMO");
  FieldNode* os = Field(39);
  EXPECT_EQ(OsTypeField(main_, os, Bytes(39), kOpEnter), 0);
  EXPECT_STREQ(Bytes(39), "UNIX");
  // Leaving checks the code that stands in the field, whereas entering only had to fill a blank
  // one.
  std::strcpy(Bytes(39), "BEOS");
  EXPECT_EQ(OsTypeField(main_, os, Bytes(39), kOpLeave), -1) << "an unknown operating system";
  FieldNode* security = Field(4);
  // All 66 bytes of the list are cleared, because the default is taken only by a blank field.
  std::memset(Bytes(4), 0, 66);
  // The author must be in the record before the security field is entered: the handler reads field
  // 3 to find whose default applies.
  std::strcpy(Bytes(3), "ADMIN");
  EXPECT_EQ(DocumentSecurityField(main_, security, Bytes(4), kOpEnter), 0);
  EXPECT_STREQ(Bytes(4), "PRIVATE") << "the author's own default security";
}

TEST_F(ProfileHandlers, ASecurityListIsPutInOrderAndRefusedWhenItDoesNotFit) {
  FieldNode* security = Field(4);
  EXPECT_EQ(security->length, 66) << "list mode: the whole field";
  // The text is put in capitals. The two user codes keep their order, PAT with its -V suffix, and
  // SEMIPRIV, which is no user here, moves behind them.
  std::strcpy(Bytes(4), "pat-v semipriv admin");
  EXPECT_EQ(DocumentSecurityField(main_, security, Bytes(4), kOpLeave), 0);
  EXPECT_STREQ(Bytes(4), "PAT-V ADMIN SEMIPRIV");
  EXPECT_TRUE(security->flags & kFieldValueChecked);
  // The first call marked the value as checked; clearing the flag makes the next text count as
  // new.
  security->flags = 0;
  // Eight codes of 8 characters and 7 blanks make 71 characters, more than the 66 of the field.
  std::strcpy(Bytes(4), "AAAAAAAA BBBBBBBB CCCCCCCC DDDDDDDD EEEEEEEE FFFFFFFF GGGGGGGG HHHHHHHH");
  EXPECT_EQ(DocumentSecurityField(main_, security, Bytes(4), kOpLeave), -1);
  EXPECT_EQ(MessageBuffer(), core::StringText(618)) << "no code is dropped silently";
}

TEST_F(ProfileHandlers, ACodeIsCheckedAgainstItsTableAndItsNameShownBesideIt) {
  // With this flag a code missing from the user table is refused, as NOBODY is below.
  FieldNode* author = Field(3, kFieldMustExist);
  ShowTextWindow(main_);
  std::strcpy(Bytes(3), "NOBODY");
  EXPECT_EQ(CodeLookupField(main_, author, Bytes(3), kOpLeave), -1);
  EXPECT_NE(MessageBuffer().find("NOBODY " + core::StringText(615)), std::string::npos) << MessageBuffer();
  std::strcpy(Bytes(3), "PAT");
  EXPECT_EQ(CodeLookupField(main_, author, Bytes(3), kOpLeave), 0);
  EXPECT_TRUE(author->flags & kFieldValueChecked);
  EXPECT_TRUE(TranscriptContains("\"Pat Smith\"")) << "the name at the column of the author's entry";
  EXPECT_EQ(CodeLookupField(main_, author, Bytes(3), kOpFinalCheck), 0) << "checked: not looked up again";

  // The application's list holds the applications of documents, not those only launched.
  Add(core::kApplicat, {{87, "LAUNCH"}, {88, "Launched alone"}, {95, "L"}});
  // Field 95 tells the two apart: LAUNCH has L and is left out of the list. WORD is therefore the
  // first row, and a single Enter takes it.
  Add(core::kApplicat, {{87, "WORD"}, {88, "Word processor"}, {95, "?"}});
  FieldNode* application = Field(6, kFieldMustExist, 5);
  // The keys are queued before the call, since the lookup list reads its input while the handler
  // is still running.
  winsys::LoadUiScriptText("key Enter\n");
  EXPECT_EQ(CodeLookupField(main_, application, Bytes(6), kOpChoose), 0);
  EXPECT_STREQ(Bytes(6), "WORD");
  EXPECT_FALSE(TranscriptContains("\"Launched alone\""));
  EXPECT_EQ(CodeLookupField(main_, application, Bytes(6), kOpLeave), 0) << "and the one chosen is accepted";

  // The list opens on the code in the field, so Down moves from ADMIN to PAT.
  winsys::LoadUiScriptText("key Down\nkey Enter\n");
  std::strcpy(Bytes(3), "ADMIN");
  EXPECT_EQ(CodeLookupField(main_, author, Bytes(3), kOpChoose), 0) << Transcript();
  EXPECT_STREQ(Bytes(3), "PAT") << "the lookup list picked the next user";
  // The flag was set when PAT was accepted on leaving, so this shows that choosing clears it.
  EXPECT_FALSE(author->flags & kFieldValueChecked) << "a chosen code is checked again";
}

TEST_F(ProfileHandlers, AProfileWithEmptyRequiredFieldsIsStoredOnlyWhenTheUserSaysSo) {
  core::SetContextWord(core::kCtxProfileDirty, 1);
  SetCurrentCommand(145);
  // Each round starts from the same pass and key, so a "no" must leave both as they were, while a
  // "yes" turns them into success and F7.
  for (const char* answer : {"no", "yes"}) {
    winsys::LoadUiScriptText(std::string("box ") + answer + "\n");
    int pass = kPassRequiredMissing;
    int key = key::kTab;
    ProfileRecordCheck(main_, nullptr, &pass, &key, profile_.data());
    const bool yes = std::string(answer) == "yes";
    EXPECT_EQ(pass, yes ? kPassSucceeded : kPassRequiredMissing) << answer;
    EXPECT_EQ(key, yes ? key::kF7 : key::kTab) << answer;
  }
  EXPECT_TRUE(TranscriptContains(core::StringText(1526))) << "asked, whatever the confirmation level";
  // One refused and one accepted round give version 1, so the refusal did not count as a store.
  EXPECT_EQ(core::GetFieldNumber(profile_, 38), 1u) << "the stored profile is version 1";

  // This call starts from a pass that has already succeeded, so no question is scripted for it.
  int pass = kPassSucceeded;
  int key = key::kF7;
  ProfileRecordCheck(main_, nullptr, &pass, &key, profile_.data());
  EXPECT_EQ(core::GetContextWord(core::kCtxProfileDirty), 0) << "a passed check leaves no unsaved changes";
  SetCurrentCommand(0);
}

TEST_F(ProfileHandlers, ALaunchCommandLongerThanTheOperatingSystemTakesIsRefused) {
  // The command takes bytes 0 to 128 and the arguments bytes 130 to 258, which leaves one zero
  // byte after each.
  static const LocalField local[] = {{'a', 0, 129}, {'a', 130, 129}};
  // The empty entry ends the layout, as no count is passed along with it.
  const LayoutEntry layout[] = {{1, 1, kFieldDisplayOnly, -1, 0, nullptr}, {1, 2, 0, -2, 149, nullptr}, {}};
  TextWindow* launch = OpenTextWindow(1, 5, 7, 80, kScreen16);
  FormatLayoutFields(launch, layout, local);
  std::vector<std::uint8_t> record(300, 0);
  Layer().currentRecord = record.data();
  // 100 characters of command and 24 of arguments give the 124 that are still accepted.
  std::memset(record.data(), 'c', 100);
  std::memset(record.data() + 130, 'a', 24);
  // Fields are appended in layout order, so the tail is the second one, the arguments.
  FieldNode* arguments = launch->fieldTail;
  // The layout of the launch screen names the command -2 and the arguments -3.
  launch->fieldHead->fieldId = -2;
  arguments->fieldId = -3;
  EXPECT_EQ(LaunchArgumentsField(launch, arguments, reinterpret_cast<char*>(record.data() + 130), kOpFinalCheck), 0);
  EXPECT_EQ(std::string(LaunchBuffer().data()).size(), 124u);
  // One more character makes 100 + 25 = 125, the first length that is refused.
  record[130 + 24] = 'a';
  EXPECT_EQ(LaunchArgumentsField(launch, arguments, reinterpret_cast<char*>(record.data() + 130), kOpFinalCheck), -1);
  EXPECT_EQ(MessageBuffer(), core::StringText(560));
  CloseTextWindow(launch);
}

}  // namespace
