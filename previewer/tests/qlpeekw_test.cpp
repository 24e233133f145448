// qlpeekw as a real process under a UI script: what each page shows, the keys, the find bar,
// and how a bad start ends.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "preview_child.h"
#include "tools/testsupport/child_process.h"

namespace ql::previewer {
namespace {

using testing::FreshFolder;
using testing::PreviewRun;
using testing::RunPreviewer;
using testing::WriteFile;

// A transcript cut at its script lines: segment 0 is the start-up, segment n what action n
// brought about.
struct Transcript {
  explicit Transcript(const PreviewRun& run) {
    segments.emplace_back();
    for (const std::string& line : run.transcript) {
      if (line.rfind("script ", 0) == 0) segments.emplace_back();
      segments.back().push_back(line);
      std::smatch m;
      static const std::regex kView(R"(^window (\d+) class="QLPreviewClass" parent=)");
      if (view.empty() && std::regex_search(line, m, kView)) view = m[1];
    }
  }
  // The text painted at the top line in segment n ("" when the top was not painted).
  std::string Top(std::size_t n) const { return PaintedAt(n, 0); }
  std::string PaintedAt(std::size_t n, int y) const {
    const std::string prefix = "paint " + view + " 8," + std::to_string(y) + " \"";
    for (const std::string& line : segments.at(n))
      if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size(), line.size() - prefix.size() - 1);
    return "";
  }
  std::vector<std::string> Highlights(std::size_t n) const {
    std::vector<std::string> found;
    for (const std::string& line : segments.at(n))
      if (line.rfind("highlight " + view + " ", 0) == 0) found.push_back(line.substr(line.find(' ', 10) + 1));
    return found;
  }
  bool Has(std::size_t n, const std::string& text) const {
    for (const std::string& line : segments.at(n))
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  std::string Scroll(std::size_t n) const {
    std::string last;
    for (const std::string& line : segments.at(n))
      if (line.rfind("scroll " + view + " ", 0) == 0) last = line.substr(line.rfind(' ') + 1);
    return last;
  }
  // The handle of the control with that id, from its window line.
  std::string HandleOfId(int id) const {
    const std::regex made("^window (\\d+) class=\"\\w+\" parent=\\d+ id=" + std::to_string(id) + " ");
    std::smatch m;
    for (const auto& segment : segments)
      for (const std::string& line : segment)
        if (std::regex_search(line, m, made)) return m[1];
    return "?";
  }
  std::vector<std::vector<std::string>> segments;
  std::string view;
};

class QlpeekwTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = FreshFolder("qlpeekw"); }

  std::string Control(const std::string& bytes) {
    const std::string path = dir_ + "/peek.ctl";
    WriteFile(path, bytes);
    return path;
  }

  // 300 lines; "budget" on lines 5 (twice) and 100.
  std::string BudgetFile() {
    std::string text;
    for (int i = 1; i <= 300; ++i) {
      if (i == 5) text += "Line 5 holds the budget of the year and the Budget again\r\n";
      else if (i == 100) text += "Line 100 has the budget too\r\n";
      else text += "Line " + std::to_string(i) + " of the plain text\r\n";
    }
    const std::string path = dir_ + "/budget.txt";
    WriteFile(path, text);
    return path;
  }

  std::string dir_;
};

