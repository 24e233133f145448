/*
 * Turns a message box into a transcript line and an answer. MessageBox writes the box down first,
 * then either hands it to the terminal or takes the next UI script action, and a script that does
 * not fit the box ends in FailRun. The helpers read the button and icon fields out of the flags,
 * and kButtons translates between button ids and the script's words.
 */
#include "platform/winsys/message_box.h"

#include <vector>

#include "platform/winsys/terminal_display.h"
#include "platform/winsys/ui_script.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys {
namespace {

struct ButtonName {
  int id;
  const char* word;  // as the script writes it
};
constexpr ButtonName kButtons[] = {{IDOK, "ok"},         {IDCANCEL, "cancel"}, {IDABORT, "abort"},
                                   {IDRETRY, "retry"},   {IDIGNORE, "ignore"}, {IDYES, "yes"},
                                   {IDNO, "no"}};

// Keep in step with DescribeBoxButtons: this list decides which answers are accepted, while that
// name goes into the transcript and the failure text. A type not listed falls back to OK alone.
std::vector<int> ButtonsOf(UINT flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

std::string IconOf(UINT flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: return "STOP";
    case MB_ICONQUESTION: return "QUESTION";
    case MB_ICONEXCLAMATION: return "EXCLAMATION";
    case MB_ICONASTERISK: return "INFORMATION";
    default: return "NONE";
  }
}

// Only ASCII letters are lowered ('O' is 79, and 79 + 32 = 111 is 'o'), so the words in kButtons
// must be lower case. An unknown word gives 0, which is no button's id, so MessageBox fails the
// run.
int ButtonId(const std::string& word) {
  std::string low;
  for (char c : word) low += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (const ButtonName& b : kButtons)
    if (low == b.word) return b.id;
  return 0;
}

std::string ButtonWord(int id) {
  for (const ButtonName& b : kButtons)
    if (b.id == id) return b.word;
  return std::to_string(id);
}

}  // namespace

std::string DescribeBoxButtons(UINT flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return "OKCANCEL";
    case MB_ABORTRETRYIGNORE: return "ABORTRETRYIGNORE";
    case MB_YESNOCANCEL: return "YESNOCANCEL";
    case MB_YESNO: return "YESNO";
    case MB_RETRYCANCEL: return "RETRYCANCEL";
    default: return "OK";
  }
}

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
  const std::vector<int> buttons = ButtonsOf(flags);
  // The default button is counted from 1: MB_DEFBUTTON2 is 0x100, and (0x100 >> 8) + 1 = 2.
  const std::string shown = "box caption=" + QuoteUiText(caption) + " text=" + QuoteUiText(text) +
                            " buttons=" + DescribeBoxButtons(flags) + " icon=" + IconOf(flags) +
                            " default=" + std::to_string(((flags & MB_DEFMASK) >> 8) + 1);
  WriteTranscript(shown);
  if (detail::TerminalMode()) return detail::RunTerminalMessageBox(owner, text, caption, flags);
  const std::string what = "message box " + QuoteUiText(caption) + ": " + QuoteUiText(text);
  // These checks rely on FailRun not returning, as next is used right after its null test.
  if (!HasUiScript()) FailRun("unscripted " + what + " (no UI script: set QL_UI_SCRIPT)");
  const ScriptAction* next = PeekScriptAction();
  if (!next) FailRun("unscripted " + what + " (the UI script is used up)");
  if (next->verb != ScriptVerb::Box)
    FailRun("unscripted " + what + " (" + DescribeScriptAction(*next) + " is not a box answer)");
  ScriptAction action = TakeScriptAction();
  // The first word names the button; a second one, when given, must occur in the box's text, case
  // included.
  if (action.words.size() > 1 && text.find(action.words[1]) == std::string::npos)
    FailRun(what + " does not contain " + QuoteUiText(action.words[1]) + " (" +
            DescribeScriptAction(action) + ")");
  int answer = ButtonId(action.words[0]);
  bool offered = false;
  for (int b : buttons) offered = offered || b == answer;
  if (!offered)
    FailRun(what + " has no button '" + action.words[0] + "' (" + DescribeScriptAction(action) +
            "; buttons " + DescribeBoxButtons(flags) + ")");
  WriteTranscript("box answer=" + ButtonWord(answer));
  return answer;
}

void MessageBeep(UINT kind) {
  WriteTranscript("beep " + std::to_string(kind));
  detail::RingBell();
}

}  // namespace ql::winsys
