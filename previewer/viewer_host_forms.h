// The forms the viewer-control previewer gives the settings and command hooks of the client
// library code it carries, and the host it gives the button bar. A previewer has no session
// and no user settings of its own: every confirmation is asked for and the bar takes its
// default buttons and style.
#pragma once

#include "core/hooks.h"

namespace ql::previewer::viewerhost {

// Setting 12 (ConfirmLevel) reads "ALWAYS"; every other setting reads as nothing (0).
int ReadPreviewerSetting(int number, char* buffer, int size);
bool IsPreviewerCommandAllowed(int command);
void MarkPreviewerBarButton(int command, int added);

// Gives the button bar the main window, the current command and the forms above.
void InstallBarHost();

}  // namespace ql::previewer::viewerhost

// The hook forms of the viewer-control previewer that are not no-op forms.
namespace ql::previewer::viewerhost::forms {

int GetButtonBarStyle();
int GetButtonBarHeight(int style);
int ColumnsToPixels(int count, core::TextWindow* window);
int RowsToPixels(int count, core::TextWindow* window);
int PixelsToColumns(int pixels, core::TextWindow* window);
int PixelsToRows(int pixels, core::TextWindow* window);

}  // namespace ql::previewer::viewerhost::forms