TEST_F(QlpeekwTest, ShowsPagesMovesWithTheKeysAndFindsTheWord) {
  const std::string control = Control("!budget!" + BudgetFile());
  const PreviewRun run = RunPreviewer({control},
                                      "key Alt+S\n"      // 1 Find: the edit runs
                                      "key Enter\n"      // 2 accepts BUDGET: found on page 1
                                      "key PgDn\n"       // 3
                                      "key PgUp\n"       // 4
                                      "key Down\n"       // 5
                                      "key Up\n"         // 6
                                      "key Ctrl+End\n"   // 7
                                      "key Down\n"       // 8 nothing: at the end
                                      "key Ctrl+Home\n"  // 9
                                      "key Alt+N\n"      // 10 Next: line 100
                                      "key Alt+N\n"      // 11 Next: no more, a beep
                                      "key Esc\n");      // 12
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  const Transcript t(run);
  ASSERT_EQ(t.segments.size(), 13u);

  // The first page, with the highlight off although the control file gave the word.
  EXPECT_EQ(t.Top(0), "Line 1 of the plain text");
  EXPECT_EQ(t.PaintedAt(0, 4 * 16), "Line 5 holds the budget of the year and the Budget again");
  EXPECT_TRUE(t.Highlights(0).empty());
  EXPECT_TRUE(t.Has(0, "\"BUDGET\""));  // the find field shows the word
  EXPECT_EQ(t.Scroll(0).substr(0, 2), "0/");

  // Find with the word on the page: the page stays, every occurrence is highlighted.
  EXPECT_TRUE(t.Has(2, "\"Searching...\""));
  EXPECT_EQ(t.Highlights(2), (std::vector<std::string>{"144,64 \"budget\"", "360,64 \"Budget\""}));
  EXPECT_EQ(t.Top(2), "Line 1 of the plain text");

  EXPECT_EQ(t.Top(3), "Line 24 of the plain text");
  EXPECT_EQ(t.Top(4), "Line 1 of the plain text");
  EXPECT_EQ(t.PaintedAt(5, 22 * 16), "Line 24 of the plain text");  // scrolled up by one line
  EXPECT_EQ(t.Top(6), "Line 1 of the plain text");
  EXPECT_EQ(t.Top(7), "Line 278 of the plain text");
  EXPECT_EQ(t.PaintedAt(7, 22 * 16), "Line 300 of the plain text");
  EXPECT_EQ(t.segments[8].size(), 1u);  // Down at the end does nothing
  EXPECT_EQ(t.Top(9), "Line 1 of the plain text");
  EXPECT_EQ(t.Scroll(9).substr(0, 2), "0/");

  // Next searches from the end of the page: line 100 becomes the top line.
  EXPECT_EQ(t.Top(10), "Line 100 has the ");
  EXPECT_EQ(t.Highlights(10), (std::vector<std::string>{"144,0 \"budget\""}));
  EXPECT_NE(t.Scroll(10).substr(0, 2), "0/");
  EXPECT_FALSE(t.Has(10, "beep"));
  EXPECT_TRUE(t.Has(11, "\"Word not found\""));
  EXPECT_TRUE(t.Has(11, "beep 0"));
  EXPECT_EQ(t.Top(11), "");
}

// A page reached backwards inside a long paragraph is wrapped as forward reading wraps it.
TEST_F(QlpeekwTest, PagesReachedBackwardsInALongParagraphAreTheForwardPages) {
  // Words of 30 characters: a line holds two, so a line wrapped from the wrong word stays
  // one word out of step to the end of the paragraph.
  std::string text;
  for (int p = 0, word = 0; p < 2; ++p) {
    std::string paragraph;
    while (paragraph.size() < 3000) {
      const std::string number = std::to_string(word++);
      paragraph += number + std::string(30 - number.size(), 'x') + " ";
    }
    text += paragraph + "\n";
  }
  WriteFile(dir_ + "/long.txt", text);
  const PreviewRun run = RunPreviewer({Control("!!" + dir_ + "/long.txt")},
                                      "key PgDn\nkey PgDn\nkey PgDn\nkey PgUp\nkey PgUp\n"
                                      "key Ctrl+End\nkey Esc\n");
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  const Transcript t(run);
  ASSERT_FALSE(t.Top(3).empty());
  EXPECT_EQ(t.Top(4), t.Top(2));
  EXPECT_EQ(t.Top(5), t.Top(1));  // from the second paragraph back into the first
  // The last page starts on a line that paging forwards painted.
  bool shownForwards = false;
  for (int y = 0; y < 23 * 16; y += 16)
    shownForwards = shownForwards || t.PaintedAt(2, y) == t.Top(6) || t.PaintedAt(3, y) == t.Top(6);
  EXPECT_TRUE(shownForwards) << t.Top(6);
}

