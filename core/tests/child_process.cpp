#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/winsys/host_paths.h"

extern char** environ;

namespace ql::core::testing {

namespace {
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

// The folders made by this process, removed when it ends.
struct Folders {
  std::vector<std::filesystem::path> made;
  ~Folders() {
    std::error_code ec;
    for (const auto& dir : made) std::filesystem::remove_all(dir, ec);
  }
};

std::string FreshFolder(const std::string& tag) {
  static Folders folders;
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("qlcore_" + tag + "_" + std::to_string(getpid()) + "_" +
                               std::to_string(folders.made.size() + 1));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  folders.made.push_back(dir);
  return dir.string();
}

ChildRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                    const std::string& script, const std::string& windir) {
  std::string dir = FreshFolder("child");
  std::string scriptPath = dir + "/script.txt";
  std::string transcriptPath = dir + "/transcript.txt";
  std::string outputPath = dir + "/output.txt";
  std::ofstream(scriptPath) << script;

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.starts_with("QL_UI_") || entry.starts_with("QL_WINDIR=")) continue;
    env.push_back(entry);
  }
  env.push_back("QL_UI_SCRIPT=" + scriptPath);
  env.push_back("QL_UI_TRANSCRIPT=" + transcriptPath);
  if (!windir.empty()) env.push_back("QL_WINDIR=" + windir);

  std::string path = winsys::ExecutableDirectory() + "/" + program;
  std::vector<std::string> argvText = {path};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ChildRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.output = ReadAll(outputPath);
  std::istringstream lines(ReadAll(transcriptPath));
  for (std::string line; std::getline(lines, line);) run.transcript.push_back(line);
  return run;
}

}  // namespace ql::core::testing
