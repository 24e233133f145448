/*
 * Checks the conversion of characters and texts between DOS code pages and ANSI. SelectCodePage
 * sets a choice that the later conversion calls read, so a test selects its page first and the
 * fixture puts 437 back afterwards. The character calls also depend on a mode and on the build
 * flavour.
 */
#include "core/code_pages.h"

#include <gtest/gtest.h>

#include "core/flavour.h"

namespace ql::core {
namespace {

class CodePagesTest : public ::testing::Test {
 protected:
  void TearDown() override { SelectCodePage(437); }
};

// A plain char may be signed, and 0xE9 would then widen to a negative number instead of 233.
unsigned Byte(char c) { return static_cast<unsigned char>(c); }

TEST_F(CodePagesTest, SpotValuesOfThePublishedCharts) {
  struct Row { int page; unsigned dos; unsigned ansi; };
  for (Row r : {Row{437, 128, 199}, Row{437, 129, 252}, Row{437, 130, 233}, Row{850, 130, 233},
                Row{852, 133, 117}, Row{852, 134, 99}, Row{852, 136, 108}, Row{865, 155, 248},
                Row{860, 134, 193}, Row{863, 132, 194}}) {
    SelectCodePage(r.page);
    EXPECT_EQ(Byte(OemCharToAnsi(static_cast<char>(r.dos), 0)), r.ansi) << r.page << " " << r.dos;
  }
  SelectCodePage(437);
  EXPECT_EQ(Byte(OemCharToAnsi(static_cast<char>(0xC4), 0)), '_');  // a box line: none
  EXPECT_EQ(Byte(AnsiCharToOem(static_cast<char>(0xC0), 0)), 'A');  // 437 lacks A grave
  EXPECT_EQ(CodePageIndex(1252), 0);
  SelectCodePage(1252);  // unknown pages convert as 437
  EXPECT_EQ(Byte(OemCharToAnsi(static_cast<char>(128), 0)), 199);
}

TEST_F(CodePagesTest, PathWithEAcuteUnderPage850) {
  SelectCodePage(850);
  // The prefix up to "caf" takes indexes 0 to 10, so the accented letter is byte 11.
  const std::string path = "C:\\DOCS\\caf\xE9.txt";
  std::string dos = AnsiToOem(path);
  EXPECT_EQ(Byte(dos[11]), 130u);
  EXPECT_EQ(Byte(path[11]), 0xE9u);  // the caller's text is left alone
  EXPECT_EQ(OemToAnsi(dos), path);
  char inPlace[] = "caf\xE9";
  AnsiTextToOem(inPlace, 0);
  EXPECT_EQ(Byte(inPlace[3]), 130u);
  OemTextToAnsi(inPlace, 0);
  EXPECT_EQ(Byte(inPlace[3]), 0xE9u);
}

TEST_F(CodePagesTest, ModesAndControlBytes) {
  SelectCodePage(437);
  EXPECT_EQ(Byte(OemCharToAnsi(static_cast<char>(130), 1)), 130u);
  EXPECT_EQ(Byte(AnsiCharToOem(static_cast<char>(233), 1)), 233u);
  EXPECT_EQ(Byte(OemCharToAnsi(20, 0)), 182u);
  EXPECT_EQ(Byte(OemCharToAnsi(21, 0)), 167u);
  // The text call leaves bytes 20 and 21 alone, although the character call turns them into 182
  // and 167.
  char text[] = "\x14\x15";
  OemTextToAnsi(text, 0);
  EXPECT_STREQ(text, "\x14\x15");
  EXPECT_EQ(AnsiTextToOem(nullptr, 0), nullptr);
  SetFlavour(BuildKind::Dos);  // the DOS build converts for mode 1 as well
  EXPECT_EQ(Byte(OemCharToAnsi(static_cast<char>(130), 1)), 233u);
  EXPECT_EQ(Byte(OemCharToAnsi(static_cast<char>(130), 2)), 130u);
  // TearDown restores just the code page, so the flavour has to be put back here.
  SetFlavour(BuildKind::Windows);
}

TEST_F(CodePagesTest, TablesAreNotInverses) {
  // ANSI A-grave goes to DOS "A" under 437 and comes back as "A".
  SelectCodePage(437);
  EXPECT_EQ(OemToAnsi(AnsiToOem("\xC0")), "A");
}

}  // namespace
}  // namespace ql::core
