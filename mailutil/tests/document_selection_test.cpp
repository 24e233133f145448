// Document selection: the word forms of a request's arguments, the status and access filter,
// the document list of the replies, and the utilities' own access check.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "dos/api.h"
#include "mailutil/document_selection.h"
#include "mailutil/record_layout.h"
#include "mailutil/result_codes.h"
#include "mailutil/stream.h"
#include "mailutil/tests/mailutil_fixture.h"
#include "mailutil/user_access.h"

namespace ql::mailutil::testing {
namespace {

using Numbers = std::vector<std::uint32_t>;
using Words = std::vector<std::string>;
using dos::testing::MakeRecord;
using dos::testing::Record;

// Checks how the words of a request become document numbers, accessible profiles and list lines.
// Tests store PROFILES and USERS records, then let ForEachSpecifiedDocument hand on numbers or
// ForEachSelectedDocument hand on profiles that pass a filter, and compare what the step
// collected. Both walks share context_, which supplies the user, the attachment folder and the
// log. The access check and the list writers are called directly. The defaults here describe an
// internal, public document of ANN that is not in use, so a test states only what differs.
struct Profile {
  std::uint32_t number;
  std::string name = "memo";
  std::string security = "PUBLIC";
  std::string author = "ANN";
  std::string status = "I";
  std::string inUse = "N";
  std::uint32_t compound = 0;
};

class Selection : public MailutilTest {
 protected:
  void SetUp() override {
    MailutilTest::SetUp();
    dataPath_ = MakeDataset("DATA", "DATA1");
    ASSERT_EQ(Open(dataPath_), 0) << ErrorText();
    context_.userCode = "BOB";
    // List file words are looked up in this folder, so tests that need a list write it to
    // mail/users/bob/iparcel on the host side.
    context_.listFolder = "Q:\\MAIL\\USERS\\BOB\\IPARCEL";
    log_ = Stream::Open("Q:\\REPLY.LOG", "w");
    // The context only points at the stream that log_ owns, so log_ must not be replaced or
    // released while a walk may still log.
    context_.log = log_.get();
  }

  // The author's name is stored as the creator too, so both fields agree on who owns the document.
  static void Add(const Profile& p) {
    Record profile = MakeRecord(core::kProfiles, {{profile_field::kName, p.name},
                                                  {profile_field::kSecurity, p.security},
                                                  {profile_field::kAuthor, p.author},
                                                  {profile_field::kCreator, p.author},
                                                  {profile_field::kStatus, p.status},
                                                  {profile_field::kInUse, p.inUse}});
    core::PutFieldNumber(profile, profile_field::kDocumentNumber, p.number);
    core::PutFieldNumber(profile, profile_field::kCompoundGroup, p.compound);
    ASSERT_EQ(dos::ApiAddRecord(core::kProfiles, profile), 0) << ErrorText();
  }

  // Recent documents go into consecutive fields in the given order: {9, 100, 3} fills the first
  // three, and the work list is later expected in that same order.
  static void AddUser(const std::string& code, const Numbers& recent = {}, const std::string& exempt = "N") {
    Record user = MakeRecord(core::kUsers, {{user_field::kUserId, code}, {user_field::kSecurityExempt, exempt}});
    for (std::size_t i = 0; i < recent.size(); ++i)
      core::PutFieldNumber(user, user_field::kFirstRecentDocument + static_cast<int>(i), recent[i]);
    ASSERT_EQ(dos::ApiAddRecord(core::kUsers, user), 0) << ErrorText();
  }

  // Document security with user entries (the letter of string 3652).
  static void ListUsersInSecurity() {
    // The update takes the record as it was read next to the changed one, so the letter is set in
    // a copy and `before` stays as read.
    Record before(core::RecordLength(core::kControl), 0);
    ASSERT_EQ(dos::ApiGetControlRecord(before), 0);
    Record after = before;
    after[control_offset::kSecurityLetter] = 'L';
    ASSERT_EQ(dos::ApiUpdateRecord(core::kControl, before, after), 0) << ErrorText();
  }

  // The step returns 0 to keep the walk going, so `result` receives the walk's own verdict and
  // never a value from the step.
  Numbers Specified(const Words& words, int* result = nullptr) {
    Numbers numbers;
    const int got = ForEachSpecifiedDocument(words, [&](std::uint32_t n) {
      numbers.push_back(n);
      return 0;
    }, context_);
    if (result != nullptr) *result = got;
    return numbers;
  }

