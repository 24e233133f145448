// A fresh host directory mapped as drive C: (and the current drive) for one test.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dosfs/dosfs.h"

namespace ql::dosfs::testing {

class TempDrive {
 public:
  explicit TempDrive(const std::string& extraDrives = "") {
    std::string pattern = (std::filesystem::temp_directory_path() / "dosfs-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    std::string drives = "C=" + root_.string() + extraDrives;
    setenv("QL_DRIVES", drives.c_str(), 1);
    ReloadEnvironment();
    SetCurrentDrive(3);
  }
  ~TempDrive() {
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
    unsetenv("QL_DRIVES");
    unsetenv("QL_FILES");
    unsetenv("QL_CODEPAGE");
    ReloadEnvironment();  // later tests of the same process must not see the removed drive
  }
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // Writes a host file (directories made as needed) below the root.
  std::filesystem::path WriteHostFile(const std::string& relative, const std::string& bytes) {
    std::filesystem::path p = root_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  std::string ReadHostFile(const std::string& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path root_;
};

}  // namespace ql::dosfs::testing
