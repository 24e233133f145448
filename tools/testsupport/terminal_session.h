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

}  // namespace ql::testsupport