  // Works like Specified, but the step receives the whole profile record, so the number has to be
  // read out of it. Only documents that passed the filter arrive here.
  Numbers Selected(const Words& words, std::uint16_t filter, int* result = nullptr) {
    Numbers numbers;
    const int got = ForEachSelectedDocument(words, [&](std::span<std::uint8_t> profile) {
      numbers.push_back(core::GetFieldNumber(profile, profile_field::kDocumentNumber));
      return 0;
    }, filter, context_);
    if (result != nullptr) *result = got;
    return numbers;
  }

  // What the selection logged so far.
  std::string Logged() {
    // Flushing instead of closing leaves the log open, so a test can look at it, run another
    // selection and look again.
    log_->Flush();
    return ReadFile("reply.log");
  }

  std::string dataPath_;
  std::unique_ptr<Stream> log_;
  SelectionContext context_;
};

TEST_F(Selection, EachWordFormNamesItsDocuments) {
  // 6 and 8 are left out, which shows that ranges hand on only numbers that have a profile: "7-"
  // gives 7 and then 9.
  for (std::uint32_t n : {1, 2, 3, 4, 5, 7, 9}) Add({n});
  Add({12, "budget report", "PUBLIC", "ANN", "I", "N", 5});
  Add({20, "budget forecast", "PUBLIC", "ANN", "I", "N", 5});
  Add({30, "annual report", "PUBLIC", "ANN", "I", "N", 5});
  // Document 100 has no profile, so the work list is expected to drop it and give 9 and 3.
  AddUser("BOB", {9, 100, 3});
  WriteFile("mail/users/bob/iparcel/list.txt", "12\r\n  doc 4 of the list\r\n\r\n");

  // A single number is handed on unchecked, as 99 shows, while a range visits existing documents
  // only. An end of 0 means no upper limit, so "25-0" finds 30. Oversized numbers stop at
  // 4294967295: 4294967300 would wrap to 4, and 4294967298 would wrap to 2 and turn "9-" into a
  // backward range. In the two-word case "4" is still handled after the closing parenthesis.
  const struct {
    Words words;
    Numbers numbers;
  } cases[] = {
      {{"4"}, {4}},
      {{"99"}, {99}},
      {{"3-5"}, {3, 4, 5}},
      {{"7-"}, {7, 9, 12, 20, 30}},
      {{"25-0"}, {30}},
      {{"-4"}, {1, 2, 3, 4}},
      {{"2", "9"}, {2, 9}},
      // A number too large for a document number names none, never the one it wraps to.
      {{"4294967300"}, {4294967295}},
      {{"9-4294967298"}, {9, 12, 20, 30}},
      // The work list: only documents that exist, in their order.
      {{"wl"}, {9, 3}},
      {{"WL"}, {9, 3}},
      // A document without a compound group stands alone.
      {{"CD4"}, {4}},
      {{"cd50"}, {}},
      // A list file: the first digits of each line; a blank line hands on 0.
      {{"list.txt"}, {12, 4, 0}},
      // An expression over several words, evaluated once.
      {{"(budget", "AND", "report)", "4"}, {12, 4}},
      {{"(budget", "|", "annual)"}, {12, 20, 30}},
  };
  for (const auto& c : cases) EXPECT_EQ(Specified(c.words), c.numbers) << c.words[0];
  // A compound group: the document and its partners, in the order of the group's key.
  Numbers group = Specified({"cd12"});
  // Only membership of the group is compared. Documents 12, 20 and 30 share compound group 5, so
  // naming one brings in the other two.
  std::sort(group.begin(), group.end());
  EXPECT_EQ(group, (Numbers{12, 20, 30}));
}

TEST_F(Selection, WordsThatNameNothingAreLoggedAndTheWalkGoesOn) {
  Add({3});
  Add({4});
  // The file lies one level above the attachment folder and names document 3. If a word reached
  // it, 3 would show up beside the expected 4.
  WriteFile("mail/users/bob/secret.lst", "3\r\n");
  int result = 0;
  // Documents 3 and 4 exist, but a backward range is not turned round. It is logged and names
  // nothing.
  EXPECT_EQ(Specified({"5-3"}, &result), Numbers{});
  EXPECT_EQ(result, kResultNothingFound);
  // A list file is a plain name inside the attachment folder, nothing else.
  for (const char* word : {"..\\secret.lst", "Q:secret.lst", "\\mail\\users\\bob\\secret.lst", "iparcel/../x",
                           "12a"})
    EXPECT_EQ(Specified({word, "4"}), Numbers{4}) << word;
  // No USERS record was added for BOB in this test, so there is no work list to read. The log
  // names the user, and the walk ends with nothing found.
  EXPECT_EQ(Specified({"wl"}, &result), Numbers{});
  EXPECT_EQ(result, kResultNothingFound);
  const std::string log = Logged();
  EXPECT_NE(log.find("Invalid Range. 5-3\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("List file ..\\secret.lst is not an attachment of the request.\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("List file Q:secret.lst is not an attachment of the request."), std::string::npos);
  EXPECT_NE(log.find("List file iparcel/../x is not an attachment of the request."), std::string::npos);
  // "12a" starts with digits but is not a number, so it is tried as a list file. It is a plain
  // name and passes the folder rule, but there is no such file to open.
  EXPECT_NE(log.find("Cannot open the Document List file: Q:\\MAIL\\USERS\\BOB\\IPARCEL\\12a"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Error in finding user BOB\r\n"), std::string::npos) << log;
}

TEST_F(Selection, AnExpressionThatCannotBeSearchedEndsTheWalkWith200) {
  Add({3, "budget"});
  int result = 0;
  // Words are joined until the closing parenthesis turns up, so "3" is swallowed into the
  // expression, as the logged "(budget 3" shows. Document 3 is therefore not handed on although it
  // exists.
  EXPECT_EQ(Specified({"(budget", "3"}, &result), Numbers{});
  EXPECT_EQ(result, kResultFail);
  // Here the parentheses are balanced, so the length alone, 160 letters and two parentheses,
  // causes the refusal.
  EXPECT_EQ(Specified({"(" + std::string(160, 'a') + ")"}, &result), Numbers{});
  EXPECT_EQ(result, kResultFail);
  // A failed search is logged and the walk goes on.
  EXPECT_EQ(Specified({"(*udget)", "3"}, &result), Numbers{3});
  // The search for "(*udget)" failed, but document 3 reached the step afterwards, so the walk as a
  // whole counts as a success.
  EXPECT_EQ(result, 0);
  const std::string log = Logged();
  EXPECT_NE(log.find("ERROR: Briskfind string missing close parentheses.  (budget 3\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("ERROR: Search string too long. (aaaa"), std::string::npos) << log;
  EXPECT_NE(log.find("Error searching for (*udget)\r\n  Error: (-1, "), std::string::npos) << log;
}

TEST_F(Selection, ARangeIsHandedOnInBatchesThatTheStepCannotDisturb) {
  // Even numbers from 2 to 500 leave a gap after each document, so the walk has to find the next
  // existing one instead of counting up.
  for (std::uint32_t n = 1; n <= 250; ++n) Add({n * 2});
  Numbers expected;
  for (std::uint32_t n = 1; n <= 250; ++n) expected.push_back(n * 2);
  Numbers seen;
  Record other(core::RecordLength(core::kProfiles), 0);
  ForEachSpecifiedDocument(Words{"1-"}, [&](std::uint32_t n) {
    seen.push_back(n);
    // The step reads PROFILES by the same key.
    core::PutFieldNumber(other, profile_field::kDocumentNumber, 2);
    // This lookup moves the position in PROFILES to document 2 in the middle of the walk. A walk
    // that relied on that position would repeat or skip documents, and `seen` would differ from
    // `expected`.
    dos::ApiFindRecord(core::kProfiles, 1, other);
    return 0;
  }, context_);
  EXPECT_EQ(seen, expected);
  // A step's non-zero result ends the walk.
  int calls = 0;
  // The third call returns 7, so the walk passes 7 back at once. The rest of the range and the
  // second word "4" are not visited, which the count of 3 confirms.
  EXPECT_EQ(ForEachSpecifiedDocument(Words{"1-", "4"}, [&](std::uint32_t) { return ++calls == 3 ? 7 : 0; },
                                     context_),
            7);
  EXPECT_EQ(calls, 3);
}

TEST_F(Selection, TheFilterAdmitsByStatusAndAccess) {
  // The letter decides whether security applies and how entries are read. With 'L' the entry
  // "BOB-V" of document 8 counts as a user entry; with 'N' even PRIVATE would give full access.
  ListUsersInSecurity();
  AddUser("BOB");
  Add({1});                                           // internal, not in use, public
  Add({2, "memo", "PUBLIC", "ANN", "A"});             // archived
  Add({3, "memo", "PUBLIC", "ANN", "E"});             // external
  Add({4, "memo", "PUBLIC", "ANN", "I", "Y"});        // in use
  Add({5, "memo", "PUBLIC", "ANN", "I", "C"});        // checked out
  Add({6, "memo", "PRIVATE"});                        // no access
  Add({7, "memo", "SEMIPRIV"});                       // read access only
  Add({8, "memo", "BOB-V PRIVATE"});                  // read access only
  Add({9, "memo", "PRIVATE", "BOB"});                 // the owner's own
  const Words all{"1-"};

  int result = 0;
  // A search accepts every status and read access, so only document 6, to which BOB has no access,
  // is missing.
  EXPECT_EQ(Selected(all, select_filter::kForSearch, &result), (Numbers{1, 2, 3, 4, 5, 7, 8, 9}));
  EXPECT_EQ(result, 0);
  // A check-out needs full access: what BOB may only read is skipped without a message.
  EXPECT_EQ(Selected(all, select_filter::kForCheckOut), (Numbers{1, 3, 9}));
  // A check-in accepts documents 2, 4 and 5, which the check-out refused for their status. It
  // still needs full access, so 6, 7 and 8 drop out.
  EXPECT_EQ(Selected(all, select_filter::kForCheckIn), (Numbers{1, 2, 3, 4, 5, 9}));
  const std::string log = Logged();
  EXPECT_NE(log.find(" Document 2 is Archived.  It can't be processed by this utility.\r\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find(" Document 4 is In Use.  It can't be processed by this utility."), std::string::npos);
  EXPECT_NE(log.find(" Document 5 is Checked Out.  It can't be processed by this utility."), std::string::npos);
  // Refusals over status are logged, but those over access are not, so the log says nothing of
  // documents 6 and 7.
  EXPECT_EQ(log.find("Document 6"), std::string::npos);
  EXPECT_EQ(log.find("Document 7"), std::string::npos);

  // Nothing that reached the step: 512; a missing profile is logged on the way.
  EXPECT_EQ(Selected({"6", "42"}, select_filter::kForSearch, &result), Numbers{});
  // Document 6 exists but is closed to BOB, and 42 has no profile, so the step never ran.
  EXPECT_EQ(result, kResultNothingFound);
  EXPECT_NE(Logged().find("Error reading profile for document 42."), std::string::npos);
}

TEST_F(Selection, TheAccessCheckReadsTheListTheModeAndTheGroups) {
  AddUser("BOB");
  AddUser("BOSS", {}, "Y");
  // Field 125 holds the group, 126 the member and 127 the right. The cases below expect R in SALES
  // to give full access and V in LEGAL to give read access.
  Record member = MakeRecord(core::kSecUser, {{125, "SALES"}, {126, "BOB"}, {127, "R"}});
  ASSERT_EQ(dos::ApiAddRecord(core::kSecUser, member), 0);
  member = MakeRecord(core::kSecUser, {{125, "LEGAL"}, {126, "BOB"}, {127, "V"}});
  ASSERT_EQ(dos::ApiAddRecord(core::kSecUser, member), 0);
  // These profiles are never stored. The check takes the record itself, so a case needs no
  // document number.
  auto profile = [](const std::string& security, const std::string& author = "ANN") {
    Record p = MakeRecord(core::kProfiles, {{profile_field::kSecurity, security},
                                            {profile_field::kAuthor, author}});
    return p;
  };
  Record control(core::RecordLength(core::kControl), 0);
  ASSERT_EQ(dos::ApiGetControlRecord(control), 0);
  // Only a copy in memory gets the letter. The stored control record keeps its own, so the cases
  // cannot influence one another.
  auto withLetter = [&](char letter) {
    Record c = control;
    c[control_offset::kSecurityLetter] = static_cast<std::uint8_t>(letter);
    return c;
  };
  // Order matters in the check: the exemption and the ownership win over PRIVATE, and so does a
  // matching entry that stands before it. "BOB PRIVATE" gives full access under 'L'; under 'G' BOB
  // is sought as a group, none matches, and PRIVATE decides. STAFF matches no group of BOB's and
  // no closing word follows, so the access is none and the reason kNone.
  const struct {
    const char* user;
    std::string security;
    char mode;
    int access;
    AccessReason reason;
  } cases[] = {
      {"BOB", "PRIVATE", 'N', kFullAccess, AccessReason::kSecurityOff},
      {"BOSS", "PRIVATE", 'L', kFullAccess, AccessReason::kExempt},
      {"BOB", "PUBLIC", 'L', kFullAccess, AccessReason::kPublic},
      {"BOB", "PRIVATE", 'L', kNoAccess, AccessReason::kPrivate},
      {"ANN", "PRIVATE", 'L', kFullAccess, AccessReason::kOwner},
      {"BOB", "SEMIPRIV", 'L', kReadAccess, AccessReason::kSemiPrivate},
      {"BOB", "BOB PRIVATE", 'L', kFullAccess, AccessReason::kUserEntry},
      {"BOB", "BOB-V PRIVATE", 'L', kReadAccess, AccessReason::kUserEntry},
      // Without user entries a user code is read as a group.
      {"BOB", "BOB PRIVATE", 'G', kNoAccess, AccessReason::kPrivate},
      {"BOB", "SALES PRIVATE", 'G', kFullAccess, AccessReason::kGroupEntry},
      {"BOB", "LEGAL", 'G', kReadAccess, AccessReason::kGroupEntry},
      {"BOB", "STAFF", 'G', kNoAccess, AccessReason::kNone},
  };
  for (const auto& c : cases) {
    AccessReason reason = AccessReason::kNone;
    const Record c2 = withLetter(c.mode);
    EXPECT_EQ(CheckUserAccess(c.user, profile(c.security), &reason, c2), c.access) << c.user << " " << c.security;
    EXPECT_EQ(reason, c.reason) << c.user << " " << c.security;
  }
}

TEST_F(Selection, TheListHasAHeaderAndTwoLinesADocument) {
  Add({12, "Annual budget", "PUBLIC", "ANN"});
  auto out = Stream::Open("Q:\\LIST.TXT", "w");
  EXPECT_EQ(WriteListHeader(out.get(), context_.log), kResultOk);
  Record profile(core::RecordLength(core::kProfiles), 0);
  // A document number makes the call read that profile into the caller's buffer, which the next
  // line checks.
  EXPECT_EQ(WriteListEntry(12, profile, {}, out.get(), context_.log), kResultOk);
  EXPECT_EQ(core::GetFieldText(profile, profile_field::kName), "Annual budget");
  // Number 0 prints the profile already in the buffer, so this entry comes out identical to the
  // one before.
  EXPECT_EQ(WriteListEntry(0, profile, {}, out.get(), context_.log), kResultOk);
  out->Close();
  // Number, date (none), author, type, application and the custom fields, then the name.
  const std::string entry = "      12" + std::string(16, ' ') + "ANN" + std::string(39, ' ') + "\r\n    Annual budget\r\n";
  // The number takes 8 columns and the empty date 16, which puts ANN at column 24, right under
  // "Author" in the header.
  EXPECT_EQ(ReadFile("list.txt"),
            "Doc #     Created       Author    Type      App       Custom 1    Custom 2    \r\n" + entry + entry);

  EXPECT_EQ(WriteListHeader(nullptr, context_.log), kResultFail);
  // Document 99 has no profile, and that is what gets logged, even though the output stream is
  // absent as well.
  EXPECT_EQ(WriteListEntry(99, profile, {}, nullptr, context_.log), kResultFail);
  EXPECT_EQ(WriteListEntry(12, profile, {}, nullptr, context_.log), kResultFail);
  const std::string log = Logged();
  EXPECT_NE(log.find("Nowhere to print header!"), std::string::npos);
  EXPECT_NE(log.find("Could not find document #99"), std::string::npos);
  EXPECT_NE(log.find("Nowhere to show profile information!"), std::string::npos);
}

}  // namespace
}  // namespace ql::mailutil::testing
