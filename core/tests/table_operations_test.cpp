// The table operations on a connected dataset: the journal, the cascades, comments and caches.
#include "core/table_operations.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/client_requests.h"
#include "core/connection.h"
#include "core/error_state.h"
#include "core/key_builder.h"
#include "core/lookup_caches.h"
#include "core/request_messages.h"
#include "core/request_opcode.h"
#include "core/table_ops_seams.h"
#include "dataset_fixture.h"

namespace ql::core {
namespace {

// A test calls Connect first; the helpers after it build records in memory or work on the open
// dataset.
class TableOperationsTest : public testing::DatasetTest {
 protected:
  // The configuration file switches the journal on, so it has to be written before the connection
  // is opened. Its key and value are taken from the message strings, not spelled out here.
  void Connect(bool journal) {
    if (journal)
      WriteHostFile("data/duroruv.cfg", RequestMessage(3979) + "=" + RequestMessage(3630) + "\r\n");
    SetConnectString("C:\\DATA:ABC");
    ASSERT_EQ(0, open_connection());
    ASSERT_EQ(journal, IsJournalOn());
  }
  // The connection is closed while the dataset still exists, hence before the base class cleans
  // up. This also covers the test whose open fails but stays open.
  void TearDown() override {
    close_connection();
    DatasetTest::TearDown();
  }
  static std::vector<std::uint8_t> User(const char* id, const char* name) {
    auto r = Blank(kUsers);
    PutFieldText(r, 55, id);
    PutFieldText(r, 56, name);
    return r;
  }
  static std::vector<std::uint8_t> Group(const char* id) {
    auto r = Blank(kSecurity);
    PutFieldText(r, 121, id);
    PutFieldText(r, 122, "A group");
    return r;
  }
  static std::vector<std::uint8_t> Member(const char* group, const char* user) {
    auto r = Blank(kSecUser);
    PutFieldText(r, 125, group);
    PutFieldText(r, 126, user);
    return r;
  }
  // Makes the record with this key 1 the current one of the table.
  void FindByKey1(int table, const std::vector<std::uint8_t>& record) {
    // DeleteTableRecord is given only a table number and acts on the current record, so a test
    // must come through here before it deletes.
    std::array<std::uint8_t, kKeyBufferSize> key{};
    ASSERT_GT(BuildKey(table, 1, key, record), 0);
    auto found = Blank(table);
    ASSERT_EQ(0, FindRecord(table, 1, key.data(), found));
  }
  int CountRows(int table) {
    auto r = Blank(table);
    // Setting the current record to 0 makes the physical walk start at the beginning. The walk
    // moves the current record, so a test has to find its record again after counting.
    CurrentRequestState().cursor.currentRecord[table] = 0;
    int n = 0;
    while (SendRecordOp(OpNextPhysical, table, r) == 0) ++n;
    return n;
  }
  // Taking the record by value lets a test pass a temporary, and the caller's copy is not touched.
  static int Add(int table, std::vector<std::uint8_t> record) {
    return AddTableRecord(table, record);
  }
  std::string Journal() { return HostFile("data/duroruv.dat"); }
};

// An entry is the table number, the letter A and the record image: 2 + 252 = 254 bytes. Within the
// image the user id starts at 0 and the name at 9. The size is still 254 after the store record
// has been added.
TEST_F(TableOperationsTest, AddingAUserAppendsOneJournalEntry) {
  Connect(true);
  auto user = User("ANNA", "Anna Berg");
  ASSERT_EQ(0, AddTableRecord(kUsers, user));
  const std::string journal = Journal();
  ASSERT_EQ(2u + 252u, journal.size());
  EXPECT_EQ(kUsers, journal[0]);
  EXPECT_EQ('A', journal[1]);
  EXPECT_EQ("ANNA", std::string(journal.c_str() + 2));
  EXPECT_EQ("Anna Berg", std::string(journal.c_str() + 2 + 9));
  // Tables that are never journalled write nothing.
  auto store = Blank(kStore);
  PutFieldNumber(store, 287, 5);
  ASSERT_EQ(0, AddTableRecord(kStore, store));
  EXPECT_EQ(254u, Journal().size());
}

// A change entry carries two images of 395 bytes, so it is 2 + 2 * 395 = 792 bytes long. Field 162
// begins at the start of the record: its low byte is 0 at position 2 and 77 at position 397. The
// copy of the control record held in memory must change as well.
TEST_F(TableOperationsTest, ChangingControlJournalsBothImagesAndKeepsTheRecord) {
  Connect(true);
  auto before = Blank(kControl);
  ASSERT_EQ(0, ReadControlRecord(before));
  auto after = before;
  PutFieldNumber(after, 162, 77);
  ASSERT_EQ(0, ChangeTableRecord(kControl, before, after));
  const std::string journal = Journal();
  ASSERT_EQ(2u + 2u * 395u, journal.size());
  EXPECT_EQ('C', journal[1]);
  EXPECT_EQ(0, journal[2]) << "before image first";
  EXPECT_EQ(77, journal[2 + 395]);
  EXPECT_EQ(77, CurrentRequestState().controlRecord[0]);
}

TEST_F(TableOperationsTest, DeletingAGroupDeletesItsMembersAndJournalsEveryDelete) {
  Connect(true);
  ASSERT_EQ(0, Add(kSecurity, Group("STAFF")));
  ASSERT_EQ(0, Add(kSecurity, Group("OTHERS")));
  ASSERT_EQ(0, Add(kSecUser, Member("STAFF", "ANNA")));
  ASSERT_EQ(0, Add(kSecUser, Member("OTHERS", "ANNA")));
  ASSERT_EQ(0, Add(kSecUser, Member("STAFF", "BOB")));
  // The five adds are journalled too; only what follows this position belongs to the delete.
  const std::size_t start = Journal().size();
  FindByKey1(kSecurity, Group("STAFF"));
  ASSERT_EQ(0, DeleteTableRecord(kSecurity));

  const std::string journal = Journal().substr(start);
  // One group entry of 2 + 115 bytes and two member entries of 2 + 20 make 161 bytes. The group
  // comes first, then its members, ANNA before BOB.
  ASSERT_EQ(2u + 115u + 2u * (2u + 20u), journal.size());
  EXPECT_EQ(kSecurity, journal[0]);
  EXPECT_EQ('D', journal[1]);
  EXPECT_EQ("STAFF", std::string(journal.c_str() + 2));
  std::size_t at = 2 + 115;
  for (const char* user : {"ANNA", "BOB"}) {
    EXPECT_EQ(kSecUser, journal[at]);
    EXPECT_EQ('D', journal[at + 1]);
    EXPECT_EQ("STAFF", std::string(journal.c_str() + at + 2));
    EXPECT_EQ(user, std::string(journal.c_str() + at + 2 + 9));
    at += 22;
  }
  EXPECT_EQ(1, CountRows(kSecUser)) << "the other group's member stays";
}

TEST_F(TableOperationsTest, WithTheJournalOffNothingIsWritten) {
  Connect(false);
  ASSERT_EQ(0, Add(kUsers, User("ANNA", "Anna")));
  ASSERT_EQ(0, Add(kSecUser, Member("STAFF", "ANNA")));
  FindByKey1(kUsers, User("ANNA", ""));
  ASSERT_EQ(0, DeleteTableRecord(kUsers));
  // The cascade doesn't depend on the journal.
  EXPECT_EQ(0, CountRows(kSecUser)) << "the user's memberships went with the user";
  EXPECT_TRUE(Journal().empty());
}

TEST_F(TableOperationsTest, StoreDeleteRemovesItsFileAndIsNotJournalled) {
  Connect(true);
  // The store record names this file in field 291 without a folder; the delete looks for it in sf
  // under the data folder. As the file has content, reading it back empty means it is gone.
  WriteHostFile("data/sf/doc1.txt", "content");
  auto store = Blank(kStore);
  PutFieldNumber(store, 287, 9);
  PutFieldText(store, 291, "DOC1.TXT");
  ASSERT_EQ(0, AddTableRecord(kStore, store));
  FindByKey1(kStore, store);
  ASSERT_EQ(0, DeleteTableRecord(kStore));
  EXPECT_TRUE(HostFile("data/sf/doc1.txt").empty());
  EXPECT_TRUE(Journal().empty());
}

// The first argument of WriteComment is the comment to follow. With 0 a new chain starts and its
// number is put into field 43 of the profile in memory; with an existing number the new comment is
// attached behind it. ReadComment returns the number of the next comment, and 0 at the end of the
// chain.
TEST_F(TableOperationsTest, CommentsChainAndDeleteWithTheirProfile) {
  Connect(false);
  auto profile = Blank(kProfiles);
  PutFieldNumber(profile, 1, 42);
  ASSERT_EQ(0, AddTableRecord(kProfiles, profile));
  const long first = WriteComment(0, kProfiles, profile, "first remark");
  ASSERT_GT(first, 0);
  EXPECT_EQ(static_cast<std::uint32_t>(first), GetFieldNumber(profile, 43));
  const long second = WriteComment(first, kProfiles, profile, "second remark");
  ASSERT_GT(second, 0);
  std::string text;
  EXPECT_EQ(second, ReadComment(first, text));
  EXPECT_EQ("first remark", text);
  EXPECT_EQ(0, ReadComment(second, text));
  EXPECT_EQ("second remark", text);
  // Link the chain to the stored profile, then delete the profile: the chain goes with it.
  ASSERT_EQ(0, WriteComment(first, kProfiles, profile, nullptr));
  FindByKey1(kProfiles, profile);
  ASSERT_EQ(0, DeleteTableRecord(kProfiles));
  EXPECT_EQ(0, CountRows(kComment));
  EXPECT_EQ(0, CountRows(kProfiles));
  // The number 0 stands for no chain and must be accepted.
  DeleteCommentChain(0);
}

TEST_F(TableOperationsTest, LookupsFollowChangesOfTheTable) {
  Connect(false);
  auto user = User("ANNA", "Anna");
  ASSERT_EQ(0, AddTableRecord(kUsers, user));
  auto found = Blank(kUsers);
  // This lookup fills the cache, so the one after the change could return the old name if the
  // change did not drop the entry. The delete at the end is checked the same way.
  ASSERT_EQ(0, LookupUser("ANNA", found));
  EXPECT_EQ("Anna", GetFieldText(found, 56));
  auto changed = found;
  PutFieldText(changed, 56, "Anna Berg");
  FindByKey1(kUsers, user);
  ASSERT_EQ(0, ChangeTableRecord(kUsers, found, changed));
  ASSERT_EQ(0, LookupUser("ANNA", found));
  EXPECT_EQ("Anna Berg", GetFieldText(found, 56)) << "a change invalidates the cache";
  EXPECT_EQ(-1, LookupUser("", found)) << "an empty code never matches an empty slot";
  FindByKey1(kUsers, user);
  ASSERT_EQ(0, DeleteTableRecord(kUsers));
  EXPECT_EQ(-1, LookupUser("ANNA", found));
}

}  // namespace
}  // namespace ql::core

