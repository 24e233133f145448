// Which commands are offered: the state and the rights, the current row's document, the
// clipboard; and the menu bar built from the menu tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "core/request_state.h"
#include "platform/winsys/menu.h"
#include "platform/winsys/system.h"
#include "winclient/commands.h"
#include "winclient/menus.h"
#include "winclient/status_line.h"
#include "winclient/tests/client_test_support.h"
#include "winclient/text_window.h"

namespace {

using namespace ql;
using namespace ql::winclient;

// Checks how a command's availability is worked out in two passes and then used by the menus and
// the status line. ComputeStateCommands makes the first pass from the program state, the rights
// and the client mode; ComputeCommandAvailability makes the second from the current row of the
// layer's list window. StateValue reads a command after the first pass, RowValue after both. The
// stored values are shared by all the callers, so a test that changes rights, state or row has to
// run the passes again before it reads a value.
class Commands : public ql::winclient::testing::ClientTest {
 protected:
  // The rights table with one use k of state s taken away (bit s % 8 of byte k of row s / 8).
  static std::vector<std::uint8_t> TableWithout(int k, int state) {
    std::vector<std::uint8_t> table(64, 0xFF);
    // For k = 1 and state = 16 this is byte 1 + 4 * 2 = 9, bit 0, so 0xFF becomes 0xFE. The 64
    // bytes are 16 rows of 4, which holds k from 0 to 3 and states from 0 to 127; a negative state
    // must not be passed.
    table[static_cast<std::size_t>(k + 4 * (state / 8))] &= static_cast<std::uint8_t>(~(1 << (state % 8)));
    return table;
  }
  static std::vector<std::uint8_t> RightsWithout(int right) {
    std::vector<std::uint8_t> rights(16, 0xFF);
    // Right 84 is bit 4 of byte 10, so that byte becomes 0xEF; right 19 is bit 3 of byte 2. The 16
    // bytes hold rights 0 to 127.
    rights[static_cast<std::size_t>(right / 8)] &= static_cast<std::uint8_t>(~(1 << (right % 8)));
    return rights;
  }
  static int StateValue(int state, int command) {
    // The program state stays set after the call, so a later RowValue would work in this state.
    SetProgramState(state);
    ComputeStateCommands(state);
    return CommandAvailability(command);
  }

  // A list window whose one row is a profile with the given in-use and status letters.
  void ListOneProfile(const char* inUse, const char* status) {
    // Starts from a blank record each time, so fields a test patched into the previous profile,
    // such as the private mark, do not carry over.
    profile_.assign(core::RecordLength(core::kProfiles), 0);
    core::PutFieldNumber(profile_, 1, 4711);
    core::PutFieldText(profile_, 30, inUse);
    core::PutFieldText(profile_, 31, status);
    core::PutFieldText(profile_, 29, "HOLDER");
    // The list window points into profile_ and owns nothing. A test can therefore patch profile_
    // after this call and the next RowValue sees the change.
    list_.rows = profile_.data();
    list_.recordLength = static_cast<int>(profile_.size());
    list_.rowsInUse = 1;
    list_.currentRow = 1;
    Layer().listWindow = &list_;
  }
  int RowValue(int command) {
    // The first pass runs again for the state already set, so that the second pass works on the
    // state's values and not on those left by an earlier row.
    ComputeStateCommands(ProgramState());
    ComputeCommandAvailability();
    return CommandAvailability(command);
  }

