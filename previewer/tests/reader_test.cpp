// The document reader: display lines of plain text, both directions, the format filters and
// the text ranges of the word-processor families, built here byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/recording_hooks.h"
#include "core/string_files.h"
#include "previewer/display_lines.h"
#include "previewer/preview_document.h"
#include "preview_child.h"

namespace ql::previewer {
namespace {

using testing::FreshFolder;
using testing::WriteFile;

std::string Le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string Le32(unsigned v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

class ReaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    core::OpenStringFiles(std::string(QL_STRINGS_DIR) + "/quilsys.ctx", std::string(QL_STRINGS_DIR) + "/qlpeek.ctx");
  }
  static void TearDownTestSuite() { core::CloseStringFiles(); }
  void TearDown() override { CloseDocumentFile(doc_); }

  int Open(const std::string& bytes) {
    CloseDocumentFile(doc_);
    const std::string path = FreshFolder("doc") + "/doc.bin";
    WriteFile(path, bytes);
    return OpenDocumentFile(path, doc_);
  }

  // Every line from the current position to the end (the empty line is not included).
  std::vector<std::string> Lines(int limit = 50) {
    std::vector<std::string> lines;
    for (int i = 0; i < limit; ++i) {
      std::string line;
      bool atEnd = false;
      ReadLineForward(doc_, line, nullptr, &atEnd);
      if (line.empty()) break;
      lines.push_back(line);
    }
    return lines;
  }

  PreviewDocument doc_;
};

TEST_F(ReaderTest, PlainTextBreaksLinesAtLineFeedsCarriageReturnsAndBlankLines) {
  ASSERT_EQ(Open("ab\r\ncd\n\nxyz"), 0);
  EXPECT_EQ(doc_.format, DocumentFormat::kPlain);
  std::vector<std::string> expected = {"ab", "cd", " ", "xyz"};
  std::string line;
  bool atEnd = false;
  for (const std::string& want : expected) {
    ReadLineForward(doc_, line, nullptr, &atEnd);
    EXPECT_EQ(line, want);
  }
  EXPECT_TRUE(atEnd);
  ReadLineForward(doc_, line, nullptr, &atEnd);
  EXPECT_EQ(line, "");

  ASSERT_EQ(Open("one\rtwo\tx"), 0);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"one", "two    x"}));

  // The end stored after a lone carriage return is the next line's first byte, so a reader
  // put back there loses nothing.
  ASSERT_EQ(Open("one\rtwo"), 0);
  ReaderPosition end;
  ReadLineForward(doc_, line, &end, &atEnd);
  EXPECT_EQ(end.position, 4);
  SetReaderPosition(doc_, end);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"two"}));
}

TEST_F(ReaderTest, EmptyFileHasOnlyTheEndLine) {
  ASSERT_EQ(Open(""), 0);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(ReaderTest, WordsWrapAtSeventyNineAndLongWordsAreCut) {
  std::string words;
  for (int i = 0; i < 30; ++i) words += "word ";
  ASSERT_EQ(Open(words + "\n" + std::string(100, 'x') + "\n"), 0);
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_LE(lines[0].size(), 79u);
  EXPECT_EQ(lines[0].substr(0, 10), "word word ");
  EXPECT_EQ(lines[2], std::string(79, 'x'));
  EXPECT_EQ(lines[3], std::string(21, 'x'));
}

TEST_F(ReaderTest, SteppingBackFindsEarlierLineStarts) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\r\n";
  ASSERT_EQ(Open(text), 0);
  std::vector<ReaderPosition> starts;
  for (int i = 0; i < 40; ++i) {
    std::string line;
    starts.push_back(ReadLineForward(doc_, line, nullptr, nullptr));
  }
  ReaderPosition at = starts[30];
  EXPECT_EQ(ReadLineBackward(doc_, 1, &at).position, starts[29].position);
  at = starts[30];
  EXPECT_EQ(ReadLineBackward(doc_, 7, &at).position, starts[23].position);
  std::string line;
  ReadLineForward(doc_, line, nullptr, nullptr);
  EXPECT_EQ(line, "line 23");
  at = starts[2];
  EXPECT_EQ(ReadLineBackward(doc_, 5, &at).position, 0);
  at = starts[0];
  EXPECT_EQ(ReadLineBackward(doc_, 1, &at).position, 0);
}

