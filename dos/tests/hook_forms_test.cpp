// The DOS forms of the hooks with a value of their own, and what the DOS library's executing
// side refuses.
#include <string>
#include <vector>

#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/hooks.h"
#include "core/record_fields.h"
#include "core/session_context.h"
#include "dos/api.h"
#include "dos/hook_forms.h"
#include "dos/tests/dos_fixture.h"

namespace ql::dos::testing {
namespace {

// Checks three groups of DOS answers: the rights table and the hooks with fixed values, the tables
// a request may not name, and the refusals around opening and recreating. The rights case opens a
// dataset before it fills the session's context item, which both the byte test and the hook then
// read. The last case stores a row first, so that the refused recreation can be judged by what is
// still on disk.
class HookFormsTest : public DosTest {};

TEST_F(HookFormsTest, TheRightsTableIsTestedWithinItsSixtyFourBytes) {
  ASSERT_EQ(Open(MakeDataset("A", "DOCA")), 0);
  std::vector<std::uint8_t> rights(core::ContextItemSize(core::kCtxRightsTable), 0);
  rights[5] = 0x0C;
  rights[63] = 0x80;
  core::SetContextItem(core::kCtxRightsTable, rights);
  struct Case {
    int byteIndex, row, mask, answer;
  };
  // A row is four bytes wide, so row 1, byte 1 is byte 5, and row 15, byte 3 is byte 63, the last.
  // Row 16 begins at 64, just past the end, and answers 0. The answer is the masked byte, not a
  // yes or no: 0x0C with mask 0x04 gives 0x04.
  for (const Case& c : {Case{1, 1, 0xFF, 0x0C}, Case{5, 0, 0x04, 0x04}, Case{5, 0, 0x01, 0},
                        Case{3, 15, 0x80, 0x80}, Case{0, 16, 0xFF, 0}, Case{64, 0, 0xFF, 0},
                        Case{-1, 2, 0xFF, 0}, Case{1, -1, 0xFF, 0}}) {
    EXPECT_EQ(TestRightsTableByte(c.byteIndex, c.row, c.mask), c.answer)
        << c.byteIndex << " " << c.row;
  }
  // The hook is the same test.
  EXPECT_EQ(core::hooks::TestRightsTable(1, 1, 0x0F), 0x0C);
  EXPECT_EQ(core::hooks::TestRightsTable(0, 16, 0xFF), 0);
  // The rights set of the Windows client is not consulted: no right is held.
  EXPECT_EQ(core::hooks::HasUserRight(42), 0);
  EXPECT_EQ(core::hooks::QueryClientKind(), 1);
  EXPECT_EQ(core::hooks::GetCursorShape(), -1);
  EXPECT_EQ(core::hooks::ProvideIncludeFile("X.INC"), -1);
}

TEST_F(HookFormsTest, OnlyTheLibrarysOwnTablesAreRejected) {
  for (int table = 0; table < core::kTableCount; ++table) {
    const bool own = table == 6 || table == 11 || table == 12 || table == 14;
    EXPECT_EQ(RejectRequestType(table), own ? kApiTableRefused : 0) << table;
  }
  EXPECT_EQ(RejectRequestType(-1), kApiBadParameter);
}

TEST_F(HookFormsTest, TheNetworkTransportsAreNotAvailableAndNoTableIsRecreated) {
  const std::string path = MakeDataset("A", "DOCA");
  AddWithTool("A", "STORE", {"287=7", "288=KEEP"});
  for (const char* transport : {":CVB", ":IN", ":DEC"}) {
    EXPECT_EQ(Open("SRV:DOCA" + std::string(transport)), kApiCannotOpenDataset) << transport;
    EXPECT_EQ(ErrorText(), "The dataset could not be opened");
  }
  // The same dataset opens after three failed opens.
  ASSERT_EQ(Open(path), 0);
  EXPECT_EQ(core::RecreateTable(core::kStore), -1);
  EXPECT_NE(DumpWithTool("A", "STORE").find("KEEP"), std::string::npos);
}

}  // namespace
}  // namespace ql::dos::testing
