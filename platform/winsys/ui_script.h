// The UI script that answers a headless run, and the transcript of what the run showed.
//
// A run reads its script from the file named by QL_UI_SCRIPT and writes its transcript to
// the file named by QL_UI_TRANSCRIPT (both optional). Whenever the program waits for the
// user (a message box, a common file dialog, GetMessage on an empty queue), the next action
// of the script is taken. A wait that the script does not answer fails the run at once: the
// reason goes to stderr and the transcript, and the process exits with kUnscriptedExitCode.
//
// Script format: one action per line; blank lines and lines starting with '#' are ignored.
// Words are separated by blanks; a text is a word or a double-quoted string, in which \"
// is a quote, \\ a backslash and \xNN the byte NN (hex); any other backslash stands for
// itself, so DOS paths read as written ("c:\new\temp").
// Numbers are decimal. Targets name a window:
//   @focus (the default)  the window with the keyboard focus
//   @ID                   the control with that id in the active window (searched downwards)
//   @class:NAME           the first visible window of that class (case-blind)
// Actions:
//   box ANSWER ["TEXT"]    answer the next message box: ok cancel abort retry ignore yes no;
//                          with TEXT the box's text must contain it
//   file "PATH" | file cancel   answer the next common file dialog
//   dialog NAME            the active window must be the dialog made from template NAME
//   text ID "TEXT"         set a control's text (as typed: the edit notifies its parent)
//   check ID [STATE]       click a check box or radio button until it shows STATE (default 1)
//   select ID INDEX        select a list or combo box entry by index, or by its "TEXT"
//   press ID               click a button
//   menu ID                choose a menu item of the active window (its menu bar or system
//                          menu); the item must not be grey
//   key [TARGET] KEY...    key presses; KEY is a name (Enter Esc Tab Back Space PgUp PgDn
//                          Home End Left Right Up Down Ins Del F1..F12 Shift Ctrl Alt, a
//                          letter or digit, or #NN for a virtual key number), with optional
//                          Shift+ Ctrl+ Alt+ prefixes
//   type [TARGET] "TEXT"   characters typed into the target
//   click [TARGET] X Y [right|double]   a mouse click at the target's client coordinates;
//                          it reaches the window under that point
//   advance MS             move the clock on by MS milliseconds (timers then fall due)
//   quit [CODE]            post the quit message (default code 0)
//   stop [CODE]            end the run now with exit code CODE (default 0)
//   endsession             ask every top-level window whether the Windows session may end
//                          (WM_QUERYENDSESSION, then WM_ENDSESSION with the outcome); the
//                          transcript shows "endsession allowed" or "endsession refused HWND"
// A script makes the clock frozen (at the current time) unless QL_CLOCK already froze it,
// so that timers fall due only when the script advances the clock.
//
// Transcript format: one event per line, in the order they happened; words separated by
// blanks, texts in double quotes with \" \\ \n \r \t for a quote, a backslash, LF, CR and
// tab, and \xNN for other control bytes. The same script gives the same transcript.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ql::winsys {

constexpr int kUnscriptedExitCode = 3;

enum class ScriptVerb {
  Box, File, Dialog, Text, Check, Select, Press, Menu, Key, Type, Click, Advance, Quit, Stop, EndSession
};

struct ScriptAction {
  ScriptVerb verb = ScriptVerb::Stop;
  int line = 0;                    // line number in the script, for messages
  std::string target;              // "@..." of key, type and click; empty for the default
  std::vector<std::string> words;  // the remaining words, unquoted
};

// Loads a script (replacing the one of QL_UI_SCRIPT). A malformed line fails the run.
void LoadUiScriptText(const std::string& text, const std::string& name = "script");
void LoadUiScriptFile(const std::string& path);
// Drops the script: every wait for the user then fails the run.
void ClearUiScript();
// True when a script was given (it may be used up).
bool HasUiScript();
// The next action, or nullptr when the script is used up; TakeScriptAction consumes it.
const ScriptAction* PeekScriptAction();
ScriptAction TakeScriptAction();
// "line N of NAME" for messages.
std::string DescribeScriptAction(const ScriptAction& action);

// Transcript: every line also stays in memory for TranscriptLines().
void OpenUiTranscript(const std::string& path);  // empty path: memory only
void WriteTranscript(const std::string& line);
const std::vector<std::string>& TranscriptLines();
// Whether transcript lines also stay in memory (by default they do).
void KeepTranscriptInMemory(bool keep);

// Quotes a text for the transcript.
std::string QuoteUiText(const std::string& text);

// Ends the run because a wait was not answered or the script did not fit: the reason goes to
// stderr and the transcript, then the failure handler runs (default: exit with
// kUnscriptedExitCode). A handler that returns is followed by that exit; one that throws
// unwinds the program (a program's recovery point gives its dataset back that way).
[[noreturn]] void FailRun(const std::string& reason);
using RunFailureHandler = std::function<void(const std::string& reason)>;
// Answers the handler it replaces.
RunFailureHandler SetRunFailureHandler(RunFailureHandler handler);

// Ends the run on the script's stop action (default: flush and exit with the code).
using RunStopHandler = std::function<void(int code)>;
void SetRunStopHandler(RunStopHandler handler);
[[noreturn]] void StopRun(int code);

// Back to the state of a fresh process (environment read again on next use). For tests.
void ResetUiScriptState();

}  // namespace ql::winsys

namespace ql::winsys {

// One key of a script's key action: a virtual key and the modifiers held with it.
struct ScriptKey {
  unsigned vk = 0;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};
// Reads "Ctrl+Home", "F7", "a", "#34"; false for an unknown name.
bool ParseScriptKey(const std::string& word, ScriptKey* key);
// Reads a decimal number (optionally negative); false when the word is not one.
bool ParseScriptNumber(const std::string& word, long* value);

}  // namespace ql::winsys
