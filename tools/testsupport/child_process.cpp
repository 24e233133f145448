/*
 * Spawns a program and drives it through pipes, with a time bound on each wait for it. The
 * constructor plans the child's descriptors and environment, spawns it and keeps only the parent's
 * pipe ends. ReadLine and Wait both pull bytes through ReadAvailable into the shared buffers
 * output_ and error_, so what ReadLine does not take is still there after Wait. Wait and Kill end
 * in Reap, which sets ended_; from then on neither touches the process id again.
 */
#include "tools/testsupport/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <utility>

extern char** environ;

namespace ql::testsupport {

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Never negative, because poll takes a negative timeout as "wait for ever". The cast drops
  // fractions, so 0.9 ms left already counts as 0.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Cuts at the first '=', so "A=b=c" gives "A"; an entry without '=' gives itself whole, as substr
// clamps the length.
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The extra entries first, then this process's entries that are neither dropped nor replaced.
std::vector<std::string> ChildEnvironment(const ChildOptions& options) {
  std::vector<std::string> env = options.environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool keep = true;
    // A drop entry is a plain text prefix: "TMUX" would also drop TMUX_PANE, while "TMUX=" drops
    // TMUX alone. The extra entries are not tested against it.
    for (const std::string& prefix : options.dropEnvironment)
      if (entry.starts_with(prefix)) keep = false;
    for (const std::string& extra : options.environment)
      if (NameOf(extra) == NameOf(entry)) keep = false;
    if (keep) env.push_back(entry);
  }
  return env;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  // Resetting the caller's variable makes a second close harmless; the system may by then have
  // given the same number to another file.
  fd = -1;
}

// Points the child's `target` descriptor at a new pipe, /dev/null or nothing; the parent's
// end of a pipe goes to `parentEnd`, the child's to `childEnd`.
bool PlanStream(posix_spawn_file_actions_t& actions, int target, Stream stream, int& parentEnd,
                int& childEnd) {
  if (stream == Stream::kInherit) return true;
  if (stream == Stream::kDiscard)
    return posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0) == 0;
  int ends[2];
  // Close-on-exec, so that a second child does not hold this one's pipes open.
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  parentEnd = ends[0];
  childEnd = ends[1];
  // The copy made by dup2 is not close-on-exec, so the child keeps `target` while both original
  // ends vanish at its exec.
  return posix_spawn_file_actions_adddup2(&actions, childEnd, target) == 0;
}

}  // namespace