TEST_F(QlpeekwTest, FindOfAWordOffThePageMovesToItAndEscapeKeepsTheWord) {
  const std::string control = Control("!!" + BudgetFile());
  const PreviewRun run = RunPreviewer({control},
                                      "key Alt+S\n"
                                      "type \"line 100\"\n"
                                      "key Enter\n"        // 3: found further on
                                      "key Alt+S\n"
                                      "type \"other\"\n"
                                      "key Esc\n"          // 6: cancelled, the word restored
                                      "key Alt+S\n"
                                      "type \"nowhere\"\n"
                                      "key Enter\n"        // 9: not found
                                      "key F7\n");
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  const Transcript t(run);
  // No word from the control file: Next starts disabled.
  EXPECT_TRUE(t.Has(0, "enable " + t.HandleOfId(201) + " 0"));
  EXPECT_EQ(t.Top(3), "Line 100");
  EXPECT_EQ(t.Highlights(3), (std::vector<std::string>{"8,0 \"Line 100\""}));
  EXPECT_TRUE(t.Has(6, "\"LINE 100\""));
  EXPECT_FALSE(t.Has(6, "Searching"));
  EXPECT_TRUE(t.Has(9, "\"Word not found\""));
  EXPECT_TRUE(t.Has(9, "beep 0"));
}

TEST_F(QlpeekwTest, WordDocumentShowsOnlyItsTextRange) {
  std::string win(64, '\0');
  win[0] = '\xDB';
  const unsigned start = 64, mac = 64 + 22;
  for (int i = 0; i < 4; ++i) {
    win[24 + i] = static_cast<char>((start >> (8 * i)) & 0xFF);
    win[28 + i] = static_cast<char>((mac >> (8 * i)) & 0xFF);
  }
  win += "The text of the range!HIDDEN TRAILER";
  WriteFile(dir_ + "/doc.doc", win);
  const PreviewRun run = RunPreviewer({Control("!range!" + dir_ + "/doc.doc")}, "key Esc\n");
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  const Transcript t(run);
  EXPECT_EQ(t.Top(0), "The text of the range");
  EXPECT_FALSE(t.Has(0, "HIDDEN"));
}

TEST_F(QlpeekwTest, BadStartsShowTheirBoxAndEndWithoutAWindow) {
  std::string encrypted(40, '\0');
  encrypted[0] = '\xDB';
  encrypted[11] = '\x01';
  WriteFile(dir_ + "/locked.doc", encrypted);
  WriteFile(dir_ + "/bad.ctl", "budget " + dir_ + "/locked.doc");
  WriteFile(dir_ + "/gone.ctl", "!budget!" + dir_ + "/missing.txt");
  WriteFile(dir_ + "/locked.ctl", "!budget!" + dir_ + "/locked.doc");
  struct Case {
    std::string control;
    std::string text;
  };
  const Case cases[] = {
      {dir_ + "/gone.ctl", "Cannot open the document"},
      {dir_ + "/bad.ctl", "The preview control file is not valid"},
      {dir_ + "/none.ctl", "Cannot open the preview control file"},
      {dir_ + "/locked.ctl", "The document is password-protected or encrypted"},
  };
  for (const Case& c : cases) {
    const PreviewRun run = RunPreviewer({c.control}, "box ok \"" + c.text + "\"\n");
    EXPECT_EQ(run.exitCode, 1) << "a failure box ends the run as a failure: " << c.text << ": " << run.stderrText;
    bool boxShown = false, windowMade = false;
    for (const std::string& line : run.transcript) {
      if (line.rfind("box caption=\"ERROR\" text=\"" + c.text, 0) == 0 && line.find("icon=STOP") != std::string::npos)
        boxShown = true;
      if (line.rfind("window ", 0) == 0) windowMade = true;
    }
    EXPECT_TRUE(boxShown) << c.text;
    EXPECT_FALSE(windowMade) << c.text;
  }
}

// Both previewers print their usage and open nothing.
TEST_F(QlpeekwTest, AskingForTheUsageOpensNothing) {
  for (const char* program : {QL_QLPEEKW, QL_QLPEEKWV}) {
    for (const char* ask : {"--help", "/?"}) {
      testsupport::ChildOptions options{.args = {program, ask}};
      options.dropEnvironment = {"QL_"};
      const testsupport::ChildResult run = testsupport::RunChild(std::move(options), 30000);
      EXPECT_EQ(run.exitCode, 0) << program << " " << ask;
      EXPECT_EQ(run.output.rfind("usage: qlpeekw", 0), 0u) << run.output;
    }
  }
}

}  // namespace
}  // namespace ql::previewer
