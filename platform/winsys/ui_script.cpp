/*
 * Parses the text script that stands in for the user, queues its actions and records the run's
 * transcript. One process-wide state holds the queue, the transcript and the handlers. The
 * environment is read lazily, by the first query or transcript line, unless a script was loaded or
 * cleared before. Loading splits each line into words, finds the verb and checks its arguments, so
 * a malformed line ends the run before the script is played. Callers peek at the front action,
 * then take it. Failing and stopping each write a transcript line, call the installed handler and,
 * if it returns, exit the process.
 */
#include "platform/winsys/ui_script.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/clock/clock.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys {
namespace {

struct UiState {
  bool environmentRead = false;
  // Stays true when the actions run out, so a used-up script can be told from no script.
  bool hasScript = false;
  std::string scriptName;
  std::deque<ScriptAction> actions;
  std::FILE* transcript = nullptr;
  std::vector<std::string> lines;
  bool keepLines = true;
  RunFailureHandler failureHandler;
  RunStopHandler stopHandler;
};

// Built at the first call, so it exists even for a caller that runs during static initialisation.
UiState& State() {
  static UiState state;
  return state;
}

void ReadEnvironment() {
  UiState& s = State();
  if (s.environmentRead) return;
  // Must be set before the loads below: a script that fails to load reaches WriteTranscript
  // through FailRun, which calls this function again and would otherwise load the same script
  // without end.
  s.environmentRead = true;
  // The transcript opens before the script loads, so that a bad script is reported in it.
  if (const char* path = std::getenv("QL_UI_TRANSCRIPT"); path && *path) OpenUiTranscript(path);
  if (const char* path = std::getenv("QL_UI_SCRIPT"); path && *path) LoadUiScriptFile(path);
}

// Splits a script line into words; quoted texts are unescaped. False on a bad quote.
bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* error) {
  // A word ends at a blank or at its closing quote: "a"b gives the two words a and b, and "" gives
  // an empty word. CR counts as a blank, which absorbs the CR of CRLF line ends.
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c != '\\') {
          word += c;
          continue;
        }
        // A backslash as the last character leaves the text unclosed, so the line is rejected.
        if (i >= line.size()) break;
        // Only \" \\ and \xNN are escapes, so that DOS paths ("c:\new\temp") read as written.
        char e = line[i];
        if (e == '"' || e == '\\') {
          word += e;
          ++i;
        } else if (e == 'x' && i + 2 < line.size() && std::isxdigit(static_cast<unsigned char>(line[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(line[i + 2]))) {
          // For \x41, i stands on the x: the digits at i + 1 and i + 2 give the byte 0x41, and i
          // then moves three on, past both.
          word += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
          i += 3;
        } else {
          // Adds the backslash alone and leaves i where it is, so the next turn reads the
          // following character as an ordinary one.
          word += '\\';
        }
      }
      if (!closed) {
        *error = "unterminated quoted text";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
    }
    words->push_back(word);
  }
  return true;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Matches without regard to case, but the word is queued as written, so its reader must allow for
// either case.
bool IsBoxAnswer(const std::string& w) {
  static const char* const kAnswers[] = {"ok", "cancel", "abort", "retry", "ignore", "yes", "no"};
  for (const char* a : kAnswers)
    if (Lower(w) == a) return true;
  return false;
}

