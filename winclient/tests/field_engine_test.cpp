// The field engine through real message loops: fields typed into their controls under a UI
// script, the walk from field to field, the checks of the handlers and of required fields,
// the final check, and the values written back into the record.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/dates.h"
#include "core/recording_hooks.h"
#include "platform/winsys/ui_script.h"
#include "winclient/client_state.h"
#include "winclient/field_engine.h"
#include "winclient/field_entry.h"
#include "winclient/field_list.h"
#include "winclient/key_model.h"
#include "winclient/tests/client_test_support.h"
#include "winclient/text_window.h"

namespace {

using namespace ql;
using namespace ql::winclient;
using winsys::HWND;

// Runs the field editor through its own message loop and checks what it stores, asks and shows.
// OpenScreen lays out four fields, gives them a blank record and installs a handler that logs each
// call as one of these entries and can refuse it. Edit loads a script of keystrokes and then edits
// record_, so OpenScreen has to come first. The tests afterwards compare the returned keys, the
// bytes of record_, the logged operations, the error boxes and the transcript.
struct Call {
  int field;
  int operation;
  std::string value;
};

class FieldEngine : public ql::winclient::testing::ClientTest {
 protected:
  // A screen of a text field (local -1), a required number (local -2), an amount (local -3)
  // and a date (local -4); each with handler 7 unless said otherwise.
  void OpenScreen(int handler = 7) {
    OpenFrame(20);
    window_ = OpenTextWindow(0, 2, 10, 70, kScreen12);
    // Each entry gives type, offset and length: the text takes bytes 0 to 20 and the three numbers
    // take four bytes each at 24, 28 and 32. The layout below refers to these entries as -1 to -4
    // and ends with an empty entry.
    static const LocalField local[] = {{'a', 0, 21}, {'N', 24, 4}, {'C', 28, 4}, {'D', 32, 4}};
    const LayoutEntry layout[] = {
        {2, 1, 0, -1, static_cast<std::int16_t>(handler), nullptr},
        {2, 2, kFieldRequired, -2, static_cast<std::int16_t>(handler), nullptr},
        {2, 3, 0, -3, static_cast<std::int16_t>(handler), nullptr},
        {2, 4, 0, -4, static_cast<std::int16_t>(handler), nullptr},
        {},
    };
    FormatLayoutFields(window_, layout, local);
    ShowTextWindow(window_);
    record_.assign(64, 0);
    ql::winclient::testing::TestFieldHandler() = [this](TextWindow*, FieldNode* node, char* value, int op) {
      // Logged before the refusal is looked up, so refused calls appear in calls_ as well.
      calls_.push_back({node->fieldId, op, FieldValueText(*node, value)});
      // Field and operation are packed into one key: leaving field -1, operation 3, gives -10 + 3
      // = -7. Keys stay distinct while operations are single digits.
      const auto refusal = refusals_.find(node->fieldId * 10 + op);
      if (refusal == refusals_.end()) return 0;
      SetMessageBuffer(refusal->second);
      // With refusalsLeft_ at 2, the first refusal leaves 1 and the second brings it to 0 and
      // removes the entry, so a third call is accepted. At 0 from the start the entry stays. The
      // message is used before the erase, which destroys it.
      if (refusalsLeft_ > 0 && --refusalsLeft_ == 0) refusals_.erase(refusal);
      return -1;
    };
  }
  int Edit(const std::string& script, int start = 1, int row = 1) {
    // The script is loaded first because EditRecordFields does not return until the edit has
    // ended, and the keys have to be waiting by then.
    winsys::LoadUiScriptText(script);
    return EditRecordFields(window_, row, start, record_.data());
  }
  std::string Text() const { return reinterpret_cast<const char*>(record_.data()); }
  std::int32_t Number(int offset) const {
    std::int32_t v = 0;
    // Copied byte by byte into the integer, so the offset needs no alignment.
    std::memcpy(&v, record_.data() + offset, 4);
    return v;
  }
  static std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const auto& call : core::recording::CallsOf("ShowErrorBox")) out.push_back(call.args.at(0));
    return out;
  }
  std::vector<int> OperationsOf(int field) const {
    std::vector<int> out;
    for (const Call& c : calls_)
      if (c.field == field) out.push_back(c.operation);
    return out;
  }

  TextWindow* window_ = nullptr;
  std::vector<std::uint8_t> record_;
  std::vector<Call> calls_;
  std::map<int, std::string> refusals_;
  int refusalsLeft_ = 0;  // 0: refuse every time
};

