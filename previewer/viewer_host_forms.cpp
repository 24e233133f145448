/*
 * Supplies the button bar and the client library hooks with fixed answers or with values taken
 * from State(). InstallBarHost packs the callbacks into one BarHost, while the functions in forms
 * pass style and height requests to the button bar and send cell conversions through Convert. The
 * window and the brush are copied when the host is installed, so it has to be installed again once
 * they change.
 */
#include "previewer/viewer_host_forms.h"

#include <cstring>

#include "core/program_state.h"
#include "previewer/button_bar.h"
#include "previewer/cell_metrics.h"
#include "previewer/viewer_host.h"

namespace ql::previewer::viewerhost {

namespace {

constexpr int kConfirmLevelSetting = 12;
constexpr char kAlways[] = "ALWAYS";

int CurrentCommand() { return State().currentCommand; }

// A conversion without a text window (the previewer never has one).
int Convert(int value, bool rows, bool toCells) {
  // The text window arguments of the callers are dropped; cell sizes are measured on the viewer
  // window instead.
  CellRequest r;
  r.value = value;
  r.rows = rows;
  r.toCells = toCells;
  r.programState = core::CurrentProgramState();
  return ConvertCells(r, MeasuredCellSizes(State().viewerWindow));
}

}  // namespace

int ReadPreviewerSetting(int number, char* buffer, int size) {
  // The buffer must hold six letters and the closing NUL: size 7 is accepted, while size 6 returns
  // 0 and leaves the buffer untouched. The result, 6, leaves out the NUL.
  if (number != kConfirmLevelSetting || !buffer || size <= static_cast<int>(sizeof kAlways) - 1) return 0;
  std::memcpy(buffer, kAlways, sizeof kAlways);
  return static_cast<int>(sizeof kAlways) - 1;
}

bool IsPreviewerCommandAllowed(int) { return true; }

void MarkPreviewerBarButton(int, int) {}

void InstallBarHost() {
  BarHost host;
  host.mainWindow = State().mainWindow;
  host.currentCommand = &CurrentCommand;
  host.isCommandAvailable = &IsPreviewCommandAvailable;
  host.readSetting = &ReadPreviewerSetting;
  host.isCommandAllowed = &IsPreviewerCommandAllowed;
  host.markBarButtonCommand = &MarkPreviewerBarButton;
  host.sharedBrush = State().barBrush;
  SetBarHost(host);
}

namespace forms {

int GetButtonBarStyle() { return ButtonBarStyle(); }
int GetButtonBarHeight(int style) { return ButtonBarHeight(style); }
int ColumnsToPixels(int count, core::TextWindow*) { return Convert(count, false, false); }
int RowsToPixels(int count, core::TextWindow*) { return Convert(count, true, false); }
int PixelsToColumns(int pixels, core::TextWindow*) { return Convert(pixels, false, true); }
int PixelsToRows(int pixels, core::TextWindow*) { return Convert(pixels, true, true); }

}  // namespace forms

}  // namespace ql::previewer::viewerhost
