// The two KW filters. Codes, byte by byte (all lengths little-endian):
//
// Older generation (5.x):
//   fixed-length codes begin and end with the code byte: 192 (code, character, set, code),
//   193 (9 bytes, flag after the code), 194 (11), 195 and 196 (3), 197 (5), 198 (6), 199 (7);
//   variable-length codes 208 to 255: code, subfunction, u16 length of the rest (data and the
//   4-byte trailer), data, then u16 length, subfunction, code again. Embedded texts (headers,
//   footnotes, ...) lie inside such a code at a fixed distance from it, up to its trailer.
// Newer generation (6.x):
//   208 to 239: code, subfunction, u16 length of the whole code, data, and the same trailer;
//   240 (code, character, set, code), 241 (5 bytes, a switch byte after the code), 242 and 243
//   (3 bytes); everything else is a single byte.
#include "previewer/kw_filters.h"

#include <cstdio>

#include "core/hooks.h"
#include "core/string_files.h"
#include "fulltext/kw_format.h"

namespace ql::previewer {

namespace {

constexpr int kNothing = -2;
constexpr int kUnknownCodeMessage = 626;

// A byte inside a code; -1 when the text (or the region) ends first.
int CodeByte(PreviewDocument& doc, int direction) {
  RegionByte r = ReadRegionByte(doc, direction);
  return r.left ? -1 : r.value;
}

// The length word of a variable-length code: low byte first forwards, high byte first backwards.
int CodeLength(PreviewDocument& doc, int direction) {
  const int a = CodeByte(doc, direction);
  const int b = CodeByte(doc, direction);
  if (a < 0 || b < 0) return -1;
  return direction > 0 ? (a | (b << 8)) : (b | (a << 8));
}

// A character code (code, character, set, code): the character and its set, which come in
// the other order backwards. False when the text (or the region) ends first.
bool ReadCharacterAndSet(PreviewDocument& doc, int direction, int& character, int& set) {
  const int a = CodeByte(doc, direction);
  const int b = CodeByte(doc, direction);
  if (CodeByte(doc, direction) < 0 || a < 0 || b < 0) return false;
  character = direction > 0 ? a : b;
  set = direction > 0 ? b : a;
  return true;
}

// The byte right after the first code byte of a fixed-length code that has `middle` more
// bytes before its closing code byte; the whole code is passed. -1 when the text ends first.
int ReadByteAfterCode(PreviewDocument& doc, int direction, int middle) {
  if (direction > 0) {
    const int value = CodeByte(doc, 1);
    SkipRegionBytes(doc, middle + 1, 1);
    return value;
  }
  SkipRegionBytes(doc, middle, -1);
  const int value = CodeByte(doc, -1);
  CodeByte(doc, -1);
  return value;
}

int Translate(std::uint8_t set, std::uint8_t code) {
  if (set == 60) return fulltext::MapKwNewSmallCode(code);
  return fulltext::MapKwChar(set, code);
}

// A translated character; 0 is no character.
int TranslatedChar(PreviewDocument& doc, int c) {
  if (c <= 0) return kNothing;
  doc.translated = true;
  return c;
}

// The place of an embedded text of the older generation's variable-length codes.
struct EmbeddedText {
  int toText = -1;  // -1: the code holds no text
  int entry = 0;
  int exit = 0;
};

EmbeddedText EmbeddedTextOf(int code, int sub) {
  switch (code) {
    case 212: if (sub == 4) return {6, ' ', '\n'}; break;
    case 213: if (sub >= 0 && sub <= 3) return {22, ' ', '\n'}; break;
    case 214: if (sub == 0) return {0, '[', ']'}; if (sub == 1) return {11, '[', ']'}; break;
    case 216: if (sub == 1) return {21, ' ', ' '}; break;
    case 217: if (sub == 2) return {7, ' ', ' '}; break;
    case 218: if (sub >= 0 && sub <= 4) return {121, ' ', ' '}; break;
    default: break;
  }
  return {};
}

// Results of the older generation's variable-length codes without text.
int PlainCodeResult(int code, int sub) {
  if (code == 212 && sub == 0) return '\n';
  if (code == 220 && sub == 0) return ' ';
  if (code == 220 && sub == 1) return '\n';
  return kNothing;
}

int Kw5VariableCode(PreviewDocument& doc, int code, int direction) {
  const int sub = CodeByte(doc, direction);
  const int length = sub < 0 ? -1 : CodeLength(doc, direction);
  if (length < 0) return -1;
  // Forwards we stand after the code's first 4 bytes, backwards before its last 4.
  const std::int32_t codeStart = direction > 0 ? doc.current.position - 4 : doc.current.position - length;
  EmbeddedText text = EmbeddedTextOf(code, sub);
  if (text.toText < 0) {
    SkipRegionBytes(doc, length, direction);
    return PlainCodeResult(code, sub);
  }
  if (code == 214 && sub == 0) {
    // The text follows a table of n words, n being the byte 7 bytes after the code.
    int n = -1;
    if (direction > 0) {
      SkipRegionBytes(doc, 3, 1);
      n = CodeByte(doc, 1);
      if (n < 0) return -1;
      text.toText = 2 * n + 19;
      SkipRegionBytes(doc, text.toText - 8, 1);
    } else {
      const ReaderPosition here = doc.current;
      doc.reader->Seek(codeStart + 7);
      n = doc.reader->ReadForward();
      doc.reader->Seek(here.position);
      if (n < 0) return -1;
      text.toText = 2 * n + 19;
    }
  } else if (direction > 0) {
    SkipRegionBytes(doc, text.toText - 4, 1);
  }
  const std::int32_t textLength = length - text.toText;
  if (textLength < 0) {
    // The text would start beyond the code: the code is taken as one without text.
    if (direction > 0) SkipRegionBytes(doc, length + 4 - text.toText, 1);
    else SkipRegionBytes(doc, length, -1);
    return kNothing;
  }
  if (EnterRegion(doc, direction, text.toText, textLength, text.entry, text.exit))
    return direction > 0 ? text.entry : text.exit;
  // An eighth region is not opened: the code is skipped whole.
  if (direction > 0) SkipRegionBytes(doc, textLength + 4, 1);
  else SkipRegionBytes(doc, length, -1);
  return kNothing;
}

int Kw5FixedCode(PreviewDocument& doc, int code, int direction) {
  if (code == 192) {
    int c = 0, set = 0;
    if (!ReadCharacterAndSet(doc, direction, c, set)) return -1;
    if (set != 0 && set != 1 && set != 8) return kNothing;
    return TranslatedChar(doc, Translate(static_cast<std::uint8_t>(set), static_cast<std::uint8_t>(c)));
  }
  if (code == 193) {
    const int flag = ReadByteAfterCode(doc, direction, 6);
    if (flag < 0) return -1;
    return flag < 64 ? '\t' : kNothing;
  }
  static constexpr int kLengths[] = {11, 3, 3, 5, 6, 7};  // 194 .. 199
  SkipRegionBytes(doc, kLengths[code - 194] - 1, direction);
  return code == 194 ? '\t' : kNothing;
}

void ShowUnknownCode(int code) {
  char text[256];
  std::snprintf(text, sizeof text, "%s %d", core::StringText(kUnknownCodeMessage).c_str(), code);
  core::hooks::ShowErrorBox(text, 0);
}

}  // namespace

int ReadKw5Char(PreviewDocument& doc, int direction) {
  for (;;) {
    doc.translated = false;
    RegionByte r = ReadRegionByte(doc, direction);
    if (r.left) return r.value;
    const int b = r.value;
    if (b < 0) return -1;
    int c = kNothing;
    if (b >= 32 && b <= 126) c = b;
    else if (b == 10 || b == 12 || b == 140) c = '\n';
    else if (b == 13) c = ' ';
    else if (b >= 169 && b <= 171) c = '-';
    else if (b >= 192 && b <= 199) c = Kw5FixedCode(doc, b, direction);
    else if (b >= 208) c = Kw5VariableCode(doc, b, direction);
    if (c == -1) return -1;
    if (c != kNothing) return c;
  }
}

int ReadKw6Char(PreviewDocument& doc, int direction) {
  for (;;) {
    doc.translated = false;
    RegionByte r = ReadRegionByte(doc, direction);
    if (r.left) return r.value;
    const int b = r.value;
    if (b < 0) return -1;
    int c = kNothing;
    if (b >= 1 && b <= 32) {
      c = TranslatedChar(doc, fulltext::MapKwNewSmallCode(static_cast<std::uint8_t>(b)));
    } else if (b >= 33 && b <= 127) {
      c = b;
    } else if (b == 128 || b == 129 || b == 137 || b == 198) {
      c = ' ';
    } else if (b == 132) {
      c = '-';
    } else if (b >= 180 && b <= 207) {
      c = '\n';
    } else if (b >= 208 && b <= 239) {
      const int sub = CodeByte(doc, direction);
      const int length = sub < 0 ? -1 : CodeLength(doc, direction);
      if (length < 0) return -1;
      SkipRegionBytes(doc, length - 4, direction);
      if (b == 208) c = '\n';
      else if (b == 211 && sub >= 11 && sub <= 13) c = '\n';
      else if (b == 218) doc.suppression += ((sub & 1) ? -1 : 1) * direction;
    } else if (b == 240) {
      int ch = 0, set = 0;
      if (!ReadCharacterAndSet(doc, direction, ch, set)) return -1;
      c = TranslatedChar(doc, Translate(static_cast<std::uint8_t>(set), static_cast<std::uint8_t>(ch)));
    } else if (b == 241) {
      const int v = ReadByteAfterCode(doc, direction, 2);
      if (v < 0) return -1;
      if (v == 0) doc.suppression += direction;
      else if (v == 1) doc.suppression -= direction;
    } else if (b == 242 || b == 243) {
      SkipRegionBytes(doc, 2, direction);
    } else if (b >= 244) {
      ShowUnknownCode(b);
      c = b;
    }
    if (c == -1) return -1;
    if (c == kNothing || doc.suppression > 0) continue;
    return c;
  }
}

int ReadKwChar(PreviewDocument& doc, int direction) {
  return doc.format == DocumentFormat::kKw6 ? ReadKw6Char(doc, direction) : ReadKw5Char(doc, direction);
}

}  // namespace ql::previewer