TEST_F(FieldEngine, TypedValuesGoIntoTheRecordAndEnterOnTheLastFieldAcceptsIt) {
  OpenScreen();
  const int result = Edit("type \"Quarterly report\"\nkey Tab\ntype \"42\"\nkey Tab\ntype \"12.5\"\nkey Tab\n"
                          "type \"30-September-95\"\nkey Enter\n");
  // The low byte of the result is the key that ended the edit and the bits above it hold the last
  // key pressed: Enter on the last field ends the edit as F7 does.
  EXPECT_EQ(result & 0xFF, key::kF7) << Transcript();
  EXPECT_EQ(result >> 8, key::kEnter) << "the editor's last key";
  EXPECT_EQ(Text(), "Quarterly report");
  EXPECT_EQ(Number(24), 42);
  EXPECT_EQ(Number(28), 1250) << "an amount is held in hundredths";
  EXPECT_EQ(static_cast<std::uint32_t>(Number(32)), core::PackDate(1995, 9, 30)) << "a date longer than twelve places";
  EXPECT_EQ(OperationsOf(-2), (std::vector<int>{1, 0, 3, 4, 0})) << "entered, shown, left, final check, shown again";
  EXPECT_TRUE(TranscriptContains(" \"   12.50\"")) << "the amount is shown back in its picture";
  EXPECT_TRUE(TranscriptContains(" \"30-September-95\"")) << "the date is shown back in the date picture";
  EXPECT_EQ(CurrentCommand(), 0) << "the edit command is dropped again";
}

TEST_F(FieldEngine, ARequiredFieldStopsEnterButNotTabAndTheFinalCheckBringsTheUserBack) {
  OpenScreen(0);
  const int result = Edit("key Tab\n"                    // the text field
                          "key Enter\n"                  // required and empty: stays
                          "key Tab\nkey Tab\nkey F7\n"   // past it with Tab, F7 on the date
                          "type \"3\"\nkey F7\n");       // the final check came back to it
  EXPECT_EQ(result & 0xFF, key::kF7) << Transcript();
  EXPECT_EQ(Number(24), 3);
  // Going past the empty field with Tab raises no box, so the count is one for Enter and one for
  // the final check after F7.
  ASSERT_EQ(Boxes().size(), 2u) << "Enter, then the final check";
  EXPECT_EQ(Boxes()[0], core::StringText(614));
}

TEST_F(FieldEngine, WithoutWrappingTabOnTheLastFieldEndsAndChecksTheRecord) {
  OpenScreen();
  // Gives the required number a value, so that the final check does not stop at it.
  record_[24] = 1;
  // Starts at the amount: the first Tab goes to the date, the second wraps to the text field, and
  // F7 ends the edit there.
  int result = Edit("key Tab\nkey Tab\nkey F7\n", 3);
  EXPECT_EQ(result & 0xFF, key::kF7) << Transcript();
  EXPECT_EQ(OperationsOf(-1), (std::vector<int>{1, 0, 3, 4, 0})) << "from the last field the walk went round to the first";

  // Forgets the first edit's calls. The same two Tabs from -3 do not wrap, so the text field is
  // not entered and gets just the final check and the redisplay.
  calls_.clear();
  result = Edit("key Tab\nkey Tab\n", -3);
  EXPECT_EQ(result & 0xFF, key::kTab) << Transcript();
  EXPECT_EQ(OperationsOf(-1), (std::vector<int>{4, 0})) << "it ran off the end: the final check ran over every field";
}

TEST_F(FieldEngine, AHandlersRefusalKeepsTheUserThereWithItsMessage) {
  OpenScreen();
  // refusalsLeft_ is still 0, so leaving the text field with Enter is refused however often it is
  // tried.
  refusals_[-1 * 10 + kOpLeave] = "Not like that";
  record_[24] = 1;
  // Enter is refused with the message and the user stays in the field; Esc then raises a yes/no
  // question, which the script answers with yes to end the edit.
  const int result = Edit("type \"bad\"\nkey Enter\nkey Esc\nbox yes\n");
  EXPECT_EQ(result & 0xFF, key::kEsc);
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes()[0], "Not like that");
  EXPECT_TRUE(window_->fieldHead->flags & kFieldLeftWithEsc) << "left with Esc at this field";
  EXPECT_TRUE(TranscriptContains("text=\"" + core::StringText(1501) + "\" buttons=YESNO")) << Transcript();
}

TEST_F(FieldEngine, CtrlPgDnBlanksTheRowAndStartsAgainAtTheFirstField) {
  OpenScreen();
  std::memcpy(record_.data(), "old", 3);
  record_[24] = 9;
  ASSERT_EQ(TestExitKey(key::kCtrlPgDn, 1), 1) << "a screen that clears its row makes Ctrl+PgDn end a field";
  // Ctrl+PgDn is pressed in the number field, yet "new" ends up in the text field, which shows
  // that the edit went back to the first field.
  const int result = Edit("key Tab\nkey Ctrl+PgDn\ntype \"new\"\nkey Tab\ntype \"5\"\nkey F7\n");
  EXPECT_EQ(result & 0xFF, key::kF7) << Transcript();
  EXPECT_EQ(Text(), "new");
  EXPECT_EQ(Number(24), 5);
}

