// The network login prompt, run by qldosapi as a utility runs it: on a pseudo-terminal (keys
// typed one by one, nothing of the password shown) and with answers piped to it.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "storage/credential_scrambler.h"
#include "tools/testsupport/child_process.h"

extern char** environ;

namespace ql::dos::testing {
namespace {

const std::string kDriver = std::string(QL_BIN_DIR) + "/qldosapi";
// The English string file as a DOS path.
const std::string kStrings = [] {
  std::string path = std::string(QL_BIN_DIR) + "/quilsys.ctx";
  for (char& c : path)
    if (c == '/') c = '\\';
  return "C:" + path;
}();


// What the driver reports after the prompt: its result and the two fields (the password
// scrambled, as the driver never shows it).
std::string Report(int result, const std::string& user, const std::string& password) {
  return "result " + std::to_string(result) + "\nuser " + user + "\npassword " +
         storage::ScrambleCredential(password) + "\n";
}

// qldosapi on the slave side of a pseudo-terminal; keys are typed on the master side.
class TerminalRun {
 public:
  explicit TerminalRun(const std::vector<std::string>& args) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const int slave = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave < 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_adddup2(&actions, slave, fd);
    posix_spawn_file_actions_addclose(&actions, master_);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
  }
  ~TerminalRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  bool Started() const { return pid_ > 0; }

  // Waits (at most 10 s) until the terminal no longer echoes: the prompt reads raw keys.
  bool WaitForRawInput() {
    for (int i = 0; i < 1000; ++i) {
      termios t{};
      if (::tcgetattr(master_, &t) == 0 && (t.c_lflag & ECHO) == 0) return true;
      ::poll(nullptr, 0, 10);
    }
    return false;
  }

  void Type(const std::string& keys) { (void)!::write(master_, keys.data(), keys.size()); }

  // Everything shown until the driver ends (at most 10 s), without the carriage returns the
  // terminal adds; its exit code in *code.
  std::string ReadToEnd(int* code) {
    std::string shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool open = true;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd fd{master_, POLLIN, 0};
      if (open && ::poll(&fd, 1, 100) > 0) {
        char buffer[256];
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got > 0) {
          shown.append(buffer, static_cast<std::size_t>(got));
          continue;
        }
        open = false;  // the driver closed the terminal
      }
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (!open) break;
      } else if (!open) {
        ::poll(nullptr, 0, 10);
      }
      if (pid_ < 0 && ::poll(&fd, 1, 0) <= 0) break;
    }
    std::erase(shown, '\r');
    return shown;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
};

TEST(CredentialPrompt, OnATerminalThePasswordIsNeverShownAndTheNameIsCut) {
  TerminalRun run({kDriver, "prompt", "3", "FS1", "guest", kStrings});
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForRawInput());
  // Twenty characters into the name, Backspace, Enter; then the password.
  run.Type("abcdefghijklmnopqrst\x7f\rs3cret\x7fT\r");
  int code = -1;
  const std::string shown = run.ReadToEnd(&code);
  EXPECT_EQ(code, 0);
  const std::string report = Report(0, "ABCDEFGHIJKLMNO", "S3CRET");
  ASSERT_GE(shown.size(), report.size()) << shown;
  const std::string prompt = shown.substr(0, shown.size() - report.size());
  EXPECT_EQ(shown.substr(prompt.size()), report);
  EXPECT_NE(prompt.find("Network login for FS1"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("User name: guest"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("abcdefghijklmnop"), std::string::npos) << prompt;
  for (const char* part : {"s3c", "cre", "ret", "T\r", "S3C"})
    EXPECT_EQ(prompt.find(part), std::string::npos) << part << " in " << prompt;
  // The password field is read on row 23 at column 22.
  EXPECT_NE(prompt.find("\x1b[23;22H"), std::string::npos);
}

TEST(CredentialPrompt, AnswersPipedToItAreReadAsLines) {
  struct Case {
    const char* mode;
    const char* input;
    int result;
    const char* user;
    const char* password;
  };
  for (const Case& c : {Case{"3", "\n\n", 0, "GUEST", ""},
                        Case{"1", "bob\nsecret\n", 0, "BOB", "SECRET"},
                        Case{"2", "pw\n", 0, "GUEST", "PW"},
                        Case{"3", "bob\n", 1, "BOB", ""},
                        Case{"3", "bob\n\x1b", 1, "BOB", ""}}) {
    testsupport::ChildProcess child({.args = {kDriver, "prompt", c.mode, "FS1", "guest", kStrings}});
    ASSERT_TRUE(child.Started());
    // Everything at once: the input is read as lines, whatever arrives when.
    std::string input = c.input;
    if (!input.empty() && input.back() == '\n') input.pop_back();
    child.Send(input);
    child.CloseInput();
    EXPECT_EQ(child.Wait(10000), 0);
    const std::string& shown = child.Output();
    const std::string report = Report(c.result, c.user, c.password);
    ASSERT_GE(shown.size(), report.size()) << shown;
    EXPECT_EQ(shown.substr(shown.size() - report.size()), report) << c.mode << " " << c.input;
    const std::string prompt = shown.substr(0, shown.size() - report.size());
    if (std::string(c.password).size() > 1) {
      EXPECT_EQ(prompt.find(c.password), std::string::npos) << prompt;
    }
    // Mode 2 asks for the password only.
    const bool passwordOnly = std::string(c.mode) == "2";
    EXPECT_EQ(prompt.find("User name") != std::string::npos, !passwordOnly) << prompt;
    // Each label is on the row its field is read on: the line after the title holds the user
    // name, or in mode 2 the password.
    const std::size_t title = prompt.find("FS1\n");
    ASSERT_NE(title, std::string::npos) << prompt;
    const std::size_t from = title + 4;
    const std::string nextLine = prompt.substr(from, prompt.find('\n', from) - from);
    EXPECT_NE(nextLine.find(passwordOnly ? "Password:" : "User name:"), std::string::npos)
        << c.mode << ": " << prompt;
  }
}

}  // namespace
}  // namespace ql::dos::testing
