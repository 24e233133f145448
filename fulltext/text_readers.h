// Token readers for plain text: a text file (read through a RegionStream, so the document
// readers share its rules) and a text in memory (profile fields and comments).
//
// Rules: a character that maps to nothing through the index-character table ends a word; a
// percent sign ends a word and may begin a section marker "%%n%%"; "]]" ends a word and sets
// the section (1 in a file, 29 in memory). File tokens are at most 100 characters, memory
// tokens at most 20; a longer word comes in pieces.
#pragma once

#include <cstdint>
#include <string_view>

#include "fulltext/region_stream.h"
#include "fulltext/token_reader.h"

namespace ql::fulltext {

// What the stream readers share: the pushback, the marker rules, mapping into the token and
// taking back the token that a region interrupted.
class StreamTokenReader : public TokenReader {
 public:
  static constexpr std::size_t kMaxToken = 100;

  // The loop every stream reader runs: markers, the token's limit, the interrupted token;
  // each reader says what one character of its text does.
  int ReadToken(TokenBuffer& token) final;

 protected:
  explicit StreamTokenReader(RegionStream& stream) : stream_(stream) {}

  // Takes one character of the text into the token; true when it ends the word.
  virtual bool TakeCharacter(int c, TokenBuffer& token) = 0;
  // True while the text is hidden: a '%' or ']' is then no marker.
  virtual bool MarkersHidden() const { return false; }

  // The next character: the pushback first, else the stream; -1 at the end.
  int Next();
  void PushBack(int c) { pushback_ = c; }
  // After a '%': a marker "%%n%%" sets the section to |n| when n is not 0.
  void ReadPercent(TokenBuffer& token);
  // After a ']': a second ']' sets section 1.
  void ReadBracket(TokenBuffer& token);
  // Appends the byte's index characters; false when it maps to nothing. A token without room
  // for them is left for the caller to deliver (`full` set, the byte pushed back).
  bool AppendMapped(TokenBuffer& token, std::uint8_t byte, bool& full);
  // Appends index characters that are already mapped.
  bool AppendChars(TokenBuffer& token, const std::uint8_t* chars, int count, bool& full);
  // At the top of each character: true when a token must be delivered before the token that
  // an ended region saved is taken back.
  bool TakeBackInterruptedToken(TokenBuffer& token);
  // Starts a token with the characters that did not fit into the last one.
  void StartToken(TokenBuffer& token);
  // Skips n bytes (the pushback counts as the first).
  void Skip(long long n);
  // Two bytes, low first, or -1 at the end.
  int ReadWord();
  // The rule of an extended character of the word processor (its ANSI byte): its index
  // characters are appended; otherwise a byte of 0x80 or more other than 160, 169, 170 and
  // 171 is ignored and any other ends the word. Answers true when the word ends.
  bool TakeExtendedChar(TokenBuffer& token, std::uint8_t ansi);

  RegionStream& stream_;
  int pushback_ = -1;
  std::string pending_;
};

// ReadTextFileTokens.
class TextFileTokenReader final : public StreamTokenReader {
 public:
  explicit TextFileTokenReader(RegionStream& stream) : StreamTokenReader(stream) {}

 private:
  bool TakeCharacter(int c, TokenBuffer& token) override;
};

// ReadMemoryTokens: the text ends at its end or at a zero byte.
class MemoryTokenReader final : public TokenReader {
 public:
  static constexpr std::size_t kMaxToken = 20;
  explicit MemoryTokenReader(std::string_view text) : text_(text) {}
  int ReadToken(TokenBuffer& token) override;

 private:
  int Next();
  std::string_view text_;
  std::size_t position_ = 0;
  int pushback_ = -1;
};

}  // namespace ql::fulltext
