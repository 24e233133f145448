// mkctx: compiles a string source into a string file (core/string_file_format.h).
//
//   mkctx SOURCE OUTPUT            the main file: ids 1..4000
//   mkctx --program SOURCE OUTPUT  a program's own file: ids 4001..8000, stored as id - 4000
//   mkctx --numbered OUTPUT        a test file in which every string n (1..4000) reads "S<n>"
//
// Source: one string per line, "id<TAB>text", ids ascending; empty lines and lines starting
// with '#' are skipped. In the text "\n" stands for a line feed, "\t" for a tab and "\\" for a
// backslash. Sources are UTF-8; texts are stored in Windows-1252, so they may use only the
// characters of that code page.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "core/string_file_format.h"

namespace {

using ql::core::kHighestStringId;

// Windows-1252 bytes 0x80..0x9F and the code points they stand for (0 = unused).
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::optional<char> AnsiOf(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
  }
  return std::nullopt;
}

// UTF-8 to Windows-1252 with the escapes resolved; nullopt and a reason on a bad text.
std::optional<std::string> StoredText(const std::string& source, std::string* why) {
  std::string out;
  for (std::size_t i = 0; i < source.size();) {
    unsigned char b = static_cast<unsigned char>(source[i]);
    if (b == '\\' && i + 1 < source.size()) {
      char e = source[i + 1];
      if (e == 'n') out += '\n';
      else if (e == 't') out += '\t';
      else if (e == '\\') out += '\\';
      else {
        *why = std::string("unknown escape \\") + e;
        return std::nullopt;
      }
      i += 2;
      continue;
    }
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= source.size()) {
      *why = "bad UTF-8";
      return std::nullopt;
    }
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(source[i + k]);
      if ((next & 0xC0) != 0x80) {
        *why = "bad UTF-8";
        return std::nullopt;
      }
      c = (c << 6) | (next & 0x3F);
    }
    std::optional<char> ansi = AnsiOf(c);
    if (!ansi) {
      *why = "a character outside Windows-1252";
      return std::nullopt;
    }
    out += *ansi;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

bool ReadSource(const std::string& path, bool program, std::map<int, std::string>* texts) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "mkctx: cannot read " << path << "\n";
    return false;
  }
  std::string line;
  int lineNumber = 0;
  int last = program ? kHighestStringId : 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    auto fail = [&](const std::string& why) {
      std::cerr << path << ":" << lineNumber << ": " << why << "\n";
      return false;
    };
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0) return fail("expected id<TAB>text");
    int id = 0;
    for (std::size_t i = 0; i < tab; ++i) {
      if (line[i] < '0' || line[i] > '9' || id > 100000) return fail("bad id");
      id = id * 10 + (line[i] - '0');
    }
    int low = program ? kHighestStringId + 1 : 1;
    int high = program ? 2 * kHighestStringId : kHighestStringId;
    if (id < low || id > high) {
      return fail("id " + std::to_string(id) + " outside " + std::to_string(low) + ".." +
                  std::to_string(high));
    }
    if (id <= last) return fail("id " + std::to_string(id) + " not above the one before");
    last = id;
    std::string why;
    std::optional<std::string> text = StoredText(line.substr(tab + 1), &why);
    if (!text) return fail(why);
    if (text->size() + 1 > ql::core::kLongestStringLength) return fail("text too long");
    (*texts)[program ? id - kHighestStringId : id] = *text;
  }
  return true;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "mkctx: cannot write " << path << "\n";
    return false;
  }
  return true;
}

int Usage() {
  std::cerr << "usage: mkctx [--program] SOURCE OUTPUT | mkctx --numbered OUTPUT\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<int, std::string> texts;
  std::string first = argc > 1 ? argv[1] : "";
  if (first == "--numbered") {
    if (argc != 3) return Usage();
    for (int id = 1; id <= kHighestStringId; ++id) texts[id] = "S" + std::to_string(id);
    return WriteFile(argv[2], ql::core::BuildStringFile(texts, false)) ? 0 : 1;
  }
  bool program = first == "--program";
  int at = program ? 2 : 1;
  if (argc != at + 2) return Usage();
  if (!ReadSource(argv[at], program, &texts)) return 1;
  return WriteFile(argv[at + 1], ql::core::BuildStringFile(texts, program)) ? 0 : 1;
}
