// Sessions: each keeps its own cursor, error, caches and connection while the caller moves
// between them; the caller's file reservations follow it; the table holds 20.
#include <array>
#include <string>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "dos/api.h"
#include "dos/session_table.h"
#include "dos/tests/dos_fixture.h"

namespace ql::dos::testing {
namespace {

constexpr int kUserId = 55;
constexpr int kControlDatabaseId = 171;

std::string UserOf(const Record& user) { return core::GetFieldText(user, kUserId); }

// The database id of the CONTROL record the session's connection read.
std::string DatabaseIdOfSession() {
  Record control(core::RecordLength(core::kControl), 0);
  EXPECT_EQ(ApiGetControlRecord(control), 0);
  return core::GetFieldText(control, kControlDatabaseId);
}

// How many more places the caller can reserve in the current session's open-file list; the
// reservations are given back again.
int FreeReservations() {
  int taken = 0;
  while (taken < 40 && ApiRequestHandle() == 0) ++taken;
  for (int i = 0; i < taken; ++i) EXPECT_EQ(ApiReleaseHandle(), 0);
  return taken;
}

class SessionTableTest : public DosTest {};

TEST_F(SessionTableTest, InterleavedSessionsKeepTheirOwnCursorErrorCachesAndConnection) {
  const std::array<std::string, 3> ids{"DOCA", "DOCB", "DOCC"};
  std::array<std::string, 3> paths;
  for (int d = 0; d < 3; ++d) {
    paths[d] = MakeDataset("D" + std::to_string(d), ids[d]);
    for (const char* user : {"ANN", "BOB", "CAT"})
      AddWithTool("D" + std::to_string(d), "USERS", {"55=" + std::string(1, "XYZ"[d]) + user});
  }
  std::array<int, 3> slots{};
  for (int d = 0; d < 3; ++d) {
    slots[d] = d == 0 ? 0 : CreateSession();
    ASSERT_EQ(slots[d], d);
    ASSERT_EQ(Open(paths[d]), 0) << ErrorText();
  }

  // Each session walks its own USERS index: the walks interleave, the positions stay.
  std::array<Record, 3> cursors;
  for (int d : {2, 0, 1}) {
    ASSERT_EQ(SelectSession(slots[d]), 0);
    cursors[d] = MakeRecord(core::kUsers, {{kUserId, std::string(1, "XYZ"[d]) + "ANN"}});
    ASSERT_EQ(ApiFindRecord(core::kUsers, 1, cursors[d]), 0);
  }
  for (const char* expected : {"BOB", "CAT"}) {
    for (int d : {2, 0, 1}) {
      ASSERT_EQ(SelectSession(slots[d]), 0);
      ASSERT_EQ(ApiNextRecord(core::kUsers, 1, cursors[d]), 0);
      EXPECT_EQ(UserOf(cursors[d]), std::string(1, "XYZ"[d]) + expected);
    }
  }
  for (int d = 0; d < 3; ++d) {
    ASSERT_EQ(SelectSession(slots[d]), 0);
    EXPECT_NE(ApiNextRecord(core::kUsers, 1, cursors[d]), 0);
  }

  // Errors of one session stay there.
  ASSERT_EQ(SelectSession(slots[1]), 0);
  Record refused = MakeRecord(core::kComment);
  EXPECT_EQ(ApiFindRecord(core::kComment, 1, refused), kApiTableRefused);
  ASSERT_EQ(SelectSession(slots[2]), 0);
  Record missing = MakeRecord(core::kUsers, {{kUserId, "NOBODY"}});
  EXPECT_EQ(ApiFindRecord(core::kUsers, 1, missing), kApiFailed);
  EXPECT_EQ(ApiGetErrorCode(), -101);
  EXPECT_EQ(ErrorText(), "");
  ASSERT_EQ(SelectSession(slots[1]), 0);
  EXPECT_EQ(ErrorText(), "This table cannot be reached through the library");

  // Each keeps the CONTROL record of its own dataset, and reads its own tables.
  for (int d = 0; d < 3; ++d) {
    ASSERT_EQ(SelectSession(slots[d]), 0);
    EXPECT_EQ(DatabaseIdOfSession(), ids[d]);
    Record user = MakeRecord(core::kUsers, {{kUserId, std::string(1, "XYZ"[d]) + "BOB"}});
    EXPECT_EQ(ApiFindRecord(core::kUsers, 1, user), 0);
    Record other = MakeRecord(core::kUsers, {{kUserId, std::string(1, "XYZ"[(d + 1) % 3]) + "BOB"}});
    EXPECT_EQ(ApiFindRecord(core::kUsers, 1, other), kApiFailed);
  }
}

TEST_F(SessionTableTest, TheTwentyFirstSessionIsRefused) {
  for (int n = 0; n < kSessionSlots; ++n) ASSERT_EQ(CreateSession(), n);
  EXPECT_EQ(CreateSession(), kApiNoFreeSession);
  EXPECT_EQ(SelectSession(kSessionSlots), kApiBadParameter);
  // A freed slot is taken again.
  ASSERT_EQ(SelectSession(7), 0);
  EXPECT_EQ(CloseSession(), kApiNotInitialised);
  EXPECT_EQ(CreateSession(), 7);
}

TEST_F(SessionTableTest, AClosedSessionGivesWayToAFreshOneWithoutAConnection) {
  const std::string path = MakeDataset("A", "DOCA");
  ASSERT_EQ(Open(path), 0);
  Record refused = MakeRecord(core::kControl);
  EXPECT_EQ(ApiFindRecord(core::kControl, 1, refused), kApiTableRefused);
  EXPECT_EQ(CloseSession(), 0);

  // The next entry makes a new session: no error text, and nothing answers without a
  // connection, not even the built-in workstation.
  EXPECT_EQ(ErrorText(), "");
  Record workstation = MakeRecord(core::kWorkstation, {{128, "(COLOR)"}});
  EXPECT_EQ(ApiFindRecord(core::kWorkstation, 1, workstation), kApiFailed);
  EXPECT_EQ(ApiTerminate(), kApiNotInitialised);
  EXPECT_EQ(CloseSession(), kApiNotInitialised);
}

TEST_F(SessionTableTest, ReleasingTheSessionsLeavesNoDatasetCounted) {
  const std::string a = MakeDataset("A", "DOCA");
  const std::string b = MakeDataset("B", "DOCB");
  ASSERT_EQ(Open(a), 0);
  ASSERT_EQ(CreateSession(), 1);
  ASSERT_EQ(Open(b), 0);
  EXPECT_EQ(OpenCount("b"), 1);
  EXPECT_EQ(ReleaseSessions(kReleaseAll), 0);
  EXPECT_EQ(OpenCount("a"), 0);
  EXPECT_EQ(OpenCount("b"), 0);
  EXPECT_EQ(CurrentSessionSlot(), -1);
}

TEST_F(SessionTableTest, TheCallersReservationsFollowItAndTheListHoldsThirteen) {
  const std::string a = MakeDataset("A", "DOCA");
  const std::string b = MakeDataset("B", "DOCB");
  ASSERT_EQ(Open(a), 0);
  // Thirteen places, one taken by the open string file.
  EXPECT_EQ(FreeReservations(), 12);
  ASSERT_EQ(ApiRequestHandle(), 0);
  ASSERT_EQ(ApiRequestHandle(), 0);
  EXPECT_EQ(FreeReservations(), 10);

  // Closing one dataset and opening the next keeps the two reservations.
  ASSERT_EQ(CloseSession(), 0);
  ASSERT_EQ(Open(b), 0);
  EXPECT_EQ(FreeReservations(), 10);

  // Moving between two open sessions neither loses nor multiplies them.
  const int first = CurrentSessionSlot();
  const int second = CreateSession();
  ASSERT_EQ(Open(a), 0);
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(SelectSession(first), 0);
    EXPECT_EQ(FreeReservations(), 10);
    ASSERT_EQ(SelectSession(second), 0);
    EXPECT_EQ(FreeReservations(), 10);
  }
  EXPECT_EQ(ApiReleaseHandle(), 0);
  EXPECT_EQ(ApiReleaseHandle(), 0);
  // The library's own reservation is not the caller's to give back.
  EXPECT_EQ(ApiReleaseHandle(), kApiFailed);
  EXPECT_EQ(FreeReservations(), 12);
}

}  // namespace
}  // namespace ql::dos::testing
