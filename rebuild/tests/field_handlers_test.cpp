// The rebuild tool's field handlers on the choice block: the mode and its form, the table
// slots with their refusal of a repeated table, and the second directory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/data_dictionary.h"
#include "core/flavour.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "platform/dosfs/tests/temp_drive.h"
#include "platform/winsys/host_paths.h"
#include "platform/winsys/tests/test_support.h"
#include "platform/winsys/window.h"
#include "rebuild/field_handlers.h"
#include "rebuild/rebuild_state.h"
#include "winclient/client_state.h"
#include "winclient/field_engine.h"
#include "winclient/field_list.h"
#include "winclient/text_window.h"
#include "winclient/window_classes.h"
#include "winclient/window_layer.h"

namespace {

using namespace ql;
using namespace ql::rebuild;
using winclient::kOpFinalCheck;
using winclient::kOpLeave;

// Drives the handlers without the choice dialog. A handler answers 0 when it takes the text and -1
// when it refuses it, and what it took is read back from State().choice. The window layer is reset
// on both sides of a test because it too outlives the fixture.
class FieldHandlersTest : public winsys::testing::WinsysTest {
 protected:
  void SetUp() override {
    WinsysTest::SetUp();
    core::SetFlavour(core::BuildKind::Windows);
    const std::string dir = winsys::ExecutableDirectory() + "/";
    core::OpenStringFiles(dir + "quilsys.ctx", dir + "mendql.ctx");
    State() = RebuildState{};
    winclient::ResetWindowLayer();
  }
  void TearDown() override {
    winclient::ResetWindowLayer();
    core::CloseStringFiles();
    WinsysTest::TearDown();
  }
  // Leaves a field holding the given text, as if the user had typed it and moved on. The window
  // passed is null, so this suits only checks that need no form around the field.
  static int Leave(int field, int handler, const std::string& text) {
    ChoiceField f(field, handler);
    // Copies at most one byte less than the buffer holds, which keeps the last byte for the
    // terminator.
    std::strncpy(f.value, text.c_str(), sizeof f.value - 1);
    return CallRebuildFieldHandler(nullptr, &f.node, f.value, kOpLeave);
  }
};

// Upper and lower case do not matter in the match. The last call uses a valid text, so only the
// unknown handler id can cause its refusal.
TEST_F(FieldHandlersTest, TheModeIsTheCodeOfTheEntryTyped) {
  EXPECT_EQ(Leave(-1, kModeHandler, "scan tables ONLY"), 0);
  EXPECT_EQ(State().choice.Mode(), 'N');
  EXPECT_EQ(Leave(-1, kModeHandler, "Rebuild everything"), -1);
  EXPECT_EQ(State().choice.Mode(), 'N') << "a refused text leaves the mode";
  EXPECT_EQ(Leave(-1, 99, "Scan tables only"), -1) << "an id that is none of the three";
}

TEST_F(FieldHandlersTest, TableFieldsFillTheirSlotsOnceEach) {
  EXPECT_EQ(Leave(TableSlotField(0), kTableHandler, core::StringText(core::TableLabelId(2))), 0);
  EXPECT_EQ(State().choice.Slot(0), 2);
  EXPECT_EQ(Leave(TableSlotField(1), kTableHandler, core::StringText(core::TableLabelId(2))), -1);
  EXPECT_EQ(winclient::MessageBuffer(), core::StringText(616)) << "a repeated table";
  EXPECT_EQ(Leave(TableSlotField(1), kTableHandler, ""), 0);
  EXPECT_EQ(State().choice.Slot(1), -1) << "a blank field frees its slot";
  // The all-tables text works from whichever table field it is typed in, here the fourth. It
  // overwrites every slot with its own number, so slot 0 goes from 2 back to 0 and the check for
  // repeats does not stand in the way.
  EXPECT_EQ(Leave(TableSlotField(3), kTableHandler, core::StringText(4010)), 0);
  for (int k = 0; k < kTableSlots; ++k) EXPECT_EQ(State().choice.Slot(k), k) << "all tables";

  // Formatting runs the other way, from slot to text: slot 5 still holds table 5 from the step
  // above, and its label must appear in the value.
  ChoiceField f(TableSlotField(5), kTableHandler);
  EXPECT_EQ(CallRebuildFieldHandler(nullptr, &f.node, f.value, winclient::kOpFormat), 0);
  EXPECT_EQ(std::string(f.value), core::StringText(core::TableLabelId(5)));
}

TEST_F(FieldHandlersTest, TheFormFollowsTheModeAndTheSecondDirectoryMustExist) {
  std::vector<std::uint8_t> image(core::ContextSize(), 0);
  core::CreateContext(image);
  // A form of texts of its own: the mode, the prompt, the directory, three table fields.
  ASSERT_TRUE(winclient::RegisterClientClasses(winsys::GetProgramInstance()));
  winclient::TextWindow* w = winclient::OpenTextWindow(0, 0, 12, 60, 6);
  // The order matters, since the checks below reach the fields by position from fieldHead: mode,
  // prompt, directory, then the three table fields. The empty entry ends the list.
  const winclient::LayoutEntry layout[] = {
      {1, 1, 0, -1, kModeHandler, "________________________________________"},
      {1, 2, 0, kDirectoryPromptField, kPathHandler, "_"},
      {1, 3, 0, kDirectoryField, kPathHandler, "_____________________________"},
      {1, 4, 0, TableSlotField(0), kTableHandler, "____________"},
      {20, 4, 0, TableSlotField(1), kTableHandler, "____________"},
      {1, 5, 0, TableSlotField(2), kTableHandler, "____________"},
      {}};
  const winclient::LocalField fields[] = {{'a', 0, 41},    {'a', 50, 88},   {'a', 140, 2}, {'a', 142, 2},
                                          {'a', 150, 13},  {'a', 170, 13},  {'a', 190, 13}};
  winclient::FormatLayoutFields(w, layout, fields);
  // Backs the form's fields while the window is open. The last one starts at 190 and takes 13
  // bytes, so it ends at 203, inside the 256.
  std::vector<std::uint8_t> form(256, 0);
  winclient::Layer().currentRecord = form.data();
  ChoiceField mode(-1, kModeHandler);
  std::strcpy(mode.value, core::StringText(4012).c_str());  // full text only
  // Called directly with the window, because the handler has to reach the other fields of the form
  // to hide or show them.
  ASSERT_EQ(ModeFieldHandler(w, w->fieldHead, mode.value, kOpLeave), 0);
  EXPECT_EQ(State().choice.Mode(), 'S');
  int hidden = 0;
  // Three steps from the head skip the mode, the prompt and the directory, so the count covers
  // table fields only.
  for (winclient::FieldNode* n = w->fieldHead->next->next->next; n != nullptr; n = n->next)
    if (n->flags & winclient::kFieldHidden) ++hidden;
  EXPECT_EQ(hidden, 3) << "every table field is hidden";
  EXPECT_TRUE(w->fieldHead->next->next->flags & winclient::kFieldHidden) << "no second directory in mode S";

  // Text 4010 serves twice: in the mode field it selects mode A, in a table field it means all
  // tables. Here it also fills the slots, which slot 7 shows.
  std::strcpy(mode.value, core::StringText(4010).c_str());
  ASSERT_EQ(ModeFieldHandler(w, w->fieldHead, mode.value, kOpLeave), 0);
  EXPECT_EQ(w->fieldHead->next->next->next->flags, 0) << "mode A offers the tables again";
  EXPECT_EQ(State().choice.Slot(7), 7);
  // The layer must not keep a pointer into form, which is gone before TearDown runs.
  winclient::Layer().currentRecord = nullptr;
  winclient::CloseTextWindow(w);

  // The directory last: the temporary drive takes the place of drive C:.
  dosfs::testing::TempDrive drive;
  // Writing a file creates the folder around it, so C:\SECOND exists on the temporary drive while
  // C:\MISSING does not.
  drive.WriteHostFile("second/.keep", "");
  core::SetContextText(core::kCtxDataDirectory, "C:\\SECOND");
  // The step above left mode A, so the mode that uses a second directory is set by hand.
  State().choice.SetMode('D');
  EXPECT_EQ(Leave(kDirectoryField, kPathHandler, "C:\\MISSING"), -1);
  EXPECT_EQ(Leave(kDirectoryField, kPathHandler, "C:\\SECOND\\"), 0);
  EXPECT_EQ(Leave(kDirectoryField, kPathHandler, ""), 0) << "an empty directory takes the data directory";
  core::FreeContext();
}

}  // namespace
