#include "fulltext/posting_files.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "core/fatal_error.h"
#include "core/request_state.h"
#include "fulltext/fulltext_state.h"
#include "fulltext/tests/fulltext_test_support.h"

namespace ql::fulltext {
namespace {

namespace fs = std::filesystem;

// A dataset directory too long for its session item: cut to 67 characters, "ps.kdt" would
// name the file "Sps.kdt" of a directory that exists. The open is refused instead.
TEST(PostingFiles, ATooLongDirectoryIsRefusedRatherThanCut) {
  testing::TempDrive drive;
  const std::string drives = getenv("QL_DRIVES");
  fs::path host = drives.substr(2);
  std::string directory = "C:\\";
  for (int i = 0; i < 7; ++i) {
    directory += "BBBBBBBB\\";
    host /= "BBBBBBBB";
  }
  const fs::path cutParent = host;
  directory += "SUBDIR\\";
  host /= "SUBDIR";
  fs::create_directories(host);
  ASSERT_EQ(73u, directory.size());

  core::RequestState& state = core::CurrentRequestState();
  const std::string saved = state.dataDirectory;
  state.dataDirectory = directory;
  const int code = core::RunWithRecoveryPoint([] { return OpenPostingFile() < 0 ? 0 : 1; });
  state.dataDirectory = saved;
  EXPECT_NE(1, code);
  EXPECT_EQ(-1, FullText().postingHandle);
  EXPECT_FALSE(fs::exists(cutParent / "sps.kdt"));
  EXPECT_FALSE(fs::exists(cutParent / "Sps.kdt"));
  EXPECT_FALSE(fs::exists(host / "ps.kdt"));
}

}  // namespace
}  // namespace ql::fulltext
