/*
 * Starts programs and follows them by process id, with two tables as shared state: children still
 * running, and the exit status of those reaped. StartProgram enters a child in the first;
 * ReapChild moves it to the second, called from IsTaskAlive or ListTasks. ExitStatusOf only looks
 * into the second table, so a liveness check or wait must come before it. Processes that are not
 * children are judged by signal 0 and /proc instead.
 */
#include "platform/task/task.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

extern char** environ;

namespace ql::task {
namespace {

// Our own children: those still running, and the status of those reaped.
std::set<pid_t>& LiveChildren() {
  static std::set<pid_t> children;
  return children;
}
std::map<pid_t, int>& EndedChildren() {
  static std::map<pid_t, int> ended;
  return ended;
}

// Turns the error number of a failed spawn into a start code; an error without a case of its own
// counts as an invalid program.
int StartCodeOf(int error) {
  switch (error) {
    case ENOENT: return kStartFileNotFound;
    case ENOTDIR: return kStartPathNotFound;
    case EACCES: case EPERM: return kStartAccessDenied;
    case ENOMEM: case EAGAIN: return kStartNoMemory;
    default: return kStartInvalidProgram;
  }
}

// Reaps a child of ours without waiting; true when it has ended.
bool ReapChild(pid_t pid) {
  int status = 0;
  const pid_t r = ::waitpid(pid, &status, WNOHANG);
  // waitpid answers 0 while the child runs. ECHILD means that it can no longer be waited for, so
  // it counts as ended with an unknown status.
  if (r == pid || (r < 0 && errno == ECHILD)) {
    LiveChildren().erase(pid);
    // An exit with 7 is kept as 7; a child killed by a signal has no exit code and gets -1.
    EndedChildren()[pid] = r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
  }
  return false;
}

// A process that is a zombie or gone does not run.
bool ProcessRuns(pid_t pid) {
  // Signal 0 only tests for existence. A refusal for lack of rights still proves that the process
  // exists, so only ESRCH counts as gone.
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The line reads "pid (name) state ..." and the name may itself hold a parenthesis, so the last
  // one is sought. In "12 (a) b) S" it is at 8 and the state at 10.
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' &&
         line[close + 2] != 'X';
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

int StartProgram(const std::vector<std::string>& words, TaskHandle& task) {
  task = 0;
  if (words.empty() || words[0].empty()) return kStartFileNotFound;
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  // The spawn call wants non-const pointers. They point into `words`, which must stay unchanged
  // until the call returns.
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The path is used as it stands, without a search through PATH. The error is the return value,
  // not errno.
  const int rc = ::posix_spawn(&pid, words[0].c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return StartCodeOf(rc);
  LiveChildren().insert(pid);
  task = static_cast<TaskHandle>(pid);
  return 0;
}

bool IsTaskAlive(TaskHandle task) {
  if (task == 0) return false;
  const pid_t pid = static_cast<pid_t>(task);
  // Children come first: an ended child that is not yet reaped still answers signal 0, and only
  // reaping it yields its status.
  if (LiveChildren().contains(pid)) return !ReapChild(pid);
  if (EndedChildren().contains(pid)) return false;
  return ProcessRuns(pid);
}

bool WaitForTaskEnd(TaskHandle task, int ms) {
  if (!IsTaskAlive(task)) return true;
  const pid_t pid = static_cast<pid_t>(task);
  // A pidfd becomes readable when the process ends; without one, a short poll.
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    pollfd p{static_cast<int>(fd), POLLIN, 0};
    ::poll(&p, 1, ms);
    ::close(static_cast<int>(fd));
  } else {
    ::poll(nullptr, 0, std::min(ms, 10));
  }
  // Asking again, whatever poll answered, tells an end from a time-out and reaps the child, so its
  // status is ready for ExitStatusOf.
  return !IsTaskAlive(task);
}

int ExitStatusOf(TaskHandle task) {
  const auto it = EndedChildren().find(static_cast<pid_t>(task));
  return it == EndedChildren().end() ? -1 : it->second;
}

std::vector<TaskHandle> ListTasks() {
  std::vector<TaskHandle> tasks;
  // A copy is walked because ReapChild erases from the live set, which would invalidate the
  // iterator in use.
  const std::set<pid_t> children = LiveChildren();
  for (pid_t pid : children)
    if (!ReapChild(pid)) tasks.push_back(static_cast<TaskHandle>(pid));
  if (DIR* dir = ::opendir("/proc")) {
    while (const dirent* entry = ::readdir(dir)) {
      char* end = nullptr;
      const long pid = std::strtol(entry->d_name, &end, 10);
      // Only names that are numbers throughout are processes: "self" converts to 0 and is skipped.
      // Live children are already in the list.
      if (pid <= 0 || *end != '\0' || LiveChildren().contains(static_cast<pid_t>(pid))) continue;
      if (EndedChildren().contains(static_cast<pid_t>(pid))) continue;
      tasks.push_back(static_cast<TaskHandle>(pid));
    }
    ::closedir(dir);
  }
  return tasks;
}

std::string ModuleFileName(TaskHandle task) {
  if (task == 0) return {};
  char path[4096];
  const std::string link = "/proc/" + std::to_string(task) + "/exe";
  const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length comes from its result.
  std::string out(path, static_cast<std::size_t>(n));
  // Linux adds this suffix to the link when the executable was removed while running; it is not
  // part of the name.
  constexpr std::string_view kDeleted = " (deleted)";
  if (out.ends_with(kDeleted)) out.resize(out.size() - kDeleted.size());
  return out;
}

std::string ModuleName(TaskHandle task) {
  const std::string path = ModuleFileName(task);
  const auto slash = path.rfind('/');
  return Upper(slash == std::string::npos ? path : path.substr(slash + 1));
}

bool ModuleNameMatches(std::string_view written, std::string_view module) {
  const std::string w = Upper(written);
  const std::string m = Upper(module);
  if (w == m) return true;
  // "HELPER.EXE" has 10 characters; its first 6 equal "HELPER", so they match. A module with a dot
  // in its name has to match in full.
  return m.find('.') == std::string::npos && w.ends_with(".EXE") && w.substr(0, w.size() - 4) == m;
}

}  // namespace ql::task
