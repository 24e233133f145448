/*
 * Runs a shell command in a tmux pane and steers it with short tmux client calls, each a child
 * process run through RunChild. The constructor starts a detached session on a socket in the given
 * folder, and every later call names that socket, so it reaches this server and no other. Keys,
 * text and captures do nothing unless the session started. CommandAroundRun and
 * CheckTerminalGivenBack belong together: the second looks for the marker and the mode files that
 * the first one's command leaves.
 */
#include "tools/testsupport/terminal_session.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tools/testsupport/child_process.h"
#include "tools/testsupport/scratch_files.h"

namespace ql::testsupport {

namespace {

constexpr int kTmuxCommandMs = 10000;
constexpr auto kPollInterval = std::chrono::milliseconds(40);

}  // namespace

std::string TerminalSession::TmuxPath() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry stands for the current directory: "/a::/b" tries /a/tmux, ./tmux and
    // /b/tmux.
    const std::string candidate = (dir.empty() ? "." : dir) + "/tmux";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

TerminalSession::TerminalSession(const std::string& folder, int cols, int rows, const std::string& shellCommand,
                                 const std::vector<std::string>& environment)
    : tmux_(TmuxPath()), socket_(folder + "/tmux.socket") {
  if (tmux_.empty()) return;
  ChildOptions options;
  options.args = {tmux_, "-S", socket_, "-f", "/dev/null", "new-session", "-d", "-x", std::to_string(cols), "-y",
                  std::to_string(rows), "/bin/sh", "-c", shellCommand};
  options.environment = environment;
  options.environment.push_back("LANG=C.UTF-8");
  options.dropEnvironment = {"QL_UI_SCRIPT=", "QL_UI_TRANSCRIPT=", "TMUX="};
  options.pipeInput = false;
  options.output = Stream::kDiscard;
  options.error = Stream::kDiscard;
  // With -d the client returns as soon as the session exists, so its exit code tells whether the
  // server is up, not how shellCommand fares.
  started_ = RunChild(options, kTmuxCommandMs).exitCode == 0;
}

TerminalSession::~TerminalSession() {
  if (started_) Tmux({"kill-server"});
}

bool TerminalSession::Tmux(const std::vector<std::string>& args, std::string* output) {
  ChildOptions options;
  options.args = {tmux_, "-S", socket_};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.pipeInput = false;
  options.output = output ? Stream::kPipe : Stream::kDiscard;
  options.error = Stream::kDiscard;
  ChildResult r = RunChild(options, kTmuxCommandMs);
  if (output) *output = r.output;
  return r.exitCode == 0;
}

bool TerminalSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "0"};
  args.insert(args.end(), keys.begin(), keys.end());
  return started_ && Tmux(args);
}

// -l sends the text literally: "Enter" arrives as five letters here, while SendKeys would press
// the key.
bool TerminalSession::SendText(const std::string& text) { return started_ && Tmux({"send-keys", "-t", "0", "-l", text}); }

std::string TerminalSession::Capture(bool withColours) {
  std::string out;
  if (!started_) return out;
  if (withColours)
    Tmux({"capture-pane", "-p", "-e", "-t", "0"}, &out);
  else
    Tmux({"capture-pane", "-p", "-t", "0"}, &out);
  return out;
}

bool TerminalSession::WaitFor(const std::string& text, int timeoutMs, std::string* screen) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string last;
  for (;;) {
    last = Capture();
    if (last.find(text) != std::string::npos) break;
    // The time is checked after a look at the pane, so even a bound of 0 reads it once, and
    // *screen gets that last reading. A single capture may itself take up to kTmuxCommandMs, which
    // can carry the call past timeoutMs.
    if (std::chrono::steady_clock::now() >= end) {
      if (screen) *screen = last;
      return false;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  if (screen) *screen = last;
  return true;
}

std::string CommandAroundRun(const std::string& folder, const std::string& run) {
  // The exit code is saved directly after `run`, since the second stty would replace $?. The
  // closing sleep keeps the pane alive, because the session ends with its command and nothing
  // could be captured afterwards.
  return "echo SHELL-BEFORE; stty -g > " + folder + "/modes.before; " + run + "; code=$?; stty -g > " + folder +
         "/modes.after; echo EXIT=$code; sleep 30";
}

std::string CheckTerminalGivenBack(TerminalSession& term, const std::string& folder, const std::string& exitLine,
                                   const std::string& programText, int timeoutMs) {
  std::string screen;
  // Has to come first: the exit line is printed after modes.after is written, so once it shows,
  // both mode files are complete and the screen is the one `run` left behind.
  if (!term.WaitFor(exitLine, timeoutMs, &screen)) return "no " + exitLine + " on the screen:\n" + screen;
  if (screen.find("SHELL-BEFORE") == std::string::npos) return "the shell's screen did not come back:\n" + screen;
  if (screen.find(programText) != std::string::npos) return "the program's screen stayed:\n" + screen;
  if (ReadWholeFile(folder + "/modes.before") != ReadWholeFile(folder + "/modes.after"))
    return "the terminal's modes changed";
  return "";
}

}  // namespace ql::testsupport
