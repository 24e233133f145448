/*
 * Cuts plain text into index-character tokens, and supplies the steps that stream readers share.
 * ReadToken fetches one character at a time through Next, handles markers itself and leaves the
 * others to TakeCharacter. A character read too far goes into a one-place pushback, so it has to
 * be read again before another is put back. The memory reader follows the same pattern on its own
 * text, with a shorter token limit and its own treatment of the section's sign.
 */
#include "fulltext/text_readers.h"

#include <cstdlib>

#include "fulltext/index_chars.h"
#include "fulltext/section_marker.h"

namespace ql::fulltext {

int StreamTokenReader::Next() {
  // A value of -1 means the place is empty, so pushing back an end of stream changes nothing and
  // the next call asks the stream again.
  if (pushback_ >= 0) {
    const int c = pushback_;
    pushback_ = -1;
    return c;
  }
  return stream_.ReadByte();
}

// The caller has consumed the first percent sign. In "%%12%%" the second is read here and the
// marker sets section 12; in "10%off" the "o" is put back and the percent sign merely separates
// two words.
void StreamTokenReader::ReadPercent(TokenBuffer& token) {
  const int c = Next();
  if (c != '%') {
    PushBack(c);
    return;
  }
  int back = -1;
  const auto number = ReadSectionMarker([this] { return Next(); }, back);
  // A negative marker in a document's text counts by its value: document sections are
  // positive (the sign of a section marks the words of old content).
  if (number && *number != 0) token.section = static_cast<int>(std::labs(*number));
  PushBack(back);
}

void StreamTokenReader::ReadBracket(TokenBuffer& token) {
  const int c = Next();
  if (c == ']') {
    token.section = 1;
    return;
  }
  PushBack(c);
}

bool StreamTokenReader::AppendChars(TokenBuffer& token, const std::uint8_t* chars, int count,
                                    bool& full) {
  full = false;
  if (count == 0) return false;
  // Two characters for a token of 99 would make 101, so neither is appended: a mapped pair is
  // never split between tokens. The answer is still true, because the byte did map to something.
  if (token.text.size() + static_cast<std::size_t>(count) > kMaxToken) {
    full = true;
    return true;
  }
  token.text.append(reinterpret_cast<const char*>(chars), static_cast<std::size_t>(count));
  return true;
}

bool StreamTokenReader::AppendMapped(TokenBuffer& token, std::uint8_t byte, bool& full) {
  std::uint8_t out[2];
  const int n = MapIndexChar(byte, out);
  const bool mapped = AppendChars(token, out, n, full);
  if (full) PushBack(byte);
  return mapped;
}

bool StreamTokenReader::TakeBackInterruptedToken(TokenBuffer& token) {
  if (auto saved = stream_.TakeEndedRegion()) {
    if (!token.text.empty()) {
      // The region's last word goes first; the interrupted word comes back next time.
      stream_.PushEndedToken(std::move(*saved));
      return true;
    }
    // With no word before it, the interrupted word becomes the current token and goes on growing
    // from the text that follows.
    token.text = std::move(*saved);
  }
  return false;
}

void StreamTokenReader::StartToken(TokenBuffer& token) {
  token.text = std::move(pending_);
  // A moved-from string has no defined content, so it is cleared; otherwise the characters could
  // appear again in a later token.
  pending_.clear();
}

void StreamTokenReader::Skip(long long n) {
  if (n <= 0) return;
  // With a pushback, Skip(5) drops that character and skips 4 bytes of the stream.
  if (pushback_ >= 0) {
    pushback_ = -1;
    --n;
  }
  stream_.SkipBytes(n);
}

int StreamTokenReader::ReadWord() {
  const int low = Next();
  if (low < 0) return -1;
  const int high = Next();
  if (high < 0) return -1;
  return low | (high << 8);
}

bool StreamTokenReader::TakeExtendedChar(TokenBuffer& token, std::uint8_t ansi) {
  std::uint8_t out[2];
  const int n = MapIndexChar(ansi, out);
  if (n > 0) {
    bool full = false;
    AppendChars(token, out, n, full);
    if (full) {
      // The character starts the next token.
      pending_.assign(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
      return true;
    }
    return false;
  }
  // Reached only by bytes without index characters. Byte 0x95 between "ab" and "cd" leaves one
  // word, abcd, while 160 ends the word after "ab".
  if (ansi >= 0x80 && ansi != 160 && ansi != 169 && ansi != 170 && ansi != 171) return false;
  return true;
}

int StreamTokenReader::ReadToken(TokenBuffer& token) {
  StartToken(token);
  while (true) {
    if (TakeBackInterruptedToken(token)) return 0;
    if (token.text.size() >= kMaxToken) return 0;
    const int c = Next();
    if (c < 0) return token.text.empty() ? kEndOfSource : 0;
    if (c == '%' || c == ']') {
      if (MarkersHidden()) continue;
      // The word before a marker keeps the section it was read in.
      if (!token.text.empty()) {
        // The marker is read again on the next call, when the token is empty, and takes effect
        // then.
        PushBack(c);
        return 0;
      }
      if (c == '%') ReadPercent(token); else ReadBracket(token);
      continue;
    }
    // A word end with no text yet is passed over, so a run of separators yields no empty tokens.
    if (TakeCharacter(c, token) && !token.text.empty()) return 0;
  }
}

bool TextFileTokenReader::TakeCharacter(int c, TokenBuffer& token) {
  bool full = false;
  return !AppendMapped(token, static_cast<std::uint8_t>(c), full) || full;
}

int MemoryTokenReader::Next() {
  if (pushback_ >= 0) {
    const int c = pushback_;
    pushback_ = -1;
    return c;
  }
  // The position stays on the zero byte, so further calls keep reporting the end. The cast below
  // keeps bytes from 0x80 up from looking like -1.
  if (position_ >= text_.size() || text_[position_] == '\0') return -1;
  return static_cast<std::uint8_t>(text_[position_++]);
}

int MemoryTokenReader::ReadToken(TokenBuffer& token) {
  token.text.clear();
  while (true) {
    if (token.text.size() >= kMaxToken) return 0;
    const int c = Next();
    if (c < 0) return token.text.empty() ? kEndOfSource : 0;
    if ((c == '%' || c == ']') && !token.text.empty()) {
      pushback_ = c;  // the word before a marker keeps its section
      return 0;
    }
    if (c == '%') {
      const int second = Next();
      if (second == '%') {
        int back = -1;
        const auto number = ReadSectionMarker([this] { return Next(); }, back);
        if (number && *number != 0) {
          // The marker keeps the sign of the pass: old values stay removals.
          const int magnitude = static_cast<int>(std::labs(*number));
          // In a pass over old values with section -2, the marker "%%7%%" gives -7.
          token.section = token.section < 0 ? -magnitude : magnitude;
        }
        pushback_ = back;
      } else {
        pushback_ = second;
      }
      continue;
    }
    if (c == ']') {
      const int second = Next();
      if (second == ']') {
        token.section = token.section < 0 ? -29 : 29;
      } else {
        pushback_ = second;
      }
      continue;
    }
    std::uint8_t out[2];
    const int n = MapIndexChar(static_cast<std::uint8_t>(c), out);
    if (n == 0) {
      if (!token.text.empty()) return 0;
      continue;
    }
    if (token.text.size() + static_cast<std::size_t>(n) > kMaxToken) {
      // The whole source character is put back and mapped again for the next token, for instance
      // when 19 characters are held and it maps to two.
      pushback_ = c;
      return 0;
    }
    token.text.append(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
  }
}

}  // namespace ql::fulltext