  std::vector<std::uint8_t> profile_;
  TextWindow list_;
};

TEST_F(Commands, TheHostsBytesStartAsNotOfferedAndKeepTheirValues) {
  EXPECT_EQ(StateValue(-6, 174), kNotOffered);
  EXPECT_EQ(CommandAvailability(175), kNotOffered);
  // Stored by hand between two first passes: the value survives both the same state and a change
  // to state 16, so the pass does not write this command.
  SetCommandAvailability(174, kAvailable);
  EXPECT_EQ(StateValue(-6, 174), kAvailable);
  EXPECT_EQ(StateValue(16, 174), kAvailable);
}

TEST_F(Commands, StateAndRightsDecideTheFirstPass) {
  struct Case {
    const char* what;
    int state;
    int command;
    int expected;
  };
  // These cases run with every right granted and no list window, so the state alone, or a missing
  // search name, accounts for each value.
  const Case everything[] = {
      {"add in the profile screen", 16, 145, kAvailable},
      {"a list movement", 16, 149, kListMovement},
      {"query", 16, 153, kAvailable},
      {"a list state offers no row commands in the first pass", 19, 80, kNotOffered},
      {"add in a negative state", -4, 145, kAvailable},
      {"a right-governed command", 16, 19, kAvailable},
      {"a right-governed command in a negative state", -4, 16, kNotNow},
      {"state 38 offers only command 16 of them", 38, 19, kNotNow},
      {"state 38 and command 16", 38, 16, kAvailable},
      {"help is always there", 19, 166, kAvailable},
      {"command 39 never is", 39, 39, kNotOffered},
      {"a stored search without a name", 16, 98, kNotNow},
  };
  for (const Case& c : everything) EXPECT_EQ(StateValue(c.state, c.command), c.expected) << c.what;

  SetStoredSearchName(1, "MINE");
  EXPECT_EQ(StateValue(16, 98), kAvailable);

  // A missing right gives "not offered", where a state or mode that forbids the command gives "not
  // now". In these cases the right has the same number as the command.
  SetRights(RightsWithout(84), std::vector<std::uint8_t>(64, 0xFF));
  EXPECT_EQ(StateValue(16, 84), kNotOffered) << "search without its right";
  SetRights(RightsWithout(19), std::vector<std::uint8_t>(64, 0xFF));
  EXPECT_EQ(StateValue(16, 19), kNotOffered);

  // Clears bit 0 of byte 9, the row of states 16 to 23. State 24 is looked up in the next row, at
  // byte 13, so adding stays available there.
  SetRights(std::vector<std::uint8_t>(16, 0xFF), TableWithout(1, 16));
  EXPECT_EQ(StateValue(16, 145), kNotOffered) << "the rights table takes adding away in state 16";
  EXPECT_EQ(StateValue(24, 145), kAvailable) << "but not in state 24";
  // Use 0 covers both the list movement and the query, so one cleared bit takes both away.
  SetRights(std::vector<std::uint8_t>(16, 0xFF), TableWithout(0, 16));
  EXPECT_EQ(StateValue(16, 149), kNotOffered);
  EXPECT_EQ(StateValue(16, 153), kNotOffered);

  // All rights come back first, so that the "not now" values below can come from the client mode
  // alone.
  SetRights(std::vector<std::uint8_t>(16, 0xFF), std::vector<std::uint8_t>(64, 0xFF));
  SetClientMode(kClientModeBit2);
  EXPECT_EQ(StateValue(16, 145), kNotNow) << "a host forbids adding";
  EXPECT_EQ(StateValue(16, 84), kNotNow);
  EXPECT_EQ(StateValue(16, 19), kNotNow);
}

TEST_F(Commands, ACustomFieldCommandNeedsItsFieldDefined) {
  EXPECT_EQ(StateValue(16, 44), kNotNow);
  // A reference into the request state, so the text is written in place; blanking the record at
  // the end removes the field's name again. Field 188 opens command 44 and leaves 45 as it was.
  auto& control = core::CurrentRequestState().controlRecord;
  core::PutFieldText(std::span<std::uint8_t>(control.data(), control.size()), 188, "Project");
  EXPECT_EQ(StateValue(16, 44), kAvailable);
  EXPECT_EQ(StateValue(16, 45), kNotNow);
  control.fill(0);
}

TEST_F(Commands, TheCurrentRowsDocumentDecidesTheSecondPass) {
  SetProgramState(16);
  EXPECT_EQ(RowValue(146), kNotNow) << "no rows";
  EXPECT_EQ(RowValue(96), kNotNow);

  ListOneProfile("N", "Internal");
  EXPECT_EQ(RowValue(146), kAvailable);
  EXPECT_EQ(RowValue(80), kAvailable);
  EXPECT_EQ(RowValue(83), kAvailable) << "a free document can be checked in";
  EXPECT_EQ(RowValue(82), kNotOffered) << "check-out back only for a checked-out one";
  EXPECT_EQ(RowValue(86), kAvailable);

  ListOneProfile("C", "Internal");
  EXPECT_EQ(RowValue(146), kNotNow) << "a checked-out document is not changed";
  // The same text that ListOneProfile puts in field 29, so the user now counts as the one who
  // holds the document.
  core::SetContextText(core::kCtxUserId, "HOLDER");
  EXPECT_EQ(RowValue(82), kAvailable);
  core::SetContextText(core::kCtxUserId, "OTHER");
  // The table is indexed by the command's number here, not by a state: use 2 of 82 is bit 2 of
  // byte 2 + 4 * 10 = 42.
  SetRights(std::vector<std::uint8_t>(16, 0xFF), TableWithout(2, 82));
  EXPECT_EQ(RowValue(82), kNotNow) << "someone else's checked-out document needs the change use of 82";

  SetRights(std::vector<std::uint8_t>(16, 0xFF), std::vector<std::uint8_t>(64, 0xFF));
  ListOneProfile("N", "Archived");
  EXPECT_EQ(RowValue(81), kAvailable);
  EXPECT_EQ(RowValue(80), kNotNow);

  ListOneProfile("N", "Internal");
  // Patched straight into the row after the list is built. Field 3 decides who may still work with
  // the private document: OTHER is refused and HOLDER is let in.
  core::PutFieldText(profile_, 4, "PRIVATE");
  core::PutFieldText(profile_, 3, "HOLDER");
  core::SetContextText(core::kCtxUserId, "OTHER");
  EXPECT_EQ(RowValue(80), kNotNow) << "someone else's private document";
  EXPECT_EQ(RowValue(163), kNotNow);
  core::SetContextText(core::kCtxUserId, "HOLDER");
  EXPECT_EQ(RowValue(80), kAvailable) << "its author";
  Layer().listWindow = nullptr;
}

TEST_F(Commands, AllowedNeedsEnabledCommandsAndNeverANotOfferedOne) {
  SetProgramState(16);
  // The first pass fills in the values, but IsCommandAllowed also wants commands enabled, which
  // RefreshCommandState(true) does below.
  ComputeStateCommands(16);
  EXPECT_FALSE(IsCommandAllowed(145)) << "commands are not enabled yet";
  RefreshCommandState(true);
  EXPECT_TRUE(IsCommandAllowed(145));
  EXPECT_FALSE(IsCommandAllowed(16)) << "not the command of the state itself";
  SetCommandAvailability(169, kNotOffered);
  EXPECT_FALSE(IsCommandAllowed(169));
  EXPECT_EQ(CommandAvailability(169), kNotOffered) << "the clipboard test leaves a 3 alone";

  const winsys::HWND frame = OpenFrame(16);
  const winsys::HWND edit = winsys::CreateWindow("edit", "some text", winsys::WS_CHILD | winsys::WS_VISIBLE, 0, 0, 100, 20,
                                                 frame, 0, 0);
  winsys::SetFocus(edit);
  winsys::SendMessage(edit, winsys::EM_SETSEL, 0, 0);
  // Set to available by hand, so the refusal that follows comes from the empty selection.
  // Selecting 0 to 4 marks "some", and copy is then allowed.
  SetCommandAvailability(170, kAvailable);
  EXPECT_FALSE(IsCommandAllowed(170)) << "copy with nothing selected";
  winsys::SendMessage(edit, winsys::EM_SETSEL, 0, 4);
  EXPECT_TRUE(IsCommandAllowed(170));
  EXPECT_FALSE(IsCommandAllowed(171)) << "paste with an empty clipboard";
  winsys::OpenClipboard(frame);
  winsys::SetClipboardText("pasted");
  winsys::CloseClipboard();
  EXPECT_TRUE(IsCommandAllowed(171));
}

TEST_F(Commands, TheProfileMenuNumbersItemsAndPadsShortcuts) {
  OpenFrame(16);
  const winsys::HMENU bar = BuildMenuBar(Layer().frame);
  std::vector<std::string> titles;
  for (int i = 0; i < winsys::GetMenuItemCount(bar); ++i) titles.push_back(winsys::GetMenuString(bar, i, winsys::MF_BYPOSITION));
  // "Stored Searches" finds S taken by Search and T by Tables, so its mark goes to the o.
  EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "&Tables", "&Search", "&Check-in", "&Utilities",
                                              "St&ored Searches", "&Help"}))
      << "a title without '&' takes the first letter no other title has";
  // Menu ids are 1000 plus the command, so 1090 is command 90. As the eleventh item it comes after
  // 1 to 9 and A, and gets B.
  EXPECT_EQ(winsys::GetMenuString(bar, 1090, winsys::MF_BYCOMMAND), "&B Compound Parts")
      << "an item without '&' takes its number in the pop-up: 1 to 9, then A onwards";
  // Without the '&' the widest item has 19 characters, and shortcuts start one character further
  // on, after 20: 14 + 6 here, 6 + 14 for View and 3 + 17 for Add.
  EXPECT_EQ(winsys::GetMenuString(bar, 1086, winsys::MF_BYCOMMAND), "&Open in client" + std::string(6, ' ') + "F11")
      << "a text is cut at '|'";
  EXPECT_EQ(winsys::GetMenuString(bar, 1156, winsys::MF_BYCOMMAND), "&6 View" + std::string(14, ' ') + "F5")
      << "padded to 8 pixels past the widest item, \"&G Retrieve Document\"";
  EXPECT_EQ(winsys::GetMenuString(bar, 1145, winsys::MF_BYCOMMAND), "&Add" + std::string(17, ' ') + "Ins");
  EXPECT_EQ(winsys::GetMenuString(bar, 1144, winsys::MF_BYCOMMAND), "E&xit");
  const winsys::HMENU tables = winsys::GetSubMenu(bar, 2);
  EXPECT_EQ(winsys::GetMenuString(tables, 0, winsys::MF_BYPOSITION), "&Groups");
  EXPECT_EQ(winsys::GetMenuString(tables, 2, winsys::MF_BYPOSITION), "&1 Applications")
      << "numbering counts items only, not the nested pop-ups";
}