// Checks the words of one action; returns an empty text or what is wrong.
std::string CheckAction(ScriptAction* a) {
  // Checks form alone. Numbers stay text in the action, and whether a control with the given id
  // exists cannot be known until the action runs.
  auto& w = a->words;
  auto number = [](const std::string& s) {
    long v;
    return ParseScriptNumber(s, &v);
  };
  switch (a->verb) {
    case ScriptVerb::Box:
      if (w.empty() || w.size() > 2) return "box takes an answer and an optional text";
      if (!IsBoxAnswer(w[0])) return "unknown box answer '" + w[0] + "'";
      return "";
    case ScriptVerb::File:
      return w.size() == 1 ? "" : "file takes a path or 'cancel'";
    case ScriptVerb::Dialog:
      return w.size() == 1 ? "" : "dialog takes a template name";
    case ScriptVerb::Text:
      return w.size() == 2 && number(w[0]) ? "" : "text takes a control id and a text";
    case ScriptVerb::Check:
      if (w.empty() || w.size() > 2 || !number(w[0])) return "check takes a control id and a state";
      // Compared as text, so "01" is refused. A missing state is left missing here; no default is
      // filled in.
      if (w.size() == 2 && w[1] != "0" && w[1] != "1" && w[1] != "2") return "check state is 0, 1 or 2";
      return "";
    case ScriptVerb::Select:
      return w.size() == 2 && number(w[0]) ? "" : "select takes a control id and an index or text";
    case ScriptVerb::Press:
      return w.size() == 1 && number(w[0]) ? "" : "press takes a control id";
    case ScriptVerb::Menu:
      return w.size() == 1 && number(w[0]) ? "" : "menu takes a command id";
    case ScriptVerb::Key:
      if (w.empty()) return "key takes at least one key";
      for (const std::string& k : w) {
        ScriptKey key;
        if (!ParseScriptKey(k, &key)) return "unknown key '" + k + "'";
      }
      return "";
    case ScriptVerb::Type:
      return w.size() == 1 ? "" : "type takes one text";
    case ScriptVerb::Click:
      if (w.size() < 2 || w.size() > 3 || !number(w[0]) || !number(w[1]))
        return "click takes x, y and an optional 'right' or 'double'";
      if (w.size() == 3 && w[2] != "right" && w[2] != "double") return "click kind is 'right' or 'double'";
      return "";
    case ScriptVerb::Advance:
      return w.size() == 1 && number(w[0]) ? "" : "advance takes milliseconds";
    case ScriptVerb::Quit:
    case ScriptVerb::Stop:
      return w.size() <= 1 && (w.empty() || number(w[0])) ? "" : "takes an optional exit code";
    case ScriptVerb::EndSession:
      return w.empty() ? "" : "endsession takes nothing";
  }
  // Each present verb returns above. A new verb without a case would land here and pass unchecked.
  return "";
}

// Expects a lower-case word; LoadUiScriptText folds it first. On failure *verb is left alone.
bool VerbOf(const std::string& word, ScriptVerb* verb) {
  static const struct {
    const char* name;
    ScriptVerb verb;
  } kVerbs[] = {{"box", ScriptVerb::Box},       {"file", ScriptVerb::File},
                {"dialog", ScriptVerb::Dialog}, {"text", ScriptVerb::Text},
                {"check", ScriptVerb::Check},   {"select", ScriptVerb::Select},
                {"press", ScriptVerb::Press},   {"menu", ScriptVerb::Menu},
                {"key", ScriptVerb::Key},
                {"type", ScriptVerb::Type},     {"click", ScriptVerb::Click},
                {"advance", ScriptVerb::Advance}, {"quit", ScriptVerb::Quit},
                {"stop", ScriptVerb::Stop},     {"endsession", ScriptVerb::EndSession}};
  for (const auto& v : kVerbs)
    if (word == v.name) {
      *verb = v.verb;
      return true;
    }
  return false;
}

}  // namespace

bool ParseScriptNumber(const std::string& word, long* value) {
  if (word.empty()) return false;
  std::size_t i = (word[0] == '-') ? 1 : 0;
  if (i >= word.size()) return false;
  for (std::size_t j = i; j < word.size(); ++j)
    if (!std::isdigit(static_cast<unsigned char>(word[j]))) return false;
  // Nine digits fit even a 32-bit long (999999999 is below 2147483647), so strtol cannot overflow.
  // The sign is not counted, leading zeros are.
  if (word.size() - i > 9) return false;
  *value = std::strtol(word.c_str(), nullptr, 10);
  return true;
}

