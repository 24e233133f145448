// The child the test-support tests drive. With "lines N CODE" as arguments it prints N lines
// to standard output and one to standard error, then exits with CODE. Otherwise it answers
// commands on standard input, one line each, until the end of its input (exit 0):
//   echo TEXT   answers TEXT          env NAME   answers NAME's value or "(unset)"
//   cwd         answers its folder    exit N     exits with N at once
//   hang        waits for a signal    abort      ends by a signal
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "lines") {
    const long count = std::atol(argv[2]);
    for (long i = 0; i < count; ++i) std::cout << "line " << i << '\n';
    std::cerr << "done\n";
    return std::atoi(argv[3]);
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::string word = line.substr(0, line.find(' '));
    const std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
    if (word == "echo") {
      std::cout << rest << std::endl;
    } else if (word == "env") {
      const char* value = std::getenv(rest.c_str());
      std::cout << (value ? value : "(unset)") << std::endl;
    } else if (word == "cwd") {
      std::cout << std::filesystem::current_path().string() << std::endl;
    } else if (word == "exit") {
      return std::atoi(rest.c_str());
    } else if (word == "hang") {
      for (;;) pause();
    } else if (word == "abort") {
      kill(getpid(), SIGKILL);
    } else {
      std::cout << "?" << std::endl;
    }
  }
  return 0;
}