std::string KwHeader(int major, int minor, unsigned password = 0) {
  std::string h = "\xFFKWC" + Le32(16);
  h += '\x01';
  h += '\x00';
  h += static_cast<char>(major);
  h += static_cast<char>(minor);
  return h + Le16(password) + Le16(0);
}

// A variable-length code of the older generation whose text lies `toText` bytes after it.
std::string Kw5TextCode(int code, int sub, int toText, const std::string& text) {
  const unsigned length = static_cast<unsigned>(toText - 4 + text.size() + 4);
  std::string c;
  c += static_cast<char>(code);
  c += static_cast<char>(sub);
  c += Le16(length);
  c += std::string(static_cast<std::size_t>(toText - 4), '\x01');
  c += text;
  c += Le16(length);
  c += static_cast<char>(sub);
  c += static_cast<char>(code);
  return c;
}

TEST_F(ReaderTest, OlderKwDocumentShowsItsTextWithFootnotesAndTranslatedCharacters) {
  // Bytes before the text start are header matter and never shown.
  const std::string text = "Hello " + Kw5TextCode(214, 1, 11, "note") + " caf\xC0\x29\x01\xC0\x0A" +
                           "second\x0Dline" + Kw5TextCode(220, 1, 4, "") + "third";
  ASSERT_EQ(Open(KwHeader(1, 0) + text), 0);
  EXPECT_EQ(doc_.format, DocumentFormat::kKw5);
  EXPECT_EQ(doc_.textStart, 16u);
  std::vector<std::string> lines = Lines();
  EXPECT_EQ(lines, (std::vector<std::string>{"Hello [note] caf\xE9", "second line", "third"}));

  // Stepping back over the footnote lands on the start of the first line.
  SetReaderPosition(doc_, TopLevelPosition(16));
  std::string line;
  ReadLineForward(doc_, line, nullptr, nullptr);
  ReaderPosition second = doc_.current;
  ReadLineForward(doc_, line, nullptr, nullptr);
  ReaderPosition third = doc_.current;
  EXPECT_EQ(ReadLineBackward(doc_, 1, &third).position, second.position);
  EXPECT_EQ(ReadLineBackward(doc_, 1, &second).position, 16);
}

TEST_F(ReaderTest, KwVersionTwoZeroUsesTheNewerFilter) {
  // 0x01 is a translated small code, 0x80 a blank, 241 switches hiding on (0) and off (1),
  // 208 is a line break; 0xB4 another one.
  const std::string hideOn = std::string("\xF1\x00\x00\x00\xF1", 5);
  const std::string hideOff = std::string("\xF1\x01\x00\x00\xF1", 5);
  const std::string lineBreak = std::string("\xD0\x00", 2) + Le16(8) + Le16(8) + std::string("\x00\xD0", 2);
  const std::string text = "K\x01re\x80" + hideOn + "hidden" + hideOff + "shown" + lineBreak + "next\xB4" + "last";
  ASSERT_EQ(Open(KwHeader(2, 0) + text), 0);
  EXPECT_EQ(doc_.format, DocumentFormat::kKw6);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"K\xE5re shown", "next", "last"}));

  // An unknown code is reported in a box and shown as it is; reading goes on.
  core::recording::Reset();
  ASSERT_EQ(Open(KwHeader(2, 0) + "ab\xFA" + "cd"), 0);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"ab\xFA" "cd"}));
  const auto boxes = core::recording::CallsOf("ShowErrorBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].args.at(0), "Unknown document code 250");

  // Major 2 with another minor version is read by the older filter.
  ASSERT_EQ(Open(KwHeader(2, 1) + "plain words"), 0);
  EXPECT_EQ(doc_.format, DocumentFormat::kKw5);
}

