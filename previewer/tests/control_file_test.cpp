// The control file and the choice of the word to highlight.
#include <gtest/gtest.h>

#include "core/string_files.h"
#include "platform/dosfs/dosfs.h"
#include "previewer/control_file.h"
#include "previewer/open_preview.h"
#include "preview_child.h"

namespace ql::previewer {
namespace {

class ControlFileTest : public ::testing::Test {
 protected:
  // gtest runs this once before the suite's first test and TearDownTestSuite once after its last,
  // so the tests share the open string files and must not close them.
  static void SetUpTestSuite() {
    core::OpenStringFiles(std::string(QL_STRINGS_DIR) + "/quilsys.ctx", std::string(QL_STRINGS_DIR) + "/qlpeek.ctx");
  }
  static void TearDownTestSuite() { core::CloseStringFiles(); }
};

TEST_F(ControlFileTest, PicksTheWordToHighlight) {
  struct Case {
    const char* expression;
    const char* word;
  };
  // Operators, negated words or groups and words with * or ? are passed over, and the first word
  // left is taken in capitals. A word of field 5 is skipped, while one of field 1 is preferred
  // even when it comes later. The alphabet is cut after 17 characters, at Q.
  const Case cases[] = {
      {"budget", "BUDGET"},
      {"  budget report", "BUDGET"},
      {"\"budget\" report", "BUDGET"},          // the quotes are no part of the word
      {"\"annual budget\"", "ANNUAL BUDGET"},
      {"and or budget", "BUDGET"},
      {"not secret budget", "BUDGET"},
      {"~secret budget", "BUDGET"},
      {"~(secret plans) budget", "BUDGET"},
      {"bud* b?dget report", "REPORT"},
      {"(bud* (x* budget))", "BUDGET"},
      {"5=author budget", "BUDGET"},
      {"budget 1=report", "REPORT"},            // field 1 wins over an earlier word
      {"1=(report) budget", "REPORT"},
      {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQ"},
      {"123456", "123"},
      {"", ""},
      {") = budget", "BUDGET"},
  };
  for (const Case& c : cases) EXPECT_EQ(PickSearchWord(c.expression), c.word) << c.expression;
}

TEST_F(ControlFileTest, ReadsTheExpressionAndThePath) {
  struct Case {
    std::string bytes;
    int result;
    const char* word;
    const char* path;
  };
  // The path loses its leading blanks but keeps inner ones. A missing mark or path gives -1. The
  // row of 100 letters leaves its path column empty because the check below expects the first 79
  // letters instead.
  const Case cases[] = {
      {"!budget!C:\\DOCS\\A.TXT", 0, "BUDGET", "C:\\DOCS\\A.TXT"},
      {"!budget!   /tmp/a b.txt", 0, "BUDGET", "/tmp/a b.txt"},
      {"!!/tmp/a.txt", 0, "", "/tmp/a.txt"},
      {"!budget!" + std::string(100, 'p'), 0, "BUDGET", ""},
      {"budget!/tmp/a.txt", -1, "", ""},
      {"!budget /tmp/a.txt", -1, "", ""},
      {"!budget!", -1, "", ""},
      {"", -1, "", ""},
  };
  for (const Case& c : cases) {
    const std::string path = testing::FreshFolder("ctl") + "/ctl.txt";
    testing::WriteFile(path, c.bytes);
    const int handle = dosfs::Open(path, dosfs::kRead);
    ASSERT_GE(handle, 0);
    std::string word, docPath;
    EXPECT_EQ(ReadControlFile(handle, &word, &docPath), c.result) << c.bytes;
    // A failed EXPECT does not leave the test, so the handle is closed in each round, before the
    // rows that expect -1 skip the remaining checks.
    dosfs::Close(handle);
    if (c.result != 0) continue;
    EXPECT_EQ(word, c.word) << c.bytes;
    if (c.bytes.size() > 100) EXPECT_EQ(docPath, std::string(79, 'p'));
    else EXPECT_EQ(docPath, c.path) << c.bytes;
  }
}

// One step after another is made to work: no control file, one without marks, one naming a
// document that does not exist, then a good pair. The same doc serves all four calls and is closed
// once, after the one that succeeds.
TEST_F(ControlFileTest, OpeningTellsWhichStepFailed) {
  const std::string dir = testing::FreshFolder("open");
  PreviewDocument doc;
  std::string word;
  EXPECT_EQ(OpenPreviewDocument(dir + "/none.ctl", &word, doc), kCannotOpenControlFile);
  testing::WriteFile(dir + "/bad.ctl", "no marks");
  EXPECT_EQ(OpenPreviewDocument(dir + "/bad.ctl", &word, doc), kBadControlFile);
  testing::WriteFile(dir + "/gone.ctl", "!x!" + dir + "/gone.txt");
  EXPECT_EQ(OpenPreviewDocument(dir + "/gone.ctl", &word, doc), 570);
  testing::WriteFile(dir + "/doc.txt", "text");
  testing::WriteFile(dir + "/good.ctl", "!text!" + dir + "/doc.txt");
  EXPECT_EQ(OpenPreviewDocument(dir + "/good.ctl", &word, doc), 0);
  EXPECT_EQ(word, "TEXT");
  CloseDocumentFile(doc);
}

}  // namespace
}  // namespace ql::previewer