bool ParseScriptKey(const std::string& word, ScriptKey* key) {
  ScriptKey k;
  std::string rest = word;
  // Strips modifiers in any order: "Ctrl+Shift+F7" sets ctrl, then shift, and leaves "F7". The
  // size tests keep a bare "shift+" from leaving an empty rest.
  for (;;) {
    std::string low = Lower(rest);
    if (low.rfind("shift+", 0) == 0 && rest.size() > 6) {
      k.shift = true;
      rest = rest.substr(6);
    } else if (low.rfind("ctrl+", 0) == 0 && rest.size() > 5) {
      k.ctrl = true;
      rest = rest.substr(5);
    } else if (low.rfind("alt+", 0) == 0 && rest.size() > 4) {
      k.alt = true;
      rest = rest.substr(4);
    } else {
      break;
    }
  }
  static const struct {
    const char* name;
    unsigned vk;
  } kNames[] = {{"enter", VK_RETURN}, {"return", VK_RETURN}, {"esc", VK_ESCAPE},
                {"escape", VK_ESCAPE}, {"tab", VK_TAB}, {"back", VK_BACK},
                {"backspace", VK_BACK}, {"space", VK_SPACE}, {"pgup", VK_PRIOR},
                {"pgdn", VK_NEXT}, {"home", VK_HOME}, {"end", VK_END}, {"left", VK_LEFT},
                {"right", VK_RIGHT}, {"up", VK_UP}, {"down", VK_DOWN}, {"ins", VK_INSERT},
                {"insert", VK_INSERT}, {"del", VK_DELETE}, {"delete", VK_DELETE},
                {"shift", VK_SHIFT}, {"ctrl", VK_CONTROL}, {"alt", VK_MENU},
                {"clear", VK_CLEAR}, {"plus", VK_ADD}, {"minus", VK_SUBTRACT}};
  std::string low = Lower(rest);
  for (const auto& n : kNames)
    if (low == n.name) {
      k.vk = n.vk;
      *key = k;
      return true;
    }
  // At least two characters, so that "f" alone stays the letter key below. "F7" gives n = 7 and
  // VK_F1 + 6.
  if (low.size() >= 2 && low[0] == 'f') {
    long n;
    if (ParseScriptNumber(low.substr(1), &n) && n >= 1 && n <= 12) {
      k.vk = VK_F1 + static_cast<unsigned>(n - 1);
      *key = k;
      return true;
    }
  }
  if (low.size() >= 2 && low[0] == '#') {
    long n;
    if (ParseScriptNumber(low.substr(1), &n) && n > 0 && n < 256) {
      k.vk = static_cast<unsigned>(n);
      *key = k;
      return true;
    }
  }
  if (rest.size() == 1 && std::isalnum(static_cast<unsigned char>(rest[0]))) {
    // Virtual keys of letters and digits equal their upper-case ASCII codes: "a" and "A" both give
    // 65, and "A" does not set shift.
    k.vk = static_cast<unsigned>(std::toupper(static_cast<unsigned char>(rest[0])));
    *key = k;
    return true;
  }
  return false;
}

void LoadUiScriptText(const std::string& text, const std::string& name) {
  UiState& s = State();
  // Keeps a later lazy read of the environment from replacing this script.
  s.environmentRead = true;
  s.actions.clear();
  s.hasScript = true;
  s.scriptName = name;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::vector<std::string> words;
    std::string error;
    // FailRun does not return, so the code after each failed check can rely on a good line.
    if (!SplitWords(line, &words, &error))
      FailRun("bad UI script line " + std::to_string(number) + " of " + name + ": " + error);
    // A # matters just at the start of the first word; in "key #34" it is part of the key. An
    // empty quoted first word is indexable too and fails below as an unknown action.
    if (words.empty() || words[0][0] == '#') continue;
    ScriptAction a;
    a.line = number;
    if (!VerbOf(Lower(words[0]), &a.verb))
      FailRun("bad UI script line " + std::to_string(number) + " of " + name + ": unknown action '" +
              words[0] + "'");
    std::size_t first = 1;
    // For the other verbs a word starting with @ stays an ordinary argument.
    if ((a.verb == ScriptVerb::Key || a.verb == ScriptVerb::Type || a.verb == ScriptVerb::Click) &&
        words.size() > 1 && !words[1].empty() && words[1][0] == '@') {
      a.target = words[1];
      first = 2;
    }
    a.words.assign(words.begin() + static_cast<std::ptrdiff_t>(first), words.end());
    std::string problem = CheckAction(&a);
    if (!problem.empty())
      FailRun("bad UI script line " + std::to_string(number) + " of " + name + ": " + problem);
    s.actions.push_back(std::move(a));
  }
  // Timers must fall due only when the script says so, or runs would differ.
  if (!clock::IsFrozen()) clock::Freeze(clock::WallSeconds());
}