// Stepping back over the fixed-length codes of both generations (a character in a set, a
// code with a byte after it) lands on each line's start, and the line reads as it did.
TEST_F(ReaderTest, StepsBackOverFixedLengthCodesOfBothGenerations) {
  const std::string kw5Flag = std::string("\xC1\x40", 2) + std::string(6, '\x07') + "\xC1";
  const std::string kw5Char = "\xC0\x29\x01\xC0";
  const std::string kw6Char = "\xF0\x01\x3C\xF0";
  const std::string hideOn = std::string("\xF1\x00\x00\x00\xF1", 5);
  const std::string hideOff = std::string("\xF1\x01\x00\x00\xF1", 5);
  struct Case {
    const char* name;
    std::string document;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"older", KwHeader(1, 0) + "a" + kw5Flag + "b" + kw5Char + "\x0A" + kw5Char + kw5Flag + "c\x0A" + "d",
       {"ab\xE9", "\xE9" "c", "d"}},
      {"newer", KwHeader(2, 0) + "a" + hideOn + "x" + hideOff + kw6Char + "\xB4" + kw6Char + "b" + hideOn +
                    "y" + hideOff + "\xB4" + "c",
       {"a\xE5", "\xE5" "b", "c"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Open(c.document), 0) << c.name;
    std::vector<ReaderPosition> starts;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      std::string line;
      starts.push_back(ReadLineForward(doc_, line, nullptr, nullptr));
      lines.push_back(line);
    }
    EXPECT_EQ(lines, c.lines) << c.name;
    for (std::size_t i = c.lines.size() - 1; i > 0; --i) {
      ReaderPosition at = starts[i];
      EXPECT_EQ(ReadLineBackward(doc_, 1, &at).position, starts[i - 1].position) << c.name << " line " << i;
      std::string line;
      ReadLineForward(doc_, line, nullptr, nullptr);
      EXPECT_EQ(line, c.lines[i - 1]) << c.name << " line " << i;
    }
  }
}

// Words of 1 to 12 letters, blank-separated, `bytes` long at least; the same every run.
std::string Paragraph(std::size_t bytes, unsigned seed) {
  std::string text;
  while (text.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t length = 1 + (seed >> 16) % 12;
    if (!text.empty()) text += ' ';
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + (seed >> (i % 16)) % 26);
  }
  return text;
}

// Short lines, a blank line and paragraphs far longer than a page, with line feeds between.
std::string MixedText() {
  std::string text = "Title of the report\n\n";
  for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\n";
  text += Paragraph(4000, 1) + "\n" + Paragraph(4000, 2) + "\nshort\n" + Paragraph(4000, 3);
  return text + "\nthe end\n";
}

// Every page reached backwards is the one forward reading shows: stepping back 1 line (Up),
// a page (PgUp) or from the end of the text (Ctrl+End) lands on a line start that reading
// forwards from the top also gives, and the line reads the same from there.
TEST_F(ReaderTest, LinesReachedBackwardsAreTheLinesOfForwardReading) {
  const std::string text = MixedText();
  std::string kw6 = text;
  for (char& c : kw6) c = c == '\n' ? '\xB4' : c == ' ' ? '\x80' : c;  // its line feed and blank
  std::string winWord = std::string("\xDB", 1) + std::string(23, '\0') + Le32(64) +
                        Le32(64 + static_cast<unsigned>(text.size()) + 1);
  winWord += std::string(64 - winWord.size(), 'H') + text + "!";
  std::string word1 = Le16(0xBE31) + Le16(0) + Le16(0xAB00) + std::string(8, '\0') +
                      Le32(128 + static_cast<unsigned>(text.size()) + 1);
  word1 += std::string(128 - word1.size(), 'H') + text + "!";
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  struct Case {
    const char* name;
    std::string document;
  };
  const Case cases[] = {{"one paragraph", "Title\n" + Paragraph(4000, 4) + "\n"},
                        {"plain", text},
                        {"plain with CR LF", crlf},
                        {"older KW", KwHeader(1, 0) + text},
                        {"newer KW", KwHeader(2, 0) + kw6},
                        {"Word for Windows 2", winWord},
                        {"Word for DOS", word1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Open(c.document), 0);
    std::vector<ReaderPosition> starts;
    std::vector<std::string> lines;
    for (;;) {
      std::string line;
      bool atEnd = false;
      const ReaderPosition start = ReadLineForward(doc_, line, nullptr, &atEnd);
      if (line.empty()) break;
      starts.push_back(start);
      lines.push_back(line);
      if (atEnd) break;
    }
    ASSERT_GT(starts.size(), 50u);
    const int total = static_cast<int>(starts.size());
    auto expectLine = [&](const ReaderPosition& got, int want, const std::string& how) {
      ASSERT_EQ(got.position, starts[want].position) << how;
      std::string line;
      ReadLineForward(doc_, line, nullptr, nullptr);
      EXPECT_EQ(line, lines[want]) << how;
    };
    for (const int count : {1, 24}) {
      for (int i = 0; i < total; ++i) {
        ReaderPosition at = starts[i];
        expectLine(ReadLineBackward(doc_, count, &at), std::max(0, i - count),
                   std::to_string(count) + " back from line " + std::to_string(i));
      }
      ReaderPosition end = TopLevelPosition(static_cast<std::int32_t>(doc_.textEnd));
      expectLine(ReadLineBackward(doc_, count, &end), total - count,
                 std::to_string(count) + " back from the end");
    }
  }
}