TEST_F(FieldEngine, TheFinalCheckAloneEditsNothingUnlessItFails) {
  OpenScreen();
  record_[24] = 1;
  // An empty script is enough, since a check that passes waits for no key and returns 0 as its
  // key.
  EXPECT_EQ(Edit("", kFinalCheckOnly) & 0xFF, 0);
  EXPECT_EQ(OperationsOf(-3), (std::vector<int>{4, 0}));

  refusals_[-3 * 10 + kOpFinalCheck] = "Amount missing";
  refusalsLeft_ = 2;  // a field that is not text is checked twice: once more after a refusal
  calls_.clear();
  winsys::LoadUiScriptText("type \"4\"\nkey F7\n");
  int checks = 0;
  // Called with no field and the pass marked as succeeded, after the check of the whole record. It
  // captures a local by reference, so it is taken out again as soon as the edit returns.
  SetRecordCheck([&](TextWindow*, FieldNode* node, int* pass, int*, std::uint8_t*) {
    ++checks;
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(*pass, kPassSucceeded);
  });
  const int result = EditRecordFields(window_, 1, kFinalCheckOnly, record_.data());
  SetRecordCheck(nullptr);
  EXPECT_EQ(result & 0xFF, key::kF7) << Transcript();
  EXPECT_EQ(Boxes().back(), "Amount missing") << "shown, and the edit went on at the amount";
  EXPECT_EQ(Number(28), 400);
  EXPECT_EQ(checks, 1) << "the record check follows a check that passed";
}

TEST_F(FieldEngine, AClickOnAnotherFieldJumpsThereAndF4RestoresTheStoredValue) {
  OpenScreen();
  record_[24] = 1;
  // Replaces the handler of OpenScreen: it still logs but refuses nothing, and it supplies the
  // stored value when a restore is asked for.
  ql::winclient::testing::TestFieldHandler() = [this](TextWindow*, FieldNode* node, char* value, int op) {
    calls_.push_back({node->fieldId, op, FieldValueText(*node, value)});
    if (op == kOpRestore) StoreFieldValue(*node, value, "stored");
    return 0;
  };
  // A control's id is 1000 plus its field number, so 997 is the amount, field -3, and 999 is the
  // text field, -1.
  const int result = Edit("click @997 3 3\ntype \"7.5\"\nclick @999 2 2\nkey F4\nkey F7\n");
  EXPECT_EQ(result & 0xFF, key::kF7) << Transcript();
  EXPECT_EQ(Number(28), 750) << "the amount field was jumped to";
  EXPECT_EQ(Text(), "stored");
}

TEST_F(FieldEngine, AnAmountWithTwoDecimalCharactersIsRefusedInTheField) {
  OpenScreen();
  record_[24] = 1;
  // The Tab after "1.2.3" is refused and the user stays in the amount. The "2" then replaces the
  // text, and the record gets 200 hundredths.
  const int result = Edit("key Tab\nkey Tab\ntype \"1.2.3\"\nkey Tab\ntype \"2\"\nkey F7\n");
  EXPECT_EQ(result & 0xFF, key::kF7) << Transcript();
  EXPECT_EQ(Number(28), 200);
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes()[0], core::StringText(736));
}

TEST_F(FieldEngine, PaintingAListDuringAnEditLeavesTheEditedRecordCurrent) {
  OpenScreen();
  record_[24] = 1;
  TextWindow* list = OpenTextWindow(30, 5, 5, 30, kLookupList);
  const LocalField local[] = {{'a', 0, 11}};
  const LayoutEntry layout[] = {{0, 0, 0, -1, 0, nullptr}, {}};
  FormatLayoutFields(list, layout, local);
  std::vector<std::uint8_t> rows(16, 0);
  std::vector<std::uint8_t*> seen;
  ql::winclient::testing::TestFieldHandler() = [&](TextWindow*, FieldNode* node, char*, int op) {
    if (node->fieldId == -1 && op == kOpLeave) {
      // Paints the list in the middle of the edit, while the text field is being left. The current
      // record is noted straight afterwards, when it must again be the edited one and not a row of
      // the list.
      ShowRows(list, rows.data());  // a lookup list shows its rows
      seen.push_back(Layer().currentRecord);
    }
    return 0;
  };
  EXPECT_EQ(Edit("key F7\n") & 0xFF, key::kF7);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], record_.data());
  // Closed while the rows it showed still exist: they are local to this test and are gone by the
  // time TearDown runs.
  CloseTextWindow(list);
}

TEST_F(FieldEngine, TypingIntoAFieldRunsNoCommandOfTheFieldsNumber) {
  // Field 144 has the control id 1144, the menu id of the screen's leave command, which runs
  // whatever the state: its text changes are no commands.
  const HWND frame = OpenFrame(16);
  (void)frame;
  TextWindow* main = OpenTextWindow(0, 0, 25, 80, kMainScreen);
  AddField(main, 2, 2, nullptr, 0, 4, 'N', 0, 144, 0);
  ShowTextWindow(main);
  std::vector<int> ran;
  ClientServices services;
  services.runScreenCommand = [&](int command, TextWindow*) {
    ran.push_back(command);
    return 0;
  };
  SetClientServices(services);
  std::vector<std::uint8_t> record(8, 0);
  winsys::LoadUiScriptText("type \"42\"\nkey F7\n");
  EXPECT_EQ(EditRecordFields(main, 1, 1, record.data()) & 0xFF, key::kF7);
  EXPECT_EQ(record[0], 42);
  EXPECT_TRUE(ran.empty()) << "command " << (ran.empty() ? 0 : ran[0]);
}

}  // namespace