void LoadUiScriptFile(const std::string& path) {
  // Binary mode keeps the bytes as they are; SplitWords deals with the CRs.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Set first, because FailRun writes to the transcript and that would otherwise load the script
    // named by the environment.
    State().environmentRead = true;
    FailRun("cannot read the UI script " + path);
  }
  std::ostringstream text;
  text << in.rdbuf();
  LoadUiScriptText(text.str(), path);
}

// Leaves the script name in place, so an action taken earlier can still be described.
void ClearUiScript() {
  UiState& s = State();
  s.environmentRead = true;
  s.hasScript = false;
  s.actions.clear();
}

bool HasUiScript() {
  ReadEnvironment();
  return State().hasScript;
}

// The pointer refers into the queue: it is dead once that action is taken or the script is
// replaced or cleared.
const ScriptAction* PeekScriptAction() {
  ReadEnvironment();
  UiState& s = State();
  return s.actions.empty() ? nullptr : &s.actions.front();
}

// The queue must not be empty; make sure PeekScriptAction answers non-null first.
ScriptAction TakeScriptAction() {
  ReadEnvironment();
  UiState& s = State();
  ScriptAction a = std::move(s.actions.front());
  s.actions.pop_front();
  return a;
}

std::string DescribeScriptAction(const ScriptAction& action) {
  return "line " + std::to_string(action.line) + " of " + State().scriptName;
}

void OpenUiTranscript(const std::string& path) {
  UiState& s = State();
  if (s.transcript) std::fclose(s.transcript);
  s.transcript = nullptr;
  s.lines.clear();
  // "wb" empties an existing file and keeps LF line ends on every platform. If opening fails, the
  // run goes on with the lines in memory.
  if (!path.empty()) s.transcript = std::fopen(path.c_str(), "wb");
  if (!path.empty() && !s.transcript) {
    std::fprintf(stderr, "winsys: cannot write the UI transcript %s\n", path.c_str());
  }
}

void WriteTranscript(const std::string& line) {
  ReadEnvironment();
  UiState& s = State();
  if (s.keepLines) s.lines.push_back(line);
  if (s.transcript) {
    std::fwrite(line.data(), 1, line.size(), s.transcript);
    std::fputc('\n', s.transcript);
    std::fflush(s.transcript);  // a failed run keeps everything up to its failure
  }
}

const std::vector<std::string>& TranscriptLines() {
  ReadEnvironment();
  // A reference to the live list, which grows with later events; copy it for a snapshot.
  return State().lines;
}

std::string QuoteUiText(const std::string& text) {
  std::string out = "\"";
  // Unsigned, so that bytes from 0x80 up pass unchanged instead of counting as below 0x20. The
  // script reader has no \n, \r or \t escape, so such a text needs \x0A, \x0D or \x09 when copied
  // into a script.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

void FailRun(const std::string& reason) {
  UiState& s = State();
  std::fprintf(stderr, "winsys: %s\n", reason.c_str());
  std::fflush(stderr);
  // Written before the handler runs, since a handler that throws skips everything after it.
  WriteTranscript("fail " + QuoteUiText(reason));
  if (s.failureHandler) s.failureHandler(reason);
  // std::exit does not unwind the stack: destructors of the callers' locals do not run.
  std::exit(kUnscriptedExitCode);
}

void KeepTranscriptInMemory(bool keep) { State().keepLines = keep; }

RunFailureHandler SetRunFailureHandler(RunFailureHandler handler) {
  // Handing back the old handler lets a caller put it back afterwards.
  return std::exchange(State().failureHandler, std::move(handler));
}

void SetRunStopHandler(RunStopHandler handler) { State().stopHandler = std::move(handler); }

void StopRun(int code) {
  UiState& s = State();
  WriteTranscript("stop " + std::to_string(code));
  if (s.stopHandler) s.stopHandler(code);
  std::exit(code);
}

void ResetUiScriptState() {
  UiState& s = State();
  if (s.transcript) std::fclose(s.transcript);
  s.transcript = nullptr;
  s.lines.clear();
  s.keepLines = true;
  s.actions.clear();
  s.hasScript = false;
  // The next query or transcript line reads both variables again and may reopen the transcript
  // file, emptying it.
  s.environmentRead = false;
  s.scriptName.clear();
}

}  // namespace ql::winsys
