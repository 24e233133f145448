// A dataset made with qldataset in a fresh folder and opened in this process through
// open_connection, as mendqlw opens it (program id 37, the Windows flavour, the string files
// of the build).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/connection.h"
#include "core/flavour.h"
#include "core/program_id.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "core/tests/child_process.h"
#include "platform/winsys/host_paths.h"

namespace ql::rebuild::testing {

// A file that cannot be opened gives an empty string, so a comparison with "" does not tell a
// missing file from an empty one.
inline std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each byte passes through unsigned char, because a plain char of 0x80 or more could be
// sign-extended and spoil the higher bytes. The string must reach at least four bytes past the
// given position.
inline std::uint32_t Le32At(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

class LocalDataset {
 public:
  LocalDataset() {
    unsetenv("QL_DRIVES");
    data_ = std::filesystem::path(core::testing::FreshFolder("local")) / "data";
    // A constructor cannot use the fatal assertions, so the outcome is kept and the test asks
    // Made() before it opens the dataset.
    made_ = core::testing::RunProgram("qldataset", {"create", data_.string(), "--id", "DOCS1"}, "")
                .exitCode == 0;
    std::filesystem::create_directories(data_ / "status");
  }
  ~LocalDataset() { Close(); }

  bool Made() const { return made_; }
  const std::filesystem::path& Data() const { return data_; }

  void WriteCounters(std::int32_t open, std::int32_t peak) {
    std::string control = ReadHostFile(data_ / "control.dat");
    // The two counters end at byte 514, so a shorter file is filled up with zeros first; a longer
    // one keeps its remaining bytes.
    control.resize(std::max<std::size_t>(control.size(), 514), '\0');
    for (int i = 0; i < 4; ++i) {
      control[506 + i] = static_cast<char>((static_cast<std::uint32_t>(open) >> (8 * i)) & 0xFF);
      control[510 + i] = static_cast<char>((static_cast<std::uint32_t>(peak) >> (8 * i)) & 0xFF);
    }
    std::ofstream(data_ / "control.dat", std::ios::binary) << control;
  }
  std::int32_t OpenCount() const {
    return static_cast<std::int32_t>(Le32At(ReadHostFile(data_ / "control.dat"), 506));
  }

  // 0 when the connection is open.
  int Open() {
    core::SetFlavour(core::BuildKind::Windows);
    core::SetProgramId(core::kProgramRebuild);
    std::vector<std::uint8_t> image(core::ContextSize(), 0);
    core::CreateContext(image);
    const std::string bin = winsys::ExecutableDirectory() + "/";
    core::OpenStringFiles(bin + "quilsys.ctx", bin + "mendql.ctx");
    std::string dos = data_.string();
    for (char& c : dos)
      if (c == '/') c = '\\';
    // The context must exist before this text is put into it, and the text must be there before
    // the connection is opened. A folder /tmp/x/data is named as C:\tmp\x\data:DOCS1.
    core::SetContextText(core::kCtxConnectString, "C:" + dos + ":DOCS1");
    open_ = core::open_connection() == 0;
    return open_ ? 0 : -1;
  }
  void Close() {
    if (!open_) return;
    // Cleared first, so that the destructor's call does nothing after a test has already closed
    // the dataset.
    open_ = false;
    core::close_connection();
    core::CloseStringFiles();
    core::FreeContext();
    core::SetProgramId(0);
  }

 private:
  std::filesystem::path data_;
  bool made_ = false;
  bool open_ = false;
};

}  // namespace ql::rebuild::testing
