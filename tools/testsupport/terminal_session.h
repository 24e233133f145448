// A real terminal for tests of programs that draw on one: a detached tmux session of a fixed
// size on a tmux server of its own (its socket in a scratch folder, no configuration read),
// running one shell command. Keys go in as tmux names them ("PgDn", "M-s", "Enter"), the
// pane comes back as text. Every tmux command is bounded in time, and the server ends with
// the object.
#pragma once

#include <string>
#include <vector>

namespace ql::testsupport {

class TerminalSession {
 public:
  // The tmux program on PATH, or "" when it is not installed.
  static std::string TmuxPath();

  // `environment` entries (NAME=VALUE) are added to what the command sees; QL_UI_SCRIPT and
  // QL_UI_TRANSCRIPT never reach it, so a program there runs on the terminal.
  TerminalSession(const std::string& folder, int cols, int rows, const std::string& shellCommand,
                  const std::vector<std::string>& environment = {});
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool Started() const { return started_; }
  bool SendKeys(const std::vector<std::string>& keys);
  bool SendText(const std::string& text);
  // The pane's text, one line per row; with colours, the escape sequences of its attributes too.
  std::string Capture(bool withColours = false);
  // Reads the pane until it holds `text` or timeoutMs pass; the last reading in *screen.
  bool WaitFor(const std::string& text, int timeoutMs, std::string* screen = nullptr);

 private:
  bool Tmux(const std::vector<std::string>& args, std::string* output = nullptr);

  std::string tmux_;
  std::string socket_;
  bool started_ = false;
};

// A shell command around `run` that shows whether the terminal comes back as it was: it prints
// "SHELL-BEFORE", notes the terminal's modes in folder/modes.before, runs `run`, notes the
// modes in folder/modes.after, prints "EXIT=<its exit code>" and stays a while.
std::string CommandAroundRun(const std::string& folder, const std::string& run);
// After such a command: waits for `exitLine` and answers "" when the shell's screen is back
// (its first line shown, `programText` gone) with the modes as before, else what is wrong.
std::string CheckTerminalGivenBack(TerminalSession& term, const std::string& folder, const std::string& exitLine,
                                   const std::string& programText, int timeoutMs);

}  // namespace ql::testsupport
