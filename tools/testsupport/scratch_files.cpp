/*
 * Makes scratch folders that are removed at the normal end of the process, and moves whole files
 * in and out in binary mode, so line ends stay as they are.
 */
#include "tools/testsupport/scratch_files.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace ql::testsupport {

namespace {

// The folders made by this process, removed when it ends.
struct Folders {
  std::vector<std::filesystem::path> made;
  ~Folders() {
    // Taking an error code keeps a failed removal from throwing out of a destructor during exit.
    std::error_code ec;
    for (const auto& dir : made) std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

std::string FreshFolder(const std::string& name) {
  static Folders folders;
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              (name + "_" + std::to_string(getpid()) + "_" +
                               std::to_string(folders.made.size() + 1));
  // Clears what an earlier process with the same process id may have left under this name.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  folders.made.push_back(dir);
  return dir.string();
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  // The unnamed stream closes at the end of the statement, so the bytes are handed to the system
  // before the caller starts a child.
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace ql::testsupport
