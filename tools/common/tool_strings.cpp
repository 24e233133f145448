/*
 * Opens the string file beside the running program, located through /proc/self/exe; if the link
 * cannot be read or the file is absent, nothing is opened.
 */
#include "tools/common/tool_strings.h"

#include <filesystem>

#include "core/string_files.h"

namespace ql::tools {

void OpenStringFilesBesideProgram() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return;
  const std::filesystem::path strings = self.parent_path() / "quilsys.ctx";
  if (std::filesystem::exists(strings, error)) core::OpenStringFiles(strings.string());
}

}  // namespace ql::tools
