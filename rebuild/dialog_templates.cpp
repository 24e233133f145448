/*
 * Builds the dialog templates as data and registers them under the names by which the dialog code
 * opens them, so RegisterRebuildTemplates has to run before the first dialog. Small helpers make
 * one control each, and one function per dialog lists its controls in order. The control numbers
 * are an agreement with the dialog procedures, which fill and read the controls by them; a number
 * changed here must be changed there too. Buttons 1 and 2 are the standard OK and Cancel.
 */
#include "rebuild/dialog_templates.h"

#include <utility>

#include "platform/winsys/dialog.h"
#include "platform/winsys/winuser.h"

namespace ql::rebuild {
namespace {

using namespace winsys;

// Has no WS_VISIBLE, because DialogBox shows a modal dialog itself; a dialog made by CreateDialog
// stays hidden unless its style has the flag, as kModeless does.
constexpr DWORD kModal = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kModeless = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kBorderPopup = WS_POPUP | WS_VISIBLE | WS_BORDER;
constexpr int kButtonWidth = 36;
constexpr int kButtonHeight = 14;

DialogItem Text(int id, int x, int y, int cx, int cy, DWORD align = SS_LEFT) {
  return {"static", id, "", x, y, cx, cy, align, false};
}
DialogItem Frame(int x, int y, int cx, int cy) {
  // Frames share the number -1, since they are decoration and get no text.
  return {"static", -1, "", x, y, cx, cy, SS_BLACKFRAME, false};
}
DialogItem Button(int id, int x, int y, bool isDefault = false) {
  return {"button", id, "", x, y, kButtonWidth, kButtonHeight,
          (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP, false};
}
DialogItem CheckBox(int id, int x, int y, int cx, int cy) {
  // The box toggles itself on a click, so the dialog procedure only has to read its state.
  return {"button", id, "", x, y, cx, cy, BS_AUTOCHECKBOX | WS_TABSTOP, false};
}
DialogItem Edit(int id, int x, int y, int cx, int cy) {
  return {"edit", id, "", x, y, cx, cy, ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, false};
}

// The black frame with the five centred banner lines first, last.
void AddBanner(DialogTemplate& t, int first) {
  t.items.push_back(Frame(48, 133, 220, 58));
  // The lines start at 136, 147, 158, 169 and 180, and the last ends at 189, inside the frame's
  // lower edge at 191.
  for (int i = 0; i < 5; ++i) t.items.push_back(Text(first + i, 50, 136 + 11 * i, 216, 9, SS_CENTER));
}

DialogTemplate Mend1() {
  DialogTemplate t{"Mend1Dlg", kModal, 1, 1, 315, 200, "", {}};
  t.items.push_back(Text(101, 10, 5, 295, 90));
  // The order of the items is also the Tab order, so the buttons are reached in the order they are
  // added.
  t.items.push_back(Button(1, 95, 108, true));
  t.items.push_back(Button(2, 140, 108));
  t.items.push_back(Button(102, 185, 108));
  AddBanner(t, 103);
  return t;
}

DialogTemplate Mend2() {
  DialogTemplate t{"Mend2Dlg", kModal, 1, 1, 315, 200, "", {}};
  t.items.push_back(Text(201, 15, 3, 285, 8));
  // The height of 48 includes the dropped list. CBS_SORT orders the entries by text, so an entry's
  // index need not be its place in the order of adding.
  t.items.push_back({"combobox", 202, "", 15, 12, 285, 48,
                     CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP, false});
  t.items.push_back(Text(203, 15, 27, 80, 8));
  t.items.push_back(Text(204, 100, 27, 200, 8));
  t.items.push_back(Text(236, 15, 39, 80, 8));
  t.items.push_back(Text(230, 100, 39, 200, 8));
  t.items.push_back(Text(238, 15, 53, 70, 8));
  t.items.push_back(CheckBox(205, 90, 53, 70, 8));
  // Boxes 206 to 228 fill columns of six from the top: k = 13 is column 2, row 1, at x 160, y 74.
  // The count must match kTableBoxes in the dialog code, and the numbers from 230 on are taken by
  // other controls.
  for (int k = 0; k < 23; ++k)
    t.items.push_back(CheckBox(206 + k, 20 + 70 * (k / 6), 65 + 9 * (k % 6), 70, 8));
  t.items.push_back(Button(1, 73, 120, true));
  t.items.push_back(Button(2, 118, 120));
  t.items.push_back(Button(239, 163, 120));
  t.items.push_back(Button(237, 208, 120));
  AddBanner(t, 231);
  return t;
}

DialogTemplate Mend3() {
  DialogTemplate t{"Mend3Dlg", kModeless, 38, 20, 240, 80, "", {}};
  t.items.push_back(Text(302, 5, 5, 230, 27));
  t.items.push_back(Text(303, 5, 45, 110, 12));
  t.items.push_back(Text(304, 125, 45, 110, 12));
  t.items.push_back(Text(305, 5, 60, 110, 12));
  t.items.push_back(Text(306, 125, 60, 110, 12));
  return t;
}

DialogTemplate Mend4() {
  DialogTemplate t{"Mend4Dlg", kModeless, 28, 20, 260, 105, "", {}};
  t.items.push_back(Text(402, 5, 5, 250, 12));
  const int rows[] = {30, 30, 45, 45, 60};
  // Each round adds a wide text and, 85 units to its right, a narrow one: i = 3 gives 409 and 410
  // at x 135 and 220, y 45. The last pair is 411 and 412, just below the number of the closing
  // text.
  for (int i = 0; i < 5; ++i) {
    const int x = i % 2 == 0 ? 5 : 135;
    t.items.push_back(Text(403 + 2 * i, x, rows[i], 80, 12));
    t.items.push_back(Text(404 + 2 * i, x + 85, rows[i], 35, 12));
  }
  t.items.push_back(Text(413, 5, 85, 250, 12));
  return t;
}

DialogTemplate Mend5() {
  DialogTemplate t{"Mend5Dlg", kBorderPopup, 38, 125, 244, 55, "", {}};
  t.items.push_back(Text(501, 5, 5, 234, 30));
  t.items.push_back(Button(1, 100, 38, true));
  return t;
}

DialogTemplate Mend6() {
  DialogTemplate t{"Mend6Dlg", kBorderPopup, 38, 125, 244, 55, "", {}};
  // There is no button, so the user cannot answer this dialog; it stays until the program destroys
  // it.
  t.items.push_back(Text(601, 5, 5, 234, 45));
  return t;
}

DialogTemplate MndOpt() {
  DialogTemplate t{"MndOptDlg", kModal, 68, 125, 184, 60, "", {}};
  t.items.push_back(Text(701, 5, 5, 100, 8));
  t.items.push_back(Text(703, 5, 20, 100, 8));
  t.items.push_back(Frame(109, 5, 52, 10));
  // The edit field has no border style of its own; it sits one unit inside the frame added before
  // it.
  t.items.push_back(Edit(702, 110, 6, 50, 8));
  t.items.push_back(Frame(109, 20, 52, 10));
  t.items.push_back(Edit(704, 110, 21, 50, 8));
  t.items.push_back(Button(1, 29, 40, true));
  t.items.push_back(Button(2, 74, 40));
  t.items.push_back(Button(705, 119, 40));
  return t;
}

DialogTemplate MndHlp() {
  DialogTemplate t{"MndHlpDlg", kModal, 1, 1, 315, 200, "", {}};
  t.items.push_back(Text(801, 5, 5, 305, 195));
  t.items.push_back(Button(1, 140, 181, true));
  return t;
}

DialogTemplate Mend9() {
  DialogTemplate t{"Mend9Dlg", kModal, 28, 20, 264, 105, "", {}};
  t.items.push_back(Text(901, 5, 5, 254, 75));
  t.items.push_back(Button(1, 95, 85, true));
  t.items.push_back(Button(2, 140, 85));
  t.items.push_back(Button(902, 185, 85));
  return t;
}

DialogTemplate MndPath() {
  DialogTemplate t{"MndPathDlg", kModal, 18, 40, 284, 105, "", {}};
  t.items.push_back(Text(1001, 5, 5, 90, 10));
  t.items.push_back(Frame(99, 5, 182, 10));
  t.items.push_back(Edit(1002, 100, 6, 180, 8));
  t.items.push_back(Text(1003, 15, 20, 255, 50));
  t.items.push_back(Button(1, 60, 85, true));
  t.items.push_back(Button(2, 105, 85));
  t.items.push_back(Button(1004, 150, 85));
  t.items.push_back(Button(1005, 195, 85));
  return t;
}

}  // namespace

void RegisterRebuildTemplates() {
  // The elements of a braced list are const, so each template is copied into t, and that copy can
  // be moved on.
  for (DialogTemplate t : {Mend1(), Mend2(), Mend3(), Mend4(), Mend5(), Mend6(), MndOpt(), MndHlp(),
                           Mend9(), MndPath()})
    RegisterDialogTemplate(std::move(t));
}

}  // namespace ql::rebuild