namespace ql::core {
namespace {

// Replaces the document event service with one that notes each event number and returns a prepared
// answer. The answers and the list are static because the lambda captures nothing. Only the list
// is cleared in SetUp, so a test that relies on an answer sets it itself.
class ProfileDeleteTest : public TableOperationsTest {
 protected:
  static inline std::vector<int> events;
  static inline int event6 = 0, event7 = 0;
  void SetUp() override {
    TableOperationsTest::SetUp();
    events.clear();
    CurrentTableOpsServices().runDocumentEvent = [](int event, std::uint32_t, int) {
      events.push_back(event);
      return event == 6 ? event6 : event7;
    };
  }
  void TearDown() override {
    // The services are shared beyond this fixture, so the defaults are put back for the tests that
    // follow.
    CurrentTableOpsServices() = TableOpsServices{};
    TableOperationsTest::TearDown();
  }
  // Stores a profile with one comment. The second WriteComment has no text and only saves the
  // link, which until then exists just in the profile in memory.
  std::vector<std::uint8_t> AddProfile(const char* status) {
    auto profile = Blank(kProfiles);
    PutFieldNumber(profile, 1, 42);
    PutFieldText(profile, 31, status);
    EXPECT_EQ(0, AddTableRecord(kProfiles, profile));
    EXPECT_GT(WriteComment(0, kProfiles, profile, "remark"), 0);
    EXPECT_EQ(0, WriteComment(GetFieldNumber(profile, 43), kProfiles, profile, nullptr));
    return profile;
  }
};

// The status letter is the first character of message 3659, and with it the delete runs event 6.
// When that returns -1, event 7 asks about the file. Answers 0 and -2 both stop the delete with
// -1, and profile and comment stay.
TEST_F(ProfileDeleteTest, RefusedFileDeleteKeepsEverything) {
  Connect(false);
  const std::string internal = RequestMessage(3659).substr(0, 1);
  auto profile = AddProfile(internal.c_str());
  event6 = -1;
  // The file is there (0), or its event could not tell (-2: silent, no application).
  for (const int answer : {0, -2}) {
    events.clear();
    event7 = answer;
    FindByKey1(kProfiles, profile);
    EXPECT_EQ(-1, DeleteTableRecord(kProfiles)) << answer;
    EXPECT_EQ((std::vector<int>{6, 7}), events);
    EXPECT_EQ(1, CountRows(kProfiles));
    EXPECT_EQ(1, CountRows(kComment));
  }

  // Answer -1 lets the delete go on with result 1 instead of 0, and message 694 as the last error
  // text tells the caller that something was left behind.
  events.clear();
  event7 = -1;  // the file is gone from view: the profile goes, the file stays
  FindByKey1(kProfiles, profile);
  EXPECT_EQ(1, DeleteTableRecord(kProfiles));
  EXPECT_EQ(RequestMessage(694), LastErrorText());
  EXPECT_EQ(0, CountRows(kProfiles));
  EXPECT_EQ(0, CountRows(kComment));
}

// Status "A" skips both events, but the comment chain is still deleted along with the profile.
TEST_F(ProfileDeleteTest, ProfileOfAnotherStatusRunsNoEvent) {
  Connect(false);
  auto profile = AddProfile("A");
  FindByKey1(kProfiles, profile);
  EXPECT_EQ(0, DeleteTableRecord(kProfiles));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(0, CountRows(kComment));
}

}  // namespace
}  // namespace ql::core