ChildProcess::ChildProcess(ChildOptions options) {
  if (options.args.empty()) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int childInput = -1, childOutput = -1, childError = -1;
  bool planned = true;
  if (options.pipeInput) {
    int ends[2];
    planned = pipe2(ends, O_CLOEXEC) == 0;
    if (planned) {
      childInput = ends[0];
      input_ = ends[1];
      planned = posix_spawn_file_actions_adddup2(&actions, childInput, STDIN_FILENO) == 0;
    }
  } else {
    planned = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0;
  }
  planned = planned && PlanStream(actions, STDOUT_FILENO, options.output, outputFd_, childOutput);
  planned = planned && PlanStream(actions, STDERR_FILENO, options.error, errorFd_, childError);
  if (planned && !options.workingDirectory.empty())
    planned = posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str()) == 0;

  std::vector<std::string> env = ChildEnvironment(options);
  std::vector<char*> argv;
  // The pointers lead into the strings of options.args and env, so neither vector may change until
  // posix_spawn has returned. Both arrays need the closing null pointer.
  for (std::string& a : options.args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  if (!planned ||
      posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
    pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up the child's ends whether or not the spawn worked. If it kept a write
  // end of an output pipe, reading that pipe would never come to an end of file.
  CloseFd(childInput);
  CloseFd(childOutput);
  CloseFd(childError);
  if (pid_ <= 0) {
    pid_ = -1;
    CloseFd(input_);
    CloseFd(outputFd_);
    CloseFd(errorFd_);
    return;
  }
  // A pidfd turns the wait for the end into a poll with a time bound.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

ChildProcess::~ChildProcess() {
  // The order matters: the closed input lets a child that reads to its end finish by itself, and
  // Wait still needs the output pipes to drain a child that is blocked on writing.
  CloseInput();
  if (Started() && !ended_) Wait(kStopMs);
  CloseFd(outputFd_);
  CloseFd(errorFd_);
  CloseFd(pidfd_);
}

bool ChildProcess::Send(const std::string& line) {
  if (input_ < 0) return false;
  const std::string text = line + "\n";
  return write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void ChildProcess::CloseInput() { CloseFd(input_); }

bool ChildProcess::ReadAvailable(int timeoutMs) {
  pollfd fds[2];
  int n = 0;
  if (outputFd_ >= 0) fds[n++] = {outputFd_, POLLIN, 0};
  if (errorFd_ >= 0) fds[n++] = {errorFd_, POLLIN, 0};
  if (n == 0 || poll(fds, n, timeoutMs) <= 0) return false;
  for (int i = 0; i < n; ++i) {
    // Tests for any event, since poll reports a hang-up or an error without being asked. After a
    // hang-up, read still delivers the remaining bytes before it returns 0.
    if (fds[i].revents == 0) continue;
    const bool isOutput = fds[i].fd == outputFd_;
    char chunk[65536];
    const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
    if (got <= 0) {
      // Setting the descriptor to -1 takes it out of later polls. A pipe at its end would
      // otherwise report ready each time and keep the loops in ReadLine and Wait spinning.
      CloseFd(isOutput ? outputFd_ : errorFd_);
      continue;
    }
    std::string& into = isOutput ? output_ : error_;
    into.append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

bool ChildProcess::ReadLine(std::string& line, int timeoutMs) {
  line.clear();
  // Fixed once, so a child that sends a few bytes at a time cannot stretch the bound.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The buffer is searched before the pipe is read, as one read may bring several lines:
    // "a\nb\n" answers "a" now and leaves "b\n" for the next call. A last piece without a line end
    // is not returned but stays in output_.
    const std::size_t nl = output_.find('\n');
    if (nl != std::string::npos) {
      line = output_.substr(0, nl);
      output_.erase(0, nl + 1);
      return true;
    }
    if (outputFd_ < 0) return false;
    const int left = MsLeft(deadline);
    if (left == 0 || !ReadAvailable(left)) return false;
  }
}

std::string ChildProcess::Ask(const std::string& line, int timeoutMs) {
  std::string answer;
  // An empty answer line also gives "", so a caller that must tell it from a failure needs Send
  // and ReadLine.
  if (!Send(line) || !ReadLine(answer, timeoutMs)) return "";
  return answer;
}

bool ChildProcess::Reap(bool block) {
  int status = 0;
  if (waitpid(pid_, &status, block ? 0 : WNOHANG) != pid_) return false;
  ended_ = true;
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

int ChildProcess::Wait(int timeoutMs) {
  if (!Started()) return -1;
  if (ended_) return exitCode_;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // The pipes are watched together with the pidfd because a child that writes more than a pipe
  // holds blocks until someone reads, and would then never end.
  while (!ended_) {
    pollfd fds[3];
    int n = 0;
    if (pidfd_ >= 0) fds[n++] = {pidfd_, POLLIN, 0};
    if (outputFd_ >= 0) fds[n++] = {outputFd_, POLLIN, 0};
    if (errorFd_ >= 0) fds[n++] = {errorFd_, POLLIN, 0};
    if (n == 0) {
      // No pidfd on this kernel and no pipe left to watch: only a plain wait remains.
      Reap(true);
      break;
    }
    const int left = MsLeft(deadline);
    if (left == 0 || poll(fds, n, left) <= 0) {
      timedOut_ = true;
      Kill();
      break;
    }
    // Slot 0 belongs to the pidfd only when there is one, hence the first test. It is readable
    // once the child has ended, so the blocking Reap returns at once.
    if (pidfd_ >= 0 && fds[0].revents != 0) {
      Reap(true);
      break;
    }
    ReadAvailable(0);
  }
  // What the child wrote before it ended is all in the pipes now.
  while (ReadAvailable(0)) {
  }
  return exitCode_;
}

void ChildProcess::Kill() {
  if (!Started() || ended_) return;
  kill(pid_, SIGKILL);
  Reap(true);
  // Overwrites what Reap stored: a child that exited with 0 just before the signal still counts as
  // killed.
  exitCode_ = -1;
}

ChildResult RunChild(ChildOptions options, int timeoutMs) {
  ChildProcess child(std::move(options));
  ChildResult result;
  if (!child.Started()) return result;
  // A child that reads its standard input meets the end at once instead of waiting for lines until
  // the time bound.
  child.CloseInput();
  result.exitCode = child.Wait(timeoutMs);
  result.timedOut = child.TimedOut();
  result.output = child.Output();
  result.error = child.ErrorOutput();
  return result;
}

}  // namespace ql::testsupport
