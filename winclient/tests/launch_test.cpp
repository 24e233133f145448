// Opening documents, the launched-document list, the check-in list, the booking of ended
// launches and the screen commands, on a dataset of the client's own tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/client_requests.h"
#include "core/dates.h"
#include "core/recording_hooks.h"
#include "core/request_opcode.h"
#include "core/request_state.h"
#include "core/workstation_defaults.h"
#include "platform/dosfs/dosfs.h"
#include "platform/task/task.h"
#include "winclient/activity_bookkeeping.h"
#include "winclient/document_launch.h"
#include "winclient/document_queue.h"
#include "winclient/launched_documents.h"
#include "winclient/profile_records.h"
#include "winclient/recent_documents.h"
#include "winclient/screen_commands.h"
#include "winclient/tests/client_dataset.h"

namespace {

using namespace ql;
using namespace ql::winclient;
namespace cd = storage::current_document;

// The user ADMIN is billed at 6.00 an hour; MEMO documents are billed, CHARGED ones carry a
// fixed charge of 5.00. The dataset bills (CONTROL field 163).
class Launch : public ql::winclient::testing::ClientDatasetTest {
 protected:
  // The base has to be set up first, since the records below go into its dataset and its control
  // record.
  void SetUp() override {
    ClientDatasetTest::SetUp();
    ResetScreenCommands();
    SetControl(163, "Y");
    // Amounts are kept in hundredths: 600 is 6.00 an hour, which makes 10 for a minute, and the
    // 500 of CHARGED is 5.00.
    Add(core::kUsers, {{55, "ADMIN"}, {56, "Admin"}, {59, "Y"}, {60, "600"}});
    Add(core::kDocTypes, {{98, "MEMO"}, {99, "Memo"}, {104, "Y"}});
    Add(core::kDocTypes, {{98, "CHARGED"}, {99, "Charged"}, {104, "Y"}, {105, "500"}});
    std::vector<std::uint8_t> workstation(core::ContextItemSize(core::kCtxWorkstation), 0);
    core::InitWorkstationRecord(workstation, "WS");
    // The check-in lists are looked for in this folder, so the tests that write LIST.TMP have to
    // use the same path.
    core::PutFieldText(workstation, 143, "C:\\DATA");
    core::SetContextItem(core::kCtxWorkstation, workstation);
  }
  void TearDown() override {
    ResetScreenCommands();
    ClientDatasetTest::TearDown();
  }
  // This changes the control record held in the request state, so a test can switch a setting
  // between two calls.
  static void SetControl(int field, const std::string& value) {
    core::PutFieldText(core::CurrentRequestState().controlRecord, field, value);
  }
  // The document starts as one in use: ADMIN in field 29 holds it and field 30 is "Y", which is
  // what a booking has to release.
  static void AddDocument(std::uint32_t number, const std::string& type = "MEMO", const Fields& more = {}) {
    Fields fields = {{1, std::to_string(number)}, {3, "ADMIN"}, {5, type}, {6, "EDIT"}, {9, "Memo"},
                     {29, "ADMIN"},           {30, "Y"},       {31, "I"}};
    // The extra fields go in after the defaults, so one that repeats a number replaces the
    // default, as {31, "A"} does for an archived document.
    fields.insert(fields.end(), more.begin(), more.end());
    Add(core::kProfiles, fields);
  }
  // The profile is read anew at each call, so a test sees what was stored. The document must
  // exist, because the result of ReadProfile is used without a check.
  static std::string Field(std::uint32_t document, int field) {
    return core::GetFieldText(*ReadProfile(document), field);
  }
  // The records come in the order of index 1, and tests that take the first or last record depend
  // on it: for one document they lie by start time.
  static std::vector<Record> BillingRecords() {
    std::vector<Record> out;
    Record r(core::RecordLength(core::kBilling), 0);
    for (int s = core::StepRecord(core::OpFirst, core::kBilling, 1, r); s == 0;
         s = core::StepRecord(core::OpNext, core::kBilling, 1, r))
      out.push_back(r);
    return out;
  }
  // An empty record reports no minutes, count or amount, so the booking has to work from the start
  // and end times.
  static TaskRecord EndedTask() { return TaskRecord{}; }
  // A launch of the documents 1 to count, all to be marked: its profiles, its information stored.
  static std::vector<std::uint8_t> LaunchOfDocuments(int count) {
    storage::CurrentDocument info;
    // The buffer has room for a full launch whatever the count, and profile i lies at i record
    // lengths from the start.
    std::vector<std::uint8_t> profiles(storage::kLaunchProfiles * core::RecordLength(core::kProfiles), 0);
    for (int i = 0; i < count; ++i) {
      info.SetDocumentNumber(i, static_cast<std::uint32_t>(i + 1));
      info.SetBit(cd::kFileUsedBits, i);
      // The documents have to be added before this runs, with numbers from 1 up without a gap.
      const Record p = *ReadProfile(static_cast<std::uint32_t>(i + 1));
      std::memcpy(profiles.data() + i * p.size(), p.data(), p.size());
    }
    // MarkDocumentsInUse is given just the profiles and a flag. The document numbers and the bits
    // of the files in use reach it through the stored information.
    StoreLaunchInformation(info);
    return profiles;
  }
};

TEST_F(Launch, BookingReleasesTheDocumentAndBillsRoundedMinutes) {
  AddDocument(5);
  // Minutes are rounded to the nearest one, with half a minute going up: 89 seconds give 1 and 90
  // seconds give 2.
  BookDocumentActivity(5, 0, 1000, 1089, false, true, false, EndedTask(), 0);
  EXPECT_EQ(Field(5, 30), "N") << "released";
  BookDocumentActivity(5, 0, 2000, 2090, false, true, false, EndedTask(), 0);
  const auto records = BillingRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(core::GetFieldNumber(records[0], 48), 1u) << "89 seconds";
  EXPECT_EQ(core::GetFieldNumber(records[1], 48), 2u) << "90 seconds";
  EXPECT_EQ(core::GetFieldNumber(records[0], 51), 10u) << "a minute at 6.00 an hour";
  EXPECT_EQ(core::GetFieldText(records[0], 49), "ADMIN");

  TaskRecord reported;
  // The times passed below are one second apart, so the 30 in the record can come only from the
  // application's report.
  reported.booking.minutes = 30;
  reported.booking.count = 2;
  SetControl(168, "");
  // Field 168 is the price of a unit, so two units add 50 to the 300 that half an hour costs at
  // 600.
  core::PutFieldNumber(core::CurrentRequestState().controlRecord, 168, 25);
  BookDocumentActivity(5, 0, 3000, 3001, false, true, false, reported, 0);
  // The list is a temporary, so its last record is copied out before the list goes away.
  const auto third = BillingRecords().back();
  EXPECT_EQ(core::GetFieldNumber(third, 48), 30u) << "the application's minutes";
  EXPECT_EQ(core::GetFieldNumber(third, 51), 300u + 50u) << "half an hour and two units";
}

TEST_F(Launch, BookingLinkedDocumentsLeavesAnotherUsersHold) {
  // The value 77 in field 40 links the two documents. The second one is added by hand because PAT
  // holds it, not ADMIN.
  AddDocument(5, "MEMO", {{40, "77"}});
  Add(core::kProfiles, {{1, "6"}, {5, "MEMO"}, {6, "EDIT"}, {29, "PAT"}, {30, "Y"}, {31, "I"}, {40, "77"}});
  // The first flag after the times takes in the linked documents; the other bookings here leave it
  // false.
  BookDocumentActivity(5, 0, 1000, 1060, true, true, false, EndedTask(), 0);
  EXPECT_EQ(Field(5, 30), "N") << "the launched document is released";
  EXPECT_EQ(Field(6, 30), "Y") << "PAT still holds the linked one";
  EXPECT_EQ(BillingRecords().size(), 1u) << "only the launched document is billed";
}

TEST_F(Launch, BookingAnEndedLaunchLeavesTheHoldOfALaunchStillRunning) {
  AddDocument(5);
  storage::CurrentDocument running;
  running.SetDocumentNumber(0, 5);
  running.SetBit(cd::kFileUsedBits, 0);
  // The test's own process serves as the task, since it is certain to be running throughout the
  // test.
  RegisterLaunchedDocument(running, TaskRecord{0, static_cast<task::TaskHandle>(::getpid()), {}}, false);
  BookDocumentActivity(5, 0, 1000, 1060, false, true, false, EndedTask(), 0);
  // A second launch of the same document is still listed, so releasing it here would let others
  // take a document that is open.
  EXPECT_EQ(Field(5, 30), "Y") << "the document is open again in its application";
  EXPECT_EQ(BillingRecords().size(), 1u) << "the ended launch is billed";
}

TEST_F(Launch, AFixedChargeIsChargedOnceAndOnlyWhenItsRecordIsStored) {
  AddDocument(6, "CHARGED");
  // A BILLING record of the same document and start time is there already: the add fails.
  Add(core::kBilling, {{45, "6"}, {47, "1000"}, {49, "OTHER"}});
  // The booking has the document and start time of the record already there. The mark in field 35
  // must wait until the add has succeeded, or the charge would be lost.
  BookDocumentActivity(6, 0, 1000, 1060, false, true, false, EndedTask(), 0);
  ASSERT_FALSE(core::recording::CallsOf("ShowErrorBox").empty());
  EXPECT_NE(Field(6, 35), "Y") << "nothing was charged";
  BookDocumentActivity(6, 0, 2000, 2060, false, true, false, EndedTask(), 0);
  BookDocumentActivity(6, 0, 3000, 3060, false, true, false, EndedTask(), 0);
  // The first of the three is the record of OTHER, so the two bookings that succeeded are at 1 and
  // 2.
  const auto records = BillingRecords();
  ASSERT_EQ(records.size(), 3u);
  // The fixed charge stands in place of the time: a minute at 6.00 an hour would have added 10 to
  // it.
  EXPECT_EQ(core::GetFieldNumber(records[1], 51), 500u);
  EXPECT_EQ(core::GetFieldNumber(records[2], 51), 0u) << "charged before";
  EXPECT_EQ(Field(6, 35), "Y");
}

TEST_F(Launch, AnAmountTheApplicationReportsLeavesTheFixedChargeStillToCharge) {
  AddDocument(6, "CHARGED");
  TaskRecord reported;
  // The reported 200 is billed as it is and replaces the fixed charge. Field 35 therefore stays
  // unset, and the next booking still charges the 500.
  reported.booking.amount = 200;
  BookDocumentActivity(6, 0, 1000, 1060, false, true, false, reported, 0);
  EXPECT_NE(Field(6, 35), "Y") << "the fixed charge was not billed";
  BookDocumentActivity(6, 0, 2000, 2060, false, true, false, EndedTask(), 0);
  const auto records = BillingRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(core::GetFieldNumber(records[0], 51), 200u);
  EXPECT_EQ(core::GetFieldNumber(records[1], 51), 500u);
  EXPECT_EQ(Field(6, 35), "Y");
}

TEST_F(Launch, AFailedMarkOfSeveralTakesBackTheMarksMade) {
  Add(core::kProfiles, {{1, "1"}, {6, "EDIT"}, {30, "N"}, {31, "I"}});
  Add(core::kProfiles, {{1, "2"}, {6, "EDIT"}, {29, "PAT"}, {30, "Y"}, {31, "I"}});
  Add(core::kProfiles, {{1, "3"}, {6, "EDIT"}, {30, "N"}, {31, "I"}});
  std::vector<std::uint8_t> profiles = LaunchOfDocuments(3);
  // Document 1 can be marked, but document 2 belongs to PAT. The call is all or nothing, so the
  // mark on 1 has to go again and 3 must end up unmarked.
  EXPECT_EQ(MarkDocumentsInUse(profiles, true), -1);
  EXPECT_EQ(Field(1, 30), "N") << "the first mark was taken back";
  EXPECT_EQ(Field(2, 29), "PAT");
  EXPECT_EQ(Field(2, 30), "Y") << "the other user's mark stays";
  EXPECT_EQ(Field(3, 30), "N");
  const auto boxes = core::recording::CallsOf("ShowErrorBox");
  ASSERT_EQ(boxes.size(), 1u);
  // The box has to name the user who holds the document, so that ADMIN knows whom to ask.
  EXPECT_NE(boxes[0].args[0].find("PAT"), std::string::npos) << boxes[0].args[0];
  // No start time is stored, so a refused launch cannot be taken for one that began.
  EXPECT_EQ(LoadLaunchInformation().Long(cd::kStartTime), 0u);
}

TEST_F(Launch, AFailedMarkLeavesTheMarkOfADocumentOpenInAnotherLaunch) {
  Add(core::kProfiles, {{1, "1"}, {6, "EDIT"}, {30, "N"}, {31, "I"}});
  // Document 2 is held by ADMIN, the same user who launches now, so the name in the profile does
  // not tell an older mark from a new one.
  Add(core::kProfiles, {{1, "2"}, {6, "EDIT"}, {29, "ADMIN"}, {30, "Y"}, {31, "I"}});
  storage::CurrentDocument running;
  running.SetDocumentNumber(0, 2);
  running.SetBit(cd::kFileUsedBits, 0);
  RegisterLaunchedDocument(running, TaskRecord{0, static_cast<task::TaskHandle>(::getpid()), {}}, false);
  std::vector<std::uint8_t> profiles = LaunchOfDocuments(2);
  // Taking back must cover just the marks made by this call. Clearing whatever ADMIN holds would
  // release document 2 while its application still has it open.
  EXPECT_EQ(MarkDocumentsInUse(profiles, true), -1) << "document 2 is open already";
  EXPECT_EQ(Field(1, 30), "N") << "the mark this launch made was taken back";
  EXPECT_EQ(Field(2, 30), "Y") << "the open document stays held";
}

// Each case gives the settings before a start and the text expected after the command. The digit
// at its end follows the current command: 1 for 153 and 0 for 84.
struct DirectStart {
  const char* name;
  int command;
  bool noShellRight;
  std::size_t extra;  // blanks padded into the command
  const char* tail;
};

class DirectStarts : public Launch, public ::testing::WithParamInterface<DirectStart> {};

TEST_P(DirectStarts, ThePreviewerGetsItsDigitAndOthersTheNoShellSwitch) {
  const DirectStart& c = GetParam();
  // The command is 14 characters without padding. With 110 letters added it has 124, and "
  // /noshell" would make it 133, so that case expects the start to go ahead without the switch.
  const std::string command = "C:\\QLPEEKW.EXE" + std::string(c.extra, 'x');
  Add(core::kApplicat, {{87, "PEEK"}, {88, "Previewer"}, {96, command}});
  std::vector<std::uint8_t> rights(16, 0xFF);
  // With every bit set the user has the right and no switch is added. Clearing 0x10 in byte 3
  // takes away this one right and leaves the others.
  if (!c.noShellRight) rights[3] = static_cast<std::uint8_t>(rights[3] & ~0x10);
  SetRights(rights, std::vector<std::uint8_t>(64, 0xFF));
  SetCurrentCommand(c.command);
  ASSERT_EQ(LaunchByApplicationCode("PEEK"), 0) << MessageBuffer();
  EXPECT_EQ(LastLaunchCommand(), command + c.tail);
  // The launch information keeps the application code with a star in front, so a comparison with
  // the plain code would not match.
  EXPECT_EQ(LoadLaunchInformation().Text(cd::kApplicationCode, cd::kCodeLength), "*PEEK");
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectStarts,
                         ::testing::Values(DirectStart{"query", 153, true, 0, " |1"},
                                           DirectStart{"search", 84, true, 0, " |0"},
                                           DirectStart{"no_shell", 84, false, 0, " /noshell |0"},
                                           DirectStart{"too_long_for_no_shell", 84, false, 110, " |0"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Launch, AnEndedTaskMarksItsEntriesAndARunningOneDoesNot) {
  task::TaskHandle ended = 0;
  // The program does nothing and ends at once. The wait makes sure it has ended before the launch
  // is registered, so the result does not depend on timing.
  ASSERT_EQ(task::StartProgram({"/bin/true"}, ended), 0);
  ASSERT_TRUE(task::WaitForTaskEnd(ended, 10000));
  storage::CurrentDocument info;
  info.SetDocumentNumber(0, 9);
  info.SetBit(cd::kFileUsedBits, 0);
  RegisterLaunchedDocument(info, TaskRecord{0, ended, {}}, false);
  const auto alive = static_cast<task::TaskHandle>(::getpid());
  // The same document is registered twice, first for the ended task and then for the running one,
  // so the entries can be told apart by their task alone.
  RegisterLaunchedDocument(info, TaskRecord{0, alive, {}}, false);
  // A task of 0 asks for any launch, and the call writes the one it found back into the variable.
  task::TaskHandle any = 0;
  EXPECT_EQ(IsDocumentLaunched(&any, 9, -1), 1);
  EXPECT_EQ(any, alive) << "the newest launch of the document";

  EXPECT_EQ(TaskEnded(alive), 0);
  // The end has to be noted here first. The lookup below then finds no launch for this task, and
  // TakeEndedLaunch has an entry to hand out.
  EXPECT_EQ(TaskEnded(ended), 1);
  // A task other than 0 limits the question to that task, so the running launch of document 9 does
  // not count.
  task::TaskHandle of = ended;
  EXPECT_EQ(IsDocumentLaunched(&of, 9, -1), 0);
  // Taking an entry removes it from the list, so each ended launch is booked once. The second call
  // finds nothing left.
  const auto taken = TakeEndedLaunch();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->task.task, ended);
  EXPECT_EQ(taken->state, kTaskEndedAlone);
  EXPECT_NE(taken->info.Long(cd::kEndTime), 0u);
  EXPECT_FALSE(TakeEndedLaunch().has_value()) << "the running one stays";
}

// The pairs are the document and the command expected in the queue, in the order of the list.
// refused tells whether an error box must appear.
struct CheckInList {
  const char* name;
  const char* text;
  std::vector<std::pair<std::uint32_t, int>> queued;
  bool refused;
};

class CheckInLists : public Launch, public ::testing::WithParamInterface<CheckInList> {};

TEST_P(CheckInLists, QueueTheirEntriesAndAreDeleted) {
  const CheckInList& c = GetParam();
  { std::ofstream(dosfs::HostPath("C:\\DATA\\LIST.TMP").value()) << c.text; }
  // The name has no folder, so it is looked up in the workstation's data folder. The 77 is the
  // task that every queued entry must carry.
  ProcessCheckInList("LIST.TMP", 77);
  std::vector<std::pair<std::uint32_t, int>> queued;
  for (const QueuedDocument& entry : QueuedDocuments()) {
    queued.emplace_back(entry.document, entry.command);
    EXPECT_EQ(entry.task, 77u);
  }
  EXPECT_EQ(queued, c.queued);
  EXPECT_EQ(!core::recording::CallsOf("ShowErrorBox").empty(), c.refused);
  // The file is gone in all the cases, even where the header is not the list's own or an entry was
  // refused, so a bad list is not met again.
  EXPECT_FALSE(dosfs::HostPath("C:\\DATA\\LIST.TMP", true).has_value()) << "deleted";
}

// The header may be in small letters, and an entry can follow another without a blank. A number
// alone queues command 0, R gives 86, E gives 146, and "-3" gives 100 without queueing a document
// 3. A bad entry ends the reading: with nine digits, 123 stays queued and the 5 after it is not
// reached. Another header queues nothing and shows no box.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckInLists,
    ::testing::Values(CheckInList{"numbers", "QLCHECKIN 123 456", {{123, 0}, {456, 0}}, false},
                      CheckInList{"letters", "qlcheckin\r\n5R 6E7-3", {{5, 86}, {6, 146}, {7, 100}}, false},
                      CheckInList{"other_header", "NOTALIST 123", {}, false},
                      CheckInList{"nine_digits", "QLCHECKIN 123 123456789 5", {{123, 0}}, true},
                      CheckInList{"zero", "QLCHECKIN 0", {}, true},
                      CheckInList{"bad_letter", "QLCHECKIN 12Q", {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecentDocumentList, KeepsTwentyMostRecentFirst) {
  RecentDocuments list;
  for (std::uint32_t n = 1; n <= 20; ++n) AddRecentDocument(list, n);
  EXPECT_EQ(list.count, 20);
  EXPECT_EQ(list.numbers.front(), 20u);
  EXPECT_EQ(list.numbers.back(), 1u);
  AddRecentDocument(list, 21);
  EXPECT_EQ(list.count, 20);
  EXPECT_EQ(list.numbers.front(), 21u);
  EXPECT_EQ(list.numbers.back(), 2u) << "the oldest went";
  // Document 10 is in the list already, so it moves and the count stays. The entries that were
  // before it shift down by one, and those from 9 to 2 keep their places.
  AddRecentDocument(list, 10);
  EXPECT_EQ(list.count, 20);
  EXPECT_EQ(list.numbers[0], 10u);
  EXPECT_EQ(list.numbers[1], 21u);
  EXPECT_EQ(list.numbers.back(), 2u) << "moved to the front, nothing dropped";
}

TEST_F(Launch, RecentDocumentsAreStoredInTheUsersRecord) {
  // Each number goes through the stored user record, so the limit of twenty and the order have to
  // survive every write and read. Document 1 is the one that drops out.
  for (std::uint32_t n = 1; n <= 21; ++n) RememberRecentDocument(n);
  const auto list = ReadRecentDocuments();
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->count, 20);
  EXPECT_EQ(list->numbers.front(), 21u);
  EXPECT_EQ(list->numbers.back(), 2u);
}

// A null hook means that the command is answered without calling one. The command -1 is expected
// for is one that no table knows.
struct ScreenCase {
  const char* name;
  int command;
  const char* hook;  // the hook the command calls, answering `answer`
  long answer;
  int expected;
  const char* then;  // a hook called after, or none
};

class ScreenCommands : public Launch, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ScreenCommands, AnswerAsTheirTableSays) {
  const ScreenCase& c = GetParam();
  // The answer has to be set before the command runs, as the hook is called inside
  // RunScreenCommand.
  if (c.hook != nullptr) core::recording::SetResult(c.hook, c.answer);
  EXPECT_EQ(RunScreenCommand(c.command, nullptr), c.expected);
  if (c.hook != nullptr) {
    EXPECT_FALSE(core::recording::CallsOf(c.hook).empty());
  }
  if (c.then != nullptr) {
    EXPECT_FALSE(core::recording::CallsOf(c.then).empty()) << c.then;
  }
  // An unknown command must not reach any hook, so the whole record of calls is checked and not
  // just one name.
  if (c.expected == -1) {
    EXPECT_TRUE(core::recording::Calls().empty());
  }
}

// A hook's answer can be a further command. 84 after 146 runs the search and ends with 0, while
// 164 after 90 is handed to the caller. An answer that is again 146 would run for ever, so the
// chain is cut and the number returned. For 153 a failure of -1 becomes 0, but the 7 of command 92
// comes back as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenCommands,
    ::testing::Values(ScreenCase{"edit_ends", 146, "RunCommand146", 0, 0, nullptr},
                      ScreenCase{"edit_then_search", 146, "RunCommand146", 84, 0, "RunSearch"},
                      ScreenCase{"stay", 144, nullptr, 0, 144, nullptr},
                      ScreenCase{"unknown", 120, nullptr, 0, -1, nullptr},
                      ScreenCase{"result_is_the_answer", 92, "RunCommand92", 7, 7, nullptr},
                      ScreenCase{"query_failure_counts_as_end", 153, "RunCommand153", -1, 0, nullptr},
                      ScreenCase{"further_command_for_the_caller", 90, "RunCommand90", 164, 164, nullptr},
                      ScreenCase{"endless_chain_is_cut", 146, "RunCommand146", 146, 146, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Launch, RepeatingTheLastSearchTakesItsCountOnce) {
  // The count waits in this context word. It goes in as 0 and is -1 afterwards, which means there
  // is nothing left to take, so a later repeat does not use it again.
  core::SetContextWord(core::kCtxPendingCommand, 0);
  SetProgramState(16);
  EXPECT_EQ(RunScreenCommand(86, nullptr), 0);
  const auto searches = core::recording::CallsOf("RunSearch");
  ASSERT_EQ(searches.size(), 1u);
  EXPECT_EQ(searches[0].args, (std::vector<std::string>{"0", "(null)", "-1"}));
  EXPECT_EQ(core::GetContextWord(core::kCtxPendingCommand), -1);
}

}  // namespace

namespace {

using namespace ql;
using namespace ql::winclient;

// The check-in screen asks for the confirmation (CONTROL field 166): Esc does not leave it,
// F7 books what it shows; a confirmation of "N" books nothing.
class CheckInScreenTest : public Launch {
 protected:
  void SetUp() override {
    Launch::SetUp();
    SetControl(166, "Y");
    // The confirmation runs on a screen of its own and needs the frame, which the other booking
    // tests do without.
    OpenFrame(16);
    AddDocument(5);
  }
};

TEST_F(CheckInScreenTest, EscDoesNotLeaveItAndF7Books) {
  // The script has to be loaded before the booking, because BookDocumentActivity does not return
  // until the screen is left. If Esc left it, the F7 would not be needed.
  winsys::LoadUiScriptText("key Esc\nbox yes \"Leave the screen\"\nkey F7\n");
  BookDocumentActivity(5, 0, 1000, 1060, false, true, false, TaskRecord{}, 0);
  const auto boxes = core::recording::CallsOf("ShowErrorBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].args[0], core::StringText(539));
  ASSERT_EQ(BillingRecords().size(), 1u);
  // The screen showed 60 seconds as one minute, and F7 books it at the usual 10.
  EXPECT_EQ(core::GetFieldNumber(BillingRecords()[0], 51), 10u);
  EXPECT_EQ(Field(5, 30), "N") << "released whatever the booking";
}

TEST_F(CheckInScreenTest, ANoConfirmationBooksNothing) {
  winsys::LoadUiScriptText("type \"N\"\nkey F7\n");
  BookDocumentActivity(5, 0, 1000, 1060, false, true, false, TaskRecord{}, 0);
  // The "N" is an answer and not a mistake, so nothing is stored and no error box appears either.
  EXPECT_TRUE(BillingRecords().empty());
  EXPECT_TRUE(core::recording::CallsOf("ShowErrorBox").empty());
}

}  // namespace

namespace {

using namespace ql;
using namespace ql::winclient;

// No integration serves the retrieval events here: the retrieval fails and files a request.
TEST_F(Launch, AFailedRetrievalFilesOneRestoreRequestAndThenShowsItsDate) {
  // The "A" replaces the "I" that AddDocument gives, which makes the document an archived one.
  AddDocument(8, "MEMO", {{31, "A"}});
  OpenFrame(16);
  RetrieveArchivedDocument(*ReadProfile(8));
  Record restore(core::RecordLength(core::kRestore), 0);
  // The request is read from the table itself, and this also sets the place from which the OpNext
  // further down goes on.
  ASSERT_EQ(core::StepRecord(core::OpFirst, core::kRestore, 1, restore), 0);
  EXPECT_EQ(core::GetFieldNumber(restore, 272), 8u);
  EXPECT_EQ(core::GetFieldText(restore, 274), "ADMIN");
  // The date is kept because the second attempt has to show this same date, not one of its own.
  const std::uint32_t filed = core::GetFieldNumber(restore, 273);
  EXPECT_NE(filed, 0u);
  EXPECT_TRUE(TranscriptContains(core::StringText(3819)));

  // The second attempt finds the request of the first. It adds none and shows message 3820 with
  // the date in place of 3819.
  RetrieveArchivedDocument(*ReadProfile(8));
  // A status other than 0 means there is no record after the first one, so the document has a
  // single request.
  EXPECT_NE(core::StepRecord(core::OpNext, core::kRestore, 1, restore), 0) << "still one request";
  EXPECT_TRUE(TranscriptContains(core::StringText(3820) + " " + core::FormatDateValue(filed)));
  EXPECT_EQ(Field(8, 31), "A") << "still archived";
}

}  // namespace
