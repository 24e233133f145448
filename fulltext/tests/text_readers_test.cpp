/*
 * Runs short texts through the file and memory token readers and compares the words and section
 * numbers they give, then drives RegionStream directly. For files, bytes pass from a MemoryFile or
 * DocumentFile through RegionStream to TextFileTokenReader; MemoryTokenReader takes its string
 * without a stream. Both map characters through the shared index-character table, which the
 * fixture fills first. The region tests follow single bytes to show where nested regions end and
 * where reading goes on.
 */
#include "fulltext/text_readers.h"

#include <gtest/gtest.h>

#include "fulltext/tests/fulltext_test_support.h"

namespace ql::fulltext {
namespace {

using testing::AllTokens;
using testing::FakeServices;
using Tokens = std::vector<std::string>;

class TextReaders : public ::testing::Test {
 protected:
  // The table lives in FullText(), not in a reader, so it has to be loaded before a reader runs.
  void SetUp() override { testing::LoadTestIndexChars(); }

  // Stream and reader are stacked on the local file, so AllTokens drains them before the function
  // returns its own strings.
  Tokens FileTokens(const std::string& text, int section = 1) {
    MemoryFile file(std::vector<std::uint8_t>(text.begin(), text.end()));
    RegionStream stream(file, services);
    TextFileTokenReader reader(stream);
    return AllTokens(reader, section);
  }
  Tokens MemoryTokens(const std::string& text, int section) {
    MemoryTokenReader reader(text);
    return AllTokens(reader, section);
  }
  FakeServices services;
};

// A closed %%n%% marker sets the section and ]] goes back to 1, even when the text started in 6.
// Section 0 changes nothing and -5 counts as 5. An unclosed %%5x loses its digit but leaves X as a
// word in the old section; a single % or ] merely parts words.
TEST_F(TextReaders, FileTextSectionMarkers) {
  const struct {
    std::string text;
    int section;
    Tokens expected;
  } cases[] = {
      {"alpha %%5%% beta ]] gamma", 1, {"ALPHA/1", "BETA/5", "GAMMA/1"}},
      // The word glued to a marker stays in its own section.
      {"alpha%% 12 %%beta", 1, {"ALPHA/1", "BETA/12"}},
      {"alpha]]beta", 6, {"ALPHA/6", "BETA/1"}},
      {"ab%cd", 1, {"AB/1", "CD/1"}},
      {"one %%0%% two", 3, {"ONE/3", "TWO/3"}},
      {"one %%-5%% two", 1, {"ONE/1", "TWO/5"}},
      {"one %%5x two", 1, {"ONE/1", "X/1", "TWO/1"}},
      {"a]b ]]c", 4, {"A/4", "B/4", "C/1"}},
      {"caf\xE9 stra\xDF" "e, x-y", 1, {"CAFE/1", "STRASSE/1", "X/1", "Y/1"}},
      {"end%", 1, {"END/1"}},
      {"", 1, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(FileTokens(c.text, c.section), c.expected) << c.text;
}

// The starting section's sign carries over to later sections: from -7, marker 3 gives -3 and ]]
// gives -29. A minus inside the marker is ignored, so -4 under a start of 7 gives 4. A zero byte
// ends the text, hence the explicit length of 11.
TEST_F(TextReaders, MemoryTextKeepsTheSignOfThePass) {
  const struct {
    std::string text;
    int section;
    Tokens expected;
  } cases[] = {
      {"old %%3%% more ]] note", -7, {"OLD/-7", "MORE/-3", "NOTE/-29"}},
      {"new %%3%% more ]] note", 7, {"NEW/7", "MORE/3", "NOTE/29"}},
      {"x %%-4%% y", 7, {"X/7", "Y/4"}},
      {"x %%0%% y", -2, {"X/-2", "Y/-2"}},
      {"x%%3%%y]]z", 5, {"X/5", "Y/3", "Z/29"}},
      {std::string("stop\0hidden", 11), 2, {"STOP/2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(MemoryTokens(c.text, c.section), c.expected) << c.text;
  MemoryTokenReader empty("");
  TokenBuffer token;
  EXPECT_EQ(empty.ReadToken(token), kEndOfSource);
}

// A file token holds up to 100 characters and a memory token up to 20, so 120 letters give 100 +
// 20 and 45 give 20 + 20 + 5. The rest of a long word comes with the next read.
TEST_F(TextReaders, LongWordsComeInPieces) {
  const std::string word(120, 'q');
  EXPECT_EQ(FileTokens(word), (Tokens{std::string(100, 'Q') + "/1", std::string(20, 'Q') + "/1"}));
  const Tokens pieces = MemoryTokens(std::string(45, 'q'), 2);
  EXPECT_EQ(pieces, (Tokens{std::string(20, 'Q') + "/2", std::string(20, 'Q') + "/2",
                            std::string(5, 'Q') + "/2"}));
  // A two-character mapping that does not fit starts the next piece.
  const Tokens split = MemoryTokens(std::string(19, 'a') + "\xDF", 2);
  EXPECT_EQ(split, (Tokens{std::string(19, 'A') + "/2", "SS/2"}));
}

TEST_F(TextReaders, ReadsADocumentFileReadOnlyThroughTheDosLayer) {
  testing::TempDrive drive;
  const std::string path = drive.Write("doc.txt", "Hello world\r\n%%2%%second line");
  DocumentFile file;
  ASSERT_TRUE(file.Open(path));
  RegionStream stream(file, services);
  TextFileTokenReader reader(stream);
  EXPECT_EQ(AllTokens(reader), (Tokens{"HELLO/1", "WORLD/1", "SECOND/2", "LINE/2"}));
  DocumentFile missing;
  EXPECT_FALSE(missing.Open("C:\\nothere.txt"));
  EXPECT_EQ(dosfs::LastError(), dosfs::kErrFileNotFound);
}

TEST_F(TextReaders, RegionsNestSevenDeepAndSkipTheEighth) {
  // Eight nested regions of one letter each around the rest of the text.
  const std::string text = "abcdefghXY";
  MemoryFile file(std::vector<std::uint8_t>(text.begin(), text.end()));
  RegionStream stream(file, services);
  std::string token;
  for (int level = 0; level < 7; ++level) {
    // Lengths run 10, 9, 8 and so on, while one byte is read per level, so these regions share the
    // same end and none closes during the loop.
    stream.PushRegion(static_cast<std::uint32_t>(text.size() - level), 0, 0, token);
    EXPECT_EQ(stream.ReadByte(), text[level]);
  }
  EXPECT_EQ(stream.Depth(), 7);
  EXPECT_TRUE(services.errors.empty());
  stream.PushRegion(1, 1, 0, token);  // skipped with its skip byte: "h" and "X"
  EXPECT_EQ(services.errors, (std::vector<std::string>{"message 625"}));
  EXPECT_EQ(stream.Depth(), 7);
  EXPECT_EQ(stream.ReadByte(), 'Y');
}

TEST_F(TextReaders, RegionsStayInsideTheirLevelAndTheFile) {
  const std::string text = "0123456789";
  MemoryFile file(std::vector<std::uint8_t>(text.begin(), text.end()));
  RegionStream stream(file, services, 2);
  std::string token = "SAVED";
  // From offset 2 this covers offsets 2 to 4. The push stores the caller's token and empties it,
  // so the word can be resumed when the region ends.
  stream.PushRegion(3, 0, 0, token);  // "234"
  EXPECT_EQ(token, "");
  stream.PushRegion(100, 0, 0, token);  // claims more than its level: ends with it
  EXPECT_EQ(stream.ReadByte(), '2');
  stream.SkipBytes(50);  // stops at the level's end
  // An in-place region ends with a space, which breaks words. The inner region ends first and
  // hands back its empty token, then the outer one hands back SAVED.
  EXPECT_EQ(stream.ReadByte(), ' ');
  EXPECT_EQ(stream.TakeEndedRegion(), std::optional<std::string>(""));
  EXPECT_EQ(stream.ReadByte(), ' ');
  EXPECT_EQ(stream.TakeEndedRegion(), std::optional<std::string>("SAVED"));
  EXPECT_EQ(stream.ReadByte(), '5');
  // A region elsewhere returns to its position and gives the byte 128 (no word break).
  stream.Seek(8);
  // From offset 8 only two bytes are left, so the claim of 500 is cut to 8 and 9. The last number
  // is the offset to return to.
  stream.PushRegion(500, 0, 6, token);
  EXPECT_EQ(stream.ReadByte(), '8');
  EXPECT_EQ(stream.ReadByte(), '9');
  EXPECT_EQ(stream.ReadByte(), 128);
  EXPECT_EQ(stream.ReadByte(), '6');
  // A negative skip does not move back: the position stays at 7.
  stream.SkipBytes(-3);
  EXPECT_EQ(stream.ReadByte(), '7');
  // Memory bytes are read in the same way, then 128 marks the return to offset 9.
  stream.PushMemoryRegion({'m', 'n'}, 9, token);
  EXPECT_EQ(stream.ReadByte(), 'm');
  EXPECT_EQ(stream.ReadByte(), 'n');
  EXPECT_EQ(stream.ReadByte(), 128);
  EXPECT_EQ(stream.ReadByte(), '9');
  EXPECT_EQ(stream.ReadByte(), -1);
  EXPECT_EQ(stream.ReadWordLE(), -1);
}

}  // namespace
}  // namespace ql::fulltext