TEST_F(Commands, OtherStatesHaveTheirOwnFirstPopupAndSomeHaveNoBar) {
  OpenFrame(19);
  const winsys::HMENU bar = BuildMenuBar(Layer().frame);
  const winsys::HMENU first = winsys::GetSubMenu(bar, 0);
  EXPECT_EQ(winsys::GetMenuItemCount(first), 9);
  EXPECT_EQ(winsys::GetMenuString(first, 1016, winsys::MF_BYCOMMAND), "&7 Return");
  SetProgramState(17);
  EXPECT_EQ(BuildMenuBar(Layer().frame), 0u);
}

TEST_F(Commands, OpeningAPopupGreysWhatIsNotAllowed) {
  OpenFrame(16);
  SetRights(std::vector<std::uint8_t>(16, 0xFF), TableWithout(1, 16));
  // The new rights take effect on the commands here. The items are greyed when the pop-up is
  // opened, by EnableMenuPopup, so the refresh has to come before that call.
  RefreshCommandState(true);
  const winsys::HMENU bar = BuildMenuBar(Layer().frame);
  EnableMenuPopup(winsys::GetSubMenu(bar, 0), 0);
  EXPECT_NE(winsys::GetMenuState(bar, 1145, winsys::MF_BYCOMMAND) & winsys::MF_GRAYED, 0u);
  EXPECT_EQ(winsys::GetMenuState(bar, 1153, winsys::MF_BYCOMMAND) & winsys::MF_GRAYED, 0u);
  EXPECT_EQ(winsys::GetMenuState(bar, 1106, winsys::MF_BYCOMMAND) & winsys::MF_GRAYED, 0u) << "nested pop-ups too";
}

TEST_F(Commands, TheStatusLineDescribesTheMenuSelection) {
  OpenFrame(16);
  OpenTextWindow(0, 0, 25, 80, kMainScreen);
  const winsys::HMENU bar = winsys::GetMenu(Layer().frame);
  // With MF_POPUP the number is a position in the bar, counted from 0, so 3 is Search; without it
  // the number is a menu id.
  ShowMenuSelection(bar, 3, winsys::MF_POPUP);
  EXPECT_EQ(StatusHelp(), "Search the documents");
  ShowMenuSelection(winsys::GetSubMenu(bar, 0), 1145, 0);
  EXPECT_EQ(StatusHelp(), "Add a record");
  // No menu and flags of 0xFFFF are how Windows reports that a menu was closed, and the help text
  // is then cleared.
  ShowMenuSelection(0, 0, 0xFFFF);
  EXPECT_EQ(StatusHelp(), "");
}

}  // namespace
