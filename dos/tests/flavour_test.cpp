// The DOS flavour inside the library's sessions: a lock held elsewhere is waited for without
// asking, and sets are held to the DOS limit of 32,008 bytes.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/flavour.h"
#include "core/recording_hooks.h"
#include "core/region_lock.h"
#include "dos/api.h"
#include "dos/tests/dos_fixture.h"
#include "platform/dosfs/dosfs.h"

namespace ql::dos::testing {
namespace {

class FlavourTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    ASSERT_EQ(Open(MakeDataset("A", "DOCA")), 0);
  }
  void TearDown() override {
    core::SetLockWait(nullptr);
    DosTest::TearDown();
  }
};

std::size_t MembersOf(const char* word) {
  std::array<std::uint8_t, 21> term{};
  std::memcpy(term.data(), word, std::strlen(word));
  const std::vector<std::uint8_t> set = core::SearchWord(term.data());
  return set.size() < 4 ? 0 : set[0] | set[1] << 8 | set[2] << 16 | set[3] << 24;
}

TEST_F(FlavourTest, ALockHeldElsewhereIsWaitedForBeyondOneSeries) {
  const int holder = dosfs::Open("Q:\\A\\USERS.DAT", dosfs::kReadWrite);
  ASSERT_GE(holder, 0);
  ASSERT_TRUE(dosfs::LockRegion(holder, 0, 10));
  int waits = 0;
  core::SetLockWait([&](std::uint32_t) {
    if (++waits == 2 * core::kLockAttemptsPerSeries) dosfs::UnlockRegion(holder, 0, 10);
  });
  Record user = MakeRecord(core::kUsers, {{55, "ANN"}});
  EXPECT_EQ(ApiAddRecord(core::kUsers, user), 0);
  EXPECT_EQ(waits, 2 * core::kLockAttemptsPerSeries);
  // Nothing was asked: the DOS library has no one to ask.
  EXPECT_TRUE(core::recording::Calls().empty());
  dosfs::Close(holder);
}

TEST_F(FlavourTest, SetsAreHeldToTheDosLimit) {
  EXPECT_EQ(PostSpread("SMALL%1", 20000), 0);
  EXPECT_EQ(MembersOf("SMALL%1"), 80000u);

  // A posting the Windows programs made larger than the DOS limit is not read here.
  core::SetFlavour(core::BuildKind::Windows);
  ASSERT_EQ(PostSpread("HUGE%1", 40000), 0);
  ASSERT_EQ(MembersOf("HUGE%1"), 160000u);
  core::SetFlavour(core::BuildKind::Dos);
  EXPECT_EQ(MembersOf("HUGE%1"), 0u);
}

}  // namespace
}  // namespace ql::dos::testing
