#include "preview_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace ql::previewer::testing {

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Folders {
  std::vector<std::filesystem::path> made;
  ~Folders() {
    std::error_code ec;
    for (const auto& dir : made) std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

std::string FreshFolder(const std::string& tag) {
  static Folders folders;
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("qlpeek_" + tag + "_" + std::to_string(getpid()) + "_" +
                               std::to_string(folders.made.size() + 1));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  folders.made.push_back(dir);
  return dir.string();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

PreviewRun RunPreviewer(const std::vector<std::string>& args, const std::string& script, int timeoutMs) {
  const std::string dir = FreshFolder("run");
  const std::string scriptPath = dir + "/script.txt";
  const std::string transcriptPath = dir + "/transcript.txt";
  const std::string errPath = dir + "/stderr.txt";
  WriteFile(scriptPath, script);

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.starts_with("QL_")) continue;
    env.push_back(entry);
  }
  env.push_back("QL_UI_SCRIPT=" + scriptPath);
  env.push_back("QL_UI_TRANSCRIPT=" + transcriptPath);

  std::vector<std::string> argvText = {QL_QLPEEKW};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  PreviewRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, argvText[0].c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    // A pidfd turns the wait into a poll with a time limit: a hung run is killed, not waited on.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    bool ended = true;
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      ended = poll(&p, 1, timeoutMs) > 0;
      close(pidfd);
    }
    if (!ended) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.stderrText = ReadAll(errPath);
  std::istringstream lines(ReadAll(transcriptPath));
  for (std::string line; std::getline(lines, line);) run.transcript.push_back(line);
  return run;
}

}  // namespace ql::previewer::testing
