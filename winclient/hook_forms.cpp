/*
 * Thin adapters that pass caption, colour and text on to the text-window layer.
 */
#include "winclient/hook_forms.h"

#include <string>

namespace ql::winclient::forms {

TextWindow* CreateTextWindow(int column, int row, int height, int width, int type, const char* title, int attribute) {
  TextWindow* w = OpenTextWindow(column, row, height, width, type);
  w->colourMode = attribute;
  // A null or empty title leaves the new window without a SetTextWindowTitle call.
  if (title != nullptr && title[0] != '\0') SetTextWindowTitle(w, title);
  return w;
}

void PrintWindowFormatted(TextWindow* window, const char* text) {
  if (text != nullptr) WriteCutToWidth(window, text);
}

void WriteWindowText(const char* text) { WriteTextRun(text, CurrentTextWindow()); }

}  // namespace ql::winclient::forms
