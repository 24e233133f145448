#include "fulltext/posting_files.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "core/error_state.h"
#include "core/fatal_error.h"
#include "core/flavour.h"
#include "core/request_state.h"
#include "fulltext/fulltext_messages.h"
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

// A word-list block is read only up to the running flavour's set limit.
TEST(PostingFiles, WordListBlocksAboveTheSetLimitAreRefused) {
  const struct {
    core::BuildKind kind;
    std::size_t size;
  } cases[] = {{core::BuildKind::Windows, 64009}, {core::BuildKind::Dos, 32009}};
  for (const auto& c : cases) {
    core::SetFlavour(c.kind);
    std::vector<std::uint8_t> block(c.size);
    EXPECT_EQ(1, ReadPwlBlock(0, block)) << c.size;
    EXPECT_EQ(MessageText(530), core::LastErrorText()) << c.size;
  }
  core::SetFlavour(core::BuildKind::Windows);
}

}  // namespace
}  // namespace ql::fulltext
