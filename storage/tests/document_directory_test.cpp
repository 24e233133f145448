/*
 * Checks how a document directory is tested and created, on a real host directory that serves as
 * drive Q: and with FakeServices in place of the program. A test sets rights, answers or event
 * results in the services, calls the function with a path it may rewrite, then looks at the
 * result, the path, the recorded questions and events, or the disk.
 */
#include "storage/document_directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "platform/dosfs/dosfs.h"
#include "storage/context_items.h"
#include "storage/tests/fake_services.h"

namespace ql::storage {
namespace {

using testing::FakeServices;
using testing::NewRecord;
using testing::Record;

// Drive Q: is a fresh host directory for each test.
class DocumentDirectoryTest : public ::testing::Test {
 protected:
  DocumentDirectoryTest() {
    // The process ID keeps test processes running side by side apart; a folder left under a reused
    // ID is removed first.
    root_ = std::filesystem::temp_directory_path() / ("ql_dirs_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "docs");
    std::ofstream(root_ / "file.txt") << "x";
    ::setenv("QL_DRIVES", ("C=/;Q=" + root_.string()).c_str(), 1);
    // The drive map comes from QL_DRIVES, so a changed variable counts only after this call.
    dosfs::ReloadEnvironment();
    services.strings[3669] = "Create";
    services.strings[3671] = "Ask";
  }
  ~DocumentDirectoryTest() override {
    ::unsetenv("QL_DRIVES");
    dosfs::ReloadEnvironment();
    std::filesystem::remove_all(root_);
  }
  void GrantCreateRight() {
    Record rights(ctx::kUserRightsSize, 0);
    // Right n is bit n % 8 of byte n / 8: for 88 that is bit 0 of byte 11.
    rights[11] = 1;  // right 88
    services.context[ctx::kUserRights] = rights;
  }
  int Test(std::string path, std::string* after = nullptr, bool remote = false,
           std::uint32_t document = 0) {
    const int answer = TestDocumentDirectory(path, remote, document, 0);
    if (after != nullptr) *after = path;
    return answer;
  }

  FakeServices services;
  std::filesystem::path root_;
};

// 0 means present, -1 missing, and 1 a path that cannot be a directory, such as an existing file
// or a name outside 8.3. The path comes back with a trailing backslash.
TEST_F(DocumentDirectoryTest, LocalTests) {
  std::string after;
  EXPECT_EQ(Test("Q:\\DOCS", &after), 0);
  EXPECT_EQ(after, "Q:\\DOCS\\");
  EXPECT_EQ(Test("Q:\\docs\\"), 0);
  EXPECT_EQ(Test("Q:\\MISSING"), -1);
  EXPECT_EQ(Test("Q:\\FILE.TXT"), 1);
  EXPECT_EQ(Test("Q:\\LONGDIRNAME"), 1);  // not 8.3
  EXPECT_EQ(Test("Q:\\A B"), 1);

  // Drive roots and empty paths count as present without a look at the disk.
  EXPECT_EQ(Test("C:", &after), 0);
  EXPECT_EQ(after, "C:\\");
  EXPECT_EQ(Test("M:"), 0);  // not even mapped
  EXPECT_EQ(Test("", &after), 0);
  EXPECT_EQ(after, "\\");
}

TEST_F(DocumentDirectoryTest, RemoteTestsAndDocumentSeparators) {
  Record profile = NewRecord(core::kProfiles);
  core::PutFieldNumber(profile, 1, 36);
  core::PutFieldText(profile, 39, "UNIX");
  services.strings[3655] = "UNIX";
  services.tables[core::kProfiles].push_back(profile);

  std::string after;
  // No local test above answers -2, so getting it back shows that the event's result is passed on
  // unchanged. The event gets the path without its final slash, while the caller's path keeps it.
  services.eventResult = -2;
  EXPECT_EQ(Test("/srv/docs/", &after, true, 36), -2);
  ASSERT_EQ(services.events.size(), 1u);
  EXPECT_EQ(services.events[0], "8:36:/srv/docs");
  EXPECT_EQ(after, "/srv/docs/");
}

TEST_F(DocumentDirectoryTest, EnsureCreatesWithRightAndMode) {
  std::string path = "Q:\\NEW\\SUB\\LEAF";
  EXPECT_EQ(EnsureDocumentDirectory(path, 'c', 0, false, 0, 0, {}), -1);  // no right 88
  EXPECT_FALSE(std::filesystem::exists(root_ / "new"));

  GrantCreateRight();
  EXPECT_EQ(EnsureDocumentDirectory(path, 'x', 0, false, 0, 0, {}), -1);  // unknown mode
  EXPECT_EQ(EnsureDocumentDirectory(path, 'C', 0, false, 0, 0, {}), 0);
  EXPECT_TRUE(std::filesystem::is_directory(root_ / "new" / "sub" / "leaf"));
  EXPECT_TRUE(services.questions.empty());

  path = "Q:\\DOCS\\ASKED";
  services.answerYes = false;
  EXPECT_EQ(EnsureDocumentDirectory(path, 'A', 7, false, 0, 0, {}), -1);
  ASSERT_EQ(services.questions.size(), 1u);
  EXPECT_EQ(services.questions[0], "#1533\nQ:\\DOCS\\ASKED\\");
  services.answerYes = true;
  services.access = 2;
  EXPECT_EQ(EnsureDocumentDirectory(path, 'A', 7, false, 0, 0, {}), 0);
  EXPECT_EQ(services.questions.back(), "confirm 1533");
  EXPECT_TRUE(std::filesystem::is_directory(root_ / "docs" / "asked"));

  path = "Q:\\FILE.TXT";
  // Cleared so that #667 can only come from the next call.
  services.SetLastErrorText("");
  EXPECT_EQ(EnsureDocumentDirectory(path, 'C', 0, false, 0, 0, {}), -1);
  EXPECT_EQ(services.LastErrorText(), "#667");

  path = "Q:\\REMOTE";
  services.eventResult = -1;  // missing, and the make fails too
  EXPECT_EQ(EnsureDocumentDirectory(path, 'C', 0, true, 0, 0, {}), -1);
  ASSERT_EQ(services.events.size(), 2u);
  // Event 8 tests and event 9 makes the directory; the path gained its backslash between the two.
  EXPECT_EQ(services.events[0], "8:0:Q:\\REMOTE");
  EXPECT_EQ(services.events[1], "9:0:Q:\\REMOTE\\");
}

TEST_F(DocumentDirectoryTest, MakeLocalDirectoryFailsOnAFileInTheWay) {
  // SUB would have to lie inside FILE.TXT, which is a file.
  EXPECT_EQ(MakeLocalDirectory("Q:\\FILE.TXT\\SUB\\"), -1);
  EXPECT_EQ(MakeLocalDirectory("Q:\\ONE\\"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(root_ / "one"));
}

}  // namespace
}  // namespace ql::storage
