/*
 * Draws the two popup windows of the bookkeeping: the check-in form and the report of a retrieval.
 * RunCheckInWindow edits the caller's buffer in place, and the control letters read through Asks
 * decide which of its fields accept input. Both windows hold the caller until the user presses a
 * key, F7 in the case of the form.
 */
#include "winclient/bookkeeping_windows.h"

#include <cstdint>
#include <string>

#include "core/data_dictionary.h"
#include "core/dictionary_ids.h"
#include "core/hooks.h"
#include "core/localised_words.h"
#include "core/string_files.h"
#include "platform/winsys/gdi.h"
#include "platform/winsys/system.h"
#include "platform/winsys/winsys.h"
#include "winclient/activity_bookkeeping.h"
#include "winclient/cell_metrics.h"
#include "winclient/dataset_control.h"
#include "winclient/field_engine.h"
#include "winclient/field_list.h"
#include "winclient/field_node.h"
#include "winclient/key_model.h"
#include "winclient/text_window.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

constexpr int kAskMinutes = 164, kAskCount = 165, kAskConfirm = 166, kVersionsLetter = 187;
constexpr int kPressF7Id = 539;
constexpr int kMinutesPictureId = 3611;
constexpr int kYesOrNoId = 2229;
constexpr int kCheckInHelpId = 2202;
constexpr int kLargeScreenWidth = 800;
constexpr int kLargeFontHeight = 18;
constexpr int kLargeShift = 7;
constexpr int kLabelShift = 5;

// An unset letter is never yes, so a missing setting leaves its question out.
bool Asks(int field) { return ControlLetter(field) != '\0' && ControlLetter(field) == core::YesLetter(); }

// Both tests must hold: a screen exactly 800 wide, or a row of 18 pixels or less, keeps the normal
// columns.
bool LargeScreen() {
  return winsys::ScreenSize().cx > kLargeScreenWidth && RowsToPixels(1, nullptr) > kLargeFontHeight;
}

void Label(TextWindow* w, int column, int row, const std::string& text) {
  SetTextWindowCursor(w, column, row);
  WriteTextRun(text.c_str(), w);
}

std::string LabelOf(int field) { return core::StringText(core::FieldLabelId(field)); }

void CheckInLabels(TextWindow* w, bool large, bool versions) {
  const int shift = large ? kLabelShift : 0;
  Label(w, 0, 0, LabelOf(45));
  if (versions) Label(w, 30, 0, LabelOf(46));
  Label(w, 0, 3, LabelOf(47));
  Label(w, 0, 4, LabelOf(48));
  Label(w, 28 - shift, 4, LabelOf(50));
  Label(w, 50 - shift, 4, core::StringText(kYesOrNoId));
  Label(w, 0, 6, core::StringText(kCheckInHelpId));
}

}  // namespace

// CheckInScreen opens the form only if this is true, so a form with nothing to edit is not shown.
bool AnyCheckInQuestion() { return Asks(kAskMinutes) || Asks(kAskCount) || Asks(kAskConfirm); }

void RunCheckInWindow(std::span<std::uint8_t> billing) {
  const bool versions = Asks(kVersionsLetter);
  const bool large = LargeScreen();
  const int shift = large ? kLargeShift : 0;
  // Kept in a local variable because the layout holds a pointer into it until the fields are
  // formatted.
  const std::string minutesPicture = core::StringText(kMinutesPictureId);
  auto editable = [](int field) { return Asks(field) ? std::uint16_t{0} : kFieldDisplayOnly; };
  // Negative field numbers pick entries of the local list below: -1 is the document name, -2 the
  // confirmation. On a large screen the three input columns move left by 7, so 18, 44 and 65
  // become 11, 37 and 58. The empty entry ends the list.
  const LayoutEntry layout[] = {
      {18, 0, kFieldDisplayOnly, 45, 0, nullptr},
      {45, 0, versions ? kFieldDisplayOnly : kFieldHidden, 46, 0, nullptr},
      {8, 1, kFieldDisplayOnly, -1, 0, nullptr},
      {18, 3, kFieldHidden, 47, 0, nullptr},
      {static_cast<std::int16_t>(18 - shift), 4, editable(kAskMinutes), 48, 0,
       minutesPicture.empty() ? nullptr : minutesPicture.c_str()},
      {static_cast<std::int16_t>(44 - shift), 4, editable(kAskCount), 50, 0, nullptr},
      {static_cast<std::int16_t>(65 - shift), 4, editable(kAskConfirm), -2, 0, nullptr},
      {},
  };
  const LocalField local[] = {{'a', static_cast<std::uint16_t>(kCheckInNameAt), static_cast<std::uint16_t>(kCheckInNameLength)},
                              {'A', static_cast<std::uint16_t>(kCheckInConfirmAt), 2}};
  const winsys::HWND frame = Layer().frame;
  // A minimised frame is restored for the form and minimised again afterwards.
  const bool iconic = frame != 0 && winsys::IsIconic(frame);
  if (iconic) winsys::ShowWindow(frame, winsys::SW_RESTORE);
  TextWindow* w = OpenTextWindow(1, 9, 7, 78, kTextPopup);
  FormatLayoutFields(w, layout, local);
  CheckInLabels(w, large, versions);
  ShowRecordFields(w, 1, billing.data());
  ShowTextWindow(w);
  // Only F7 leaves the form; after another key the box appears and editing resumes with the values
  // kept in the buffer. Refusing the booking is therefore done through the confirmation field, not
  // by a cancel key.
  while ((EditRecordFields(w, 1, 1, billing.data()) & 0xFF) != key::kF7)
    core::hooks::ShowErrorBox(core::StringText(kPressF7Id).c_str(), 7);
  FreeFields(w);
  CloseTextWindow(w);
  if (iconic) winsys::ShowWindow(frame, winsys::SW_MINIMIZE);
}

// Each line takes one row, in the order given, and whichever key is read closes the report.
void ShowRetrieveReport(const std::string& title, const std::vector<std::string>& lines) {
  TextWindow* w = OpenTextWindow(1, 10, 7, 78, kTextPopup);
  SetTextWindowTitle(w, title);
  int row = 0;
  for (const std::string& line : lines) Label(w, 1, row++, line);
  ShowTextWindow(w);
  core::hooks::ReadMenuKey();
  CloseTextWindow(w);
}

}  // namespace ql::winclient