namespace ql::core {
namespace {

TEST_F(TableOperationsTest, ACommentThatCannotBeLinkedIsTakenOutAgain) {
  Connect(false);
  auto profile = Blank(kProfiles);
  PutFieldNumber(profile, 1, 7);
  // Cleared so that the number checked below can only come from this call. Comment 999 does not
  // exist, so there is nothing to attach the new comment to, and no row may remain.
  SetErrorNumber(0);
  EXPECT_EQ(-1, WriteComment(999, kProfiles, profile, "orphan"));
  EXPECT_EQ(kErrCommentLink, ErrorNumber());
  EXPECT_EQ(0, CountRows(kComment));
}

TEST_F(TableOperationsTest, ASecurityWordUsedAsUserIdFailsTheOpenButLeavesItOpen) {
  Connect(false);
  // Adding such a user is accepted; the check comes with the next open, which is why the test
  // closes and connects again.
  ASSERT_EQ(0, Add(kUsers, User(RequestMessage(3649).c_str(), "Private")));
  close_connection();
  // Drops the boxes recorded so far, so the single one expected below comes from the second open.
  recording::Reset();
  SetConnectString("C:\\DATA:ABC");
  EXPECT_EQ(-1, open_connection());
  ASSERT_EQ(1u, Boxes().size());
  EXPECT_EQ("2:" + RequestMessage(837), Boxes()[0]);
  EXPECT_EQ(kTransportFil, CurrentRequestState().transportType) << "the caller closes it";
}

TEST_F(TableOperationsTest, CopyFileBlocksTakesProgramTextPathsAndKeepsTheBytes) {
  // The programs hold ANSI text: an e-acute (0xE9) names the host file "caf\u00e9.txt".
  std::string content(5000, 'x');
  // The last byte differs from the rest, so a copy that lost or repeated part of its final block
  // would not compare equal.
  content[4999] = 'y';
  WriteHostFile("data/caf\xC3\xA9.txt", content);
  EXPECT_EQ(0, CopyFileBlocks("C:\\DATA\\caf\xE9.txt", "C:\\DATA\\copy\xE9.txt", true));
  EXPECT_TRUE(content == HostFile("data/copy\xC3\xA9.txt"));
}

}  // namespace
}  // namespace ql::core
