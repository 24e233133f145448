/*
 * Checks that unscrambling gives back the scrambled text, that the stored bytes stay the same from
 * run to run, and which characters may go into a command.
 */
#include "storage/credential_scrambler.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace ql::storage {
namespace {

TEST(CredentialScrambler, RoundTripsRandomTextsKeepingLengthAndNoZeroByte) {
  std::mt19937 random(1234);
  // Bytes start at 1 because a zero would end the text in the char* forms; length 0 is included.
  std::uniform_int_distribution<int> byte(1, 255), length(0, 80);
  for (int i = 0; i < 1000; ++i) {
    std::string text(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : text) c = static_cast<char>(byte(random));
    const std::string scrambled = ScrambleCredential(text);
    ASSERT_EQ(scrambled.size(), text.size());
    ASSERT_EQ(scrambled.find('\0'), std::string::npos);
    ASSERT_EQ(UnscrambleCredential(scrambled), text);
  }
}

// A round trip could pass with a changed rule too; fixed bytes do not. In the second byte, 'e'
// (0x65) rotated left by three is 0x2B, and XOR with the previous output 0xC1 gives 0xEA.
TEST(CredentialScrambler, StoredFormIsFixed) {
  // Texts scrambled by earlier runs must stay readable: this pins the start value and rule.
  EXPECT_EQ(ScrambleCredential("secret"), "\xc1\xea\xf1\x62\x49\xea");
  EXPECT_EQ(UnscrambleCredential("\xc1\xea\xf1\x62\x49\xea"), "secret");
}

TEST(CredentialScrambler, EdgeTexts) {
  EXPECT_EQ(ScrambleCredential(""), "");
  EXPECT_EQ(UnscrambleCredential(""), "");

  // A byte whose rotation equals the previous output byte stays the rotated byte, never 0.
  const std::uint8_t k = kScrambleStartValue;
  // Rotating right by three undoes the scrambler's left rotation, so this byte comes out as k,
  // where XOR with k would give 0.
  const char hitsStart = static_cast<char>(static_cast<std::uint8_t>((k >> 3) | (k << 5)));
  const std::string one(1, hitsStart);
  EXPECT_EQ(ScrambleCredential(one), std::string(1, static_cast<char>(k)));
  EXPECT_EQ(UnscrambleCredential(ScrambleCredential(one)), one);
  const std::string twice(2, hitsStart);  // second byte meets K again as the previous byte
  EXPECT_EQ(ScrambleCredential(twice), std::string(2, static_cast<char>(k)));
  EXPECT_EQ(UnscrambleCredential(ScrambleCredential(twice)), twice);
}

TEST(CredentialScrambler, InPlaceAndCopyAgree) {
  const char* text = "Pa55 w0rd!";
  char copy[32];
  ScrambleCredential(text, copy);
  char inPlace[32] = "Pa55 w0rd!";
  // Source and target may be one buffer; with no zero byte in the output, the terminator keeps its
  // place.
  ScrambleCredential(inPlace, inPlace);
  EXPECT_STREQ(copy, inPlace);

  char back[32];
  UnscrambleCredential(copy, back);
  UnscrambleCredential(inPlace, inPlace);
  EXPECT_STREQ(back, text);
  EXPECT_STREQ(inPlace, text);
}

TEST(CredentialScrambler, CommandSafety) {
  EXPECT_TRUE(CanCarryInCommand("abc\xe9Z"));
  EXPECT_TRUE(CanCarryInCommand(""));
  for (const char* bad : {"a b", "a!b", "a%b", "a\tb", "a\x1f", "\x7f"})
    EXPECT_FALSE(CanCarryInCommand(bad)) << bad;
}

}  // namespace
}  // namespace ql::storage