TEST_F(ReaderTest, WordDocumentsShowOnlyTheirTextRange) {
  // Word for Windows 2.x: fcMin at 24, fcMac at 28; the range ends one before fcMac.
  std::string win = std::string("\xDB", 1) + std::string(23, '\0');
  win += Le32(64) + Le32(64 + 14);
  win += std::string(64 - win.size(), 'H');
  win += "Word two text!TRAILER";
  ASSERT_EQ(Open(win), 0);
  EXPECT_EQ(doc_.format, DocumentFormat::kWinWord2);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Word two text"}));

  // Word for DOS / 1.x: text from 128 to fcMac - 1.
  std::string dos = Le16(0xBE31) + Le16(0) + Le16(0xAB00) + std::string(8, '\0');
  dos += Le32(128 + 9);
  dos += std::string(128 - dos.size(), 'H');
  dos += "Old text!TRAILER";
  ASSERT_EQ(Open(dos), 0);
  EXPECT_EQ(doc_.format, DocumentFormat::kWord1);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Old text"}));
}

TEST_F(ReaderTest, ProtectedDocumentsAreRefused) {
  EXPECT_EQ(Open(KwHeader(1, 0, 0x1234) + "secret"), 4010);
  std::string win = std::string("\xDB", 1) + std::string(9, '\0') + Le16(0x0100) + std::string(12, '\0');
  win += Le32(32) + Le32(40) + "secret text";
  EXPECT_EQ(Open(win), 4010);
  EXPECT_EQ(doc_.handle, -1);
}

TEST_F(ReaderTest, HeaderRangesOutsideTheFileAreReadAsPlainText) {
  struct Case {
    const char* name;
    unsigned start;
    unsigned macPlusOne;
  };
  for (const Case& c : {Case{"start beyond the file", 100000, 100010}, Case{"end before start", 60, 40}}) {
    std::string win = std::string("\xDB", 1) + std::string(23, '\0') + Le32(c.start) + Le32(c.macPlusOne);
    win += "visible";
    ASSERT_EQ(Open(win), 0) << c.name;
    EXPECT_EQ(doc_.format, DocumentFormat::kPlain) << c.name;
    EXPECT_EQ(doc_.textStart, 0u) << c.name;
    EXPECT_EQ(doc_.textEnd, win.size()) << c.name;
  }
  // An end beyond the file is cut to it.
  std::string win = std::string("\xDB", 1) + std::string(23, '\0') + Le32(32) + Le32(5000) + "tail text";
  ASSERT_EQ(Open(win), 0);
  EXPECT_EQ(doc_.format, DocumentFormat::kWinWord2);
  EXPECT_EQ(doc_.textEnd, win.size());
  EXPECT_EQ(Lines(), (std::vector<std::string>{"tail text"}));
}

TEST_F(ReaderTest, MissingDocumentCannotBeOpened) {
  EXPECT_EQ(OpenDocumentFile(FreshFolder("missing") + "/nothing.txt", doc_), 570);
}

}  // namespace
}  // namespace ql::previewer
