// The previewer's own forms of the client hooks: output written to a text window is drawn
// into the view window at the cursor that SetTextWindowCursor keeps.
#pragma once

#include "core/hooks.h"

namespace ql::previewer::forms {

void SetTextWindowCursor(core::TextWindow* window, int column, int row);
void WriteWindowText(const char* text);
// The text comes formatted; it is written with WriteWindowText (at most 511 characters).
void PrintWindowFormatted(core::TextWindow* window, const char* text);

}  // namespace ql::previewer::forms
