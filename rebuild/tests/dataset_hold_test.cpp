// Holding the dataset: the counters given back are the ones saved before the hold, less the
// sessions that closed meanwhile, and the scan flag never outlives the hold.
#include <gtest/gtest.h>

#include "core/control_counters.h"
#include "core/engine_state.h"
#include "platform/winsys/tests/test_support.h"
#include "rebuild/dialog_templates.h"
#include "rebuild/exclusive_use.h"
#include "rebuild/rebuild_state.h"
#include "rebuild/tests/local_dataset.h"

namespace {

using namespace ql;

class DatasetHoldTest : public winsys::testing::WinsysTest {
 protected:
  void SetUp() override {
    WinsysTest::SetUp();
    ASSERT_TRUE(dataset_.Made());
    rebuild::RegisterRebuildTemplates();
    rebuild::State() = rebuild::RebuildState{};
  }
  rebuild::testing::LocalDataset dataset_;
};

TEST_F(DatasetHoldTest, SessionsThatCloseMeanwhileAreNotGivenBack) {
  dataset_.WriteCounters(2, 5);
  ASSERT_EQ(dataset_.Open(), 0);
  winsys::LoadUiScriptText("dialog Mend9Dlg\npress 1\n");
  {
    rebuild::DatasetHold hold;
    ASSERT_EQ(hold.Take(true), 0);
    EXPECT_TRUE(core::CurrentEngineState().scanFlag);
    EXPECT_EQ(dataset_.OpenCount(), -2);
    ASSERT_EQ(core::CountSessionOut(), 0);  // one of the other two leaves
  }
  EXPECT_FALSE(core::CurrentEngineState().scanFlag);
  EXPECT_EQ(dataset_.OpenCount(), 2) << "this session and the one still there";
  dataset_.Close();
  EXPECT_EQ(dataset_.OpenCount(), 1);
}

TEST_F(DatasetHoldTest, ClosingTheConnectionGivesBackAnActiveHold) {
  ASSERT_EQ(dataset_.Open(), 0);
  rebuild::DatasetHold hold;
  ASSERT_EQ(hold.Take(true), 0);  // the only session: nothing is asked
  EXPECT_EQ(dataset_.OpenCount(), -2);
  rebuild::CloseConnectionReleasingHold();  // what a fatal error calls
  EXPECT_FALSE(hold.IsHeld());
  EXPECT_FALSE(core::CurrentEngineState().scanFlag);
  EXPECT_EQ(dataset_.OpenCount(), 0);
}

}  // namespace
